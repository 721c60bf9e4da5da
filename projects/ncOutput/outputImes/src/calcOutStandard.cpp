#include "calcOutStandard.h"
#include "qx/file.h"

namespace imes {

namespace {

const ncout::standardTraits imesTraits{
    u"Imes Automation",
    u"outputImes",
    ncout::namingRules{true, true, true},
    /*modelFolder*/ true,
    /*ncIndex*/ true,
    /*viewerJobPerJob*/ true,
    /*recheckFolder*/ true,
    /*setLastNcFolder*/ true,
    /*removeVersionFile*/ true,
};

// A dump is made when its flag is on and its file exists.
bool dumpWanted(const qx::configSet& c, const char16_t* onKey, const char16_t* fileKey) {
    bool on = false;
    qx::string path;
    c.getValue(onKey, on);
    c.getValue(fileKey, path);
    return on && !path.empty() && qx::file(path).exists();
}

} // namespace

calcOutStandard::calcOutStandard() : standardOutput(imesTraits) {}

void calcOutStandard::ncSideFileSteps(qx::iMessageTarget* target, bool onlyWithNcFiles) {
    const bool screen = dumpWanted(config(), u"screenshotbeforecalc", u"calculationScreenDump");
    const bool document = dumpWanted(config(), u"docOutAutoBeforeCalc", u"calculationDocumentDump");
    auto allowed = [&] { return !onlyWithNcFiles || ncFilesExist(); };
    // Only this run's files are guarded: the plug-in may serve the next calculation too.
    mFilesBeside.clear();
    if (allowed()) writeMachiningOrder(target);
    if (screen && allowed()) makeScreenDump(target);
    if (document && allowed()) makeDocumentDump(target);
}

} // namespace imes
