#include "ucPipelines.h"

void runOptimisation(const TUcReq&, TUcRes&) { throw -9; }
