// The viewer job file built at the end of a calculation: the ordinary jobs (split by tool when
// configured), then one viewer job per part with its cut jobs under the cut machine.
#pragma once
#include "ncOutput/runView.h"
#include "qx/messageTarget.h"

namespace ncout {

// Builds "blank.lx" in the calculation folder. False, after "Msg_EWriteCalcLx", when a step
// failed; what was written stays. cutJobNames (when given) receives the name of each part's
// viewer job under the cut machine, so of each NC file that machine's post-processor writes.
bool buildViewerJobFile(const runView& run, qx::iMessageTarget* target,
                        std::vector<qx::string>* cutJobNames = nullptr);

} // namespace ncout
