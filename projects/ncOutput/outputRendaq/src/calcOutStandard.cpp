/*
 * Sets up the standard output with the optional traits switched off, and lets the
 * "ppoutcreateinfo" setting decide on the NC information step.
 */
#include "calcOutStandard.h"

namespace rendaq {

namespace {

const ncout::standardTraits rendaqTraits{
    u"Rendaq",
    u"outputRendaq",
    ncout::namingRules{false, false, false},
    /*modelFolder*/ false,
    /*ncIndex*/ false,
    /*viewerJobPerJob*/ false,
    /*recheckFolder*/ false,
    /*setLastNcFolder*/ false,
    /*removeVersionFile*/ false,
};

} // namespace

calcOutStandard::calcOutStandard() : standardOutput(rendaqTraits) {}

bool calcOutStandard::createsInfo() const {
    // A missing setting counts as off.
    bool on = false;
    config().getValue(u"ppoutcreateinfo", on);
    return on;
}

void calcOutStandard::ncSideFileSteps(qx::iMessageTarget* target, bool onlyWithNcFiles) {
    // The NC files are looked for only when the caller demands them.
    if (createsInfo() && (!onlyWithNcFiles || ncFilesExist())) writeNcInfoAndRunPartScripts(target);
}

} // namespace rendaq
