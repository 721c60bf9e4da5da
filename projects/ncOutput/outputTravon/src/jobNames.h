// NC names of the viewer jobs.
#pragma once
#include "qx/config.h"

namespace travon {

// Rewrites "*MOD_NAME" for a job that starts viewer job number jobCount + 1 and sets "*NC_IDX":
// its "[NCIDX n]" token becomes jobCount + n; without a token "_" + (jobCount + 1) is appended
// unless it is the first job, which keeps its name and gets no index.
void nameJob(int jobCount, qx::configSet& headerValues);

} // namespace travon
