// handleCalculationEnd of a standard plug-in: the viewer job file and info files, the viewer,
// the question, the post-processing, the side files that need NC files and the clean-up.
#include "ncOutput/guard.h"
#include "ncOutput/messages.h"
#include "ncOutput/ncFiles.h"
#include "ncOutput/standardOutput.h"
#include "qxMill/lumetra.h"
#include "qx/heldWrites.h"
#include "qxMill/postprocessorCall.h"

namespace ncout {

namespace {

// One output mode: whether the viewer starts, whether post-processing follows, and whether the
// user is asked before it.
struct modeRow {
    const char16_t* mode;
    bool viewer, postprocess, ask;
};

// Unlisted modes neither start nor post-process anything.
constexpr modeRow modes[] = {
    {u"startlx_only", true, false, false},
    {u"startlx_ask", true, true, true},
    {u"autoexec", false, true, false},
};

// Compared in lower case. A configuration without the key gets the viewer-only mode, whereas an
// unknown value gets a row with everything off.
modeRow modeOf(const qx::configSet& c) {
    qx::string mode = u"startlx_only";
    c.getValue(u"ppoutmode", mode);
    mode.toLower();
    for (const modeRow& r : modes)
        if (mode == r.mode) return r;
    return {u"", false, false, false};
}

bool flag(const qx::configSet& c, const char16_t* key) {
    bool on = false;
    c.getValue(key, on);
    return on;
}

} // namespace

// After an aborted calculation, or one without jobs, none of the end steps run.
void standardOutput::handleCalculationEnd(qx::iMessageTarget* target, bool aborted) {
    if (aborted || jobs().empty()) return;
    guardedVoid(target, [&] { endCalculation(target); });
    // Whichever way the end went, the info files existed only for the viewer and the post-processing.
    deleteInfoFiles();
}

// Leaves early if the mode has no post-processing, if the user declines, if "blank.lx" is missing,
// or if a required output folder cannot be made. The mode is read once, so the later steps all
// follow the same row.
void standardOutput::endCalculation(qx::iMessageTarget* target) {
    // Only remembered here: a partly built file is still shown in the viewer below, and the result
    // counts again just before post-processing.
    const bool jobFileBuilt = viewerJobFileAtEnd(target);
    const modeRow mode = modeOf(config());
    qx::string calcPath;
    config().getValue(u"calculationpath", calcPath);
    const qx::file lxFile(qx::directory(calcPath), u"blank.lx");

    infoFileStep(target);

    if (mode.viewer && lxFile.exists()) {
        // Without post-processing nothing later in this method creates the output folder, so it is
        // made here. The marker file goes only into a folder that did not exist before this step.
        if (!mode.postprocess && !mOutputFolder.exists() && ensureOutputFolder() && flag(config(), u"createcalcfldrfile"))
            qx::createEmptyFile(qx::file(mOutputFolder, u"cvcalcfldr"));
        const bool wait = waitsForViewer();
        if (wait) sendInfo(target, u"Msg_WaitCloseLX", u"*** Waiting until Lumetra is closed!");
        qxmill::startLumetra(lxFile, wait);
    }
    if (!mode.postprocess) {
        // The flag is true where no successful post-processing precedes the side files, here and
        // after a failure, and false after a success.
        ncSideFileSteps(target, true);
        return;
    }
    // The question is put only in the asking mode; in the others the && stops before send().
    if (mode.ask && send(target, catQuestion, lvlQuestion, u"Msg_ContinueWithPP",
                         u"Continue with automatic postprocessing?") == answerNo) {
        removeAddedSubFolder();
        return;
    }
    if (!lxFile.exists()) {
        sendError(target, u"Msg_EFileNotFound", u"File [File] not found!", {{u"File", lxFile.fullName()}});
        removeAddedSubFolder();
        return;
    }
    sendInfo(target, u"Msg_StartPostprocessing", u"*** Start postprocessing!");
    qx::string language = u"english";
    config().getValue(u"language", language);
    // The folder is requested in every case, but a failure ends the run only for plug-ins with
    // recheckFolder; the others go on to the post-processor.
    if (!ensureOutputFolder() && mTraits.recheckFolder) {
        sendError(target, u"Msg_ECreateFolder", u"Error creating folder [Folder]!", {{u"Folder", mOutputFolder.fullName()}});
        return;
    }
    // A partly built viewer job file is for the user to look at, never to post-process.
    if (jobFileBuilt && runPostprocessing(lxFile, language, target)) {
        ncSideFileSteps(target, false);
        sendInfo(target, u"Msg_EndPostprocessing", u"*** Postprocessing successfully done.");
    } else {
        // Also reached when the viewer job file was not fully built, in which case the
        // post-processor was never called.
        sendError(target, u"Msg_PostprocessingFailed", u"*** Postprocessing failed!");
        if (announcesViewerAfterFailure()) sendInfo(target, u"Msg_WaitCloseLX", u"*** Waiting until Lumetra is closed!");
        // After a failure the viewer is opened and waited for even in the "autoexec" mode; only
        // the message about waiting is optional.
        qxmill::startLumetra(lxFile, true);
        ncSideFileSteps(target, true);
    }
    if (mTraits.removeVersionFile) removeVersionFile();
    removeAddedSubFolder();
}

// The version file has the base name of the call file's zva file, so "abc.zva" leads to "abc.ver"
// in the output folder. Without a zva file or an output folder there is nothing to remove.
void standardOutput::removeVersionFile() const {
    qx::file zva;
    if (!qxmill::postprocessorCall::getZvaFile(mPpCallFile, zva) || mOutputFolder.empty()) return;
    const qx::file version(mOutputFolder, zva.name().name(qx::FN_NOEXT) + u".ver");
    qx::removeRegularFile(version);
}

// Can run twice at the end of a calculation, through removeAddedSubFolder and again from
// handleCalculationEnd. Clearing the list makes the second call do nothing.
void standardOutput::deleteInfoFiles() noexcept {
    for (const qx::file& f : mInfoFiles) {
        try {
            qx::removeRegularFile(f);
        } catch (...) {
            // One file that cannot go does not keep the others.
        }
    }
    mInfoFiles.clear();
}

qx::string standardOutput::ncExtension() const {
    qx::string ext;
    getLumetraPPOutputExtension(ext, nullptr);
    return ext;
}

bool standardOutput::ncFilesExist() const {
    // The namespace is needed: inside the class the plain name would find this member and not the
    // free function.
    return ncout::ncFilesExist(mOutputFolder, mOutputName, ncExtension(), mTraits.ncIndex) ||
           jobNcFilesExist(mOutputFolder, mCutJobNames);
}

} // namespace ncout
