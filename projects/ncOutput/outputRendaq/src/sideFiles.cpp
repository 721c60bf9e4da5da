// The side files of the Rendaq output.
#include "calcOutStandard.h"
#include "ncOutput/infoFiles.h"
#include "ncOutput/ncInformation.h"
#include "ncOutput/viewerJobFile.h"

namespace rendaq {

namespace {

ncout::runView viewOf(const calcOutStandard& o) { return {o, o.ppCallFile(), o.outputFolder(), o.outputName()}; }

} // namespace

bool calcOutStandard::buildLumetraJobFile(qx::iMessageTarget* target) {
    // The builder only appends, so names from an earlier build must go first. If it fails halfway,
    // the names collected until then stay.
    mCutJobNames.clear();
    return ncout::buildViewerJobFile(viewOf(*this), target, &mCutJobNames);
}

void calcOutStandard::writeInfoFilesFromTemplates(qx::iMessageTarget* target) {
    ncout::writeShortInfoFiles(viewOf(*this), mInfoFiles, target);
}

void calcOutStandard::writeNcInfoAndRunPartScripts(qx::iMessageTarget* target) {
    // The ncout:: prefix is needed: unqualified, the name would find this member instead of the
    // free function.
    ncout::writeNcInfoAndRunPartScripts(viewOf(*this), target);
}

} // namespace rendaq
