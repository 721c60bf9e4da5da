// runPostprocessing of a standard plug-in: the custom post-processor named by
// "cvCustomPPCall.pcf" in the post-processor folder, else the viewer's post-processing.
#include "ncOutput/customPostprocessor.h"
#include "ncOutput/messages.h"
#include "ncOutput/standardOutput.h"
#include "qxMill/lumetra.h"
#include "qxMill/postprocessorCall.h"

namespace ncout {

// True means the chosen post-processor succeeded; a failure to create the folder is reported here
// and ends the run before either one is started.
bool standardOutput::runPostprocessing(const qx::file& lxFile, const qx::string& language, qx::iMessageTarget* target) {
    if (mTraits.recheckFolder && !ensureOutputFolder()) {
        sendError(target, u"Msg_ECreateFolder", u"Error creating folder [Folder]!", {{u"Folder", mOutputFolder.fullName()}});
        return false;
    }
    qx::directory ppFolder;
    // A failed lookup, an empty folder or a folder without the ".pcf" file all fall through to the
    // viewer's post-processing.
    if (qxmill::postprocessorCall::getZvaPath(mPpCallFile, ppFolder) && !ppFolder.empty()) {
        const qx::file custom(ppFolder, u"cvCustomPPCall.pcf");
        if (custom.exists()) {
            const customCallValues values{lxFile.fullName(), mOutputFolder.fullName(), mOutputName, ncExtension()};
            // The custom result is final: a failure does not fall back to the viewer, and the
            // stocks' "lastncoutputfolder" is left alone on this path.
            return runCustomPostprocessor(custom, values, target, true);
        }
    }
    const bool ok = qxmill::doLumetraLxPostprocessing(lxFile, language, target);
    if (ok && mTraits.setLastNcFolder)
        for (const auto& stock : stocks())
            if (stock) stock->setProperty(u"lastncoutputfolder", mOutputFolder.fullName());
    return ok;
}

} // namespace ncout
