// The two computations behind the exports; each throws its negative codes.
#pragma once

#include "qxUndercutDecomposition/ucApi.h"

void runDivision(const TUcReq& req, TUcRes& res);
void runOptimisation(const TUcReq& req, TUcRes& res);
