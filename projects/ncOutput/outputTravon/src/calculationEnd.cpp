// handleCalculationEnd: the viewer, the question, the post-processing by the configured mode,
// the by-products that need finished NC files, and the calculation XML's final name.
#include <optional>
#include "calcOutTravon.h"
#include "calcXml.h"
#include "ncOutput/dumps.h"
#include "ncOutput/guard.h"
#include "ncOutput/messages.h"
#include "ncOutput/ncFiles.h"
#include "ncOutput/placeholders.h"
#include "qxMill/lumetra.h"

namespace travon {

namespace {

// The ways an end of calculation can take. Every way ends with the calculation XML's final
// name, also when the output folder could not be created, so that the host still gets its
// final notice; the ways differ in whether the output's sub-folder goes when it stayed empty.
enum class endPath { ncFilesFound, noNcFiles, declined, jobFileMissing, splitOnly, postprocessed, folderNotCreated };

struct endRow {
    endPath path;
    bool removeSubFolder;
};

constexpr endRow endTable[] = {
    {endPath::ncFilesFound, false},
    {endPath::noNcFiles, false},
    {endPath::declined, true},
    {endPath::jobFileMissing, true},
    {endPath::splitOnly, true},
    {endPath::postprocessed, true},
    // No empty folder is left behind.
    {endPath::folderNotCreated, true},
};

const endRow& rowOf(endPath p) {
    for (const endRow& r : endTable)
        if (r.path == p) return r;
    return endTable[0];
}

bool flag(const qx::configSet& c, const char16_t* key) {
    bool on = false;
    c.getValue(key, on);
    return on;
}

bool dumpWanted(const qx::configSet& c, const char16_t* onKey, const char16_t* fileKey) {
    qx::string path;
    return flag(c, onKey) && c.getValue(fileKey, path) && !path.empty() && qx::file(path).exists();
}

// The calculation XML as the progress file holds it; none when it cannot be loaded.
std::optional<calculationXml> loadedCalcXml(const qx::directory& folder, const qx::string& name,
                                            qx::iMessageTarget* target) {
    try {
        std::optional<calculationXml> xml(std::in_place, folder, name);
        if (xml->load(target)) return xml;
    } catch (const std::exception&) {
    }
    return std::nullopt;
}

} // namespace

qx::string calcOutTravon::ncExtension() const {
    qx::string ext;
    getLumetraPPOutputExtension(ext, nullptr);
    return ext;
}

qx::string calcOutTravon::dottedNcExtension() const {
    const qx::string ext = ncExtension();
    return ext.empty() ? ext : qx::string(u"." + ext);
}

bool calcOutTravon::ncFilesExist() const { return ncout::ncFilesExist(mOutputFolder, mOutputName, ncExtension()); }

void calcOutTravon::handleCalculationEnd(qx::iMessageTarget* target, bool aborted) {
    ncout::guardedVoid(target, [&] { endCalculation(target, aborted); });
}

// One end of a calculation that calculated jobs. Its steps share the settings, the
// calculation XML opened for its final updates and the NC file's reference in it.
class calcOutTravon::endRun {
public:
    endRun(calcOutTravon& out, qx::iMessageTarget* target)
        : mOut(out), mTarget(target), mSettings(read(out.config())),
          mHaveJobFile(!mSettings.jobFile.empty() && mSettings.jobFile.exists()) {}

    void run() {
        startViewer();
        if (mSettings.calcXml) mXml = loadedCalcXml(mOut.mOutputFolder, mOut.mOutputName, mTarget);
        mNcRef = u"./" + mOut.mOutputName + mOut.dottedNcExtension();
        endPath path = chosenPath();
        // Whatever fails on the way, the XML is closed and the folder tidied below.
        try {
            path = follow(path);
        } catch (const qx::exception& e) {
            ncout::sendChain(mTarget, e);
        } catch (const std::exception& e) {
            ncout::reportUnexpected(mTarget, e.what());
        }
        tidy(path);
    }

private:
    // What the configuration asks of the end.
    struct settings {
        bool ask = false, postprocess = false;
        bool calcXml = false, jobSpec = false, toolSpec = false, createInfo = false;
        bool screenDump = false, documentDump = false;
        qx::file jobFile;
    };

    static settings read(const qx::configSet& c) {
        settings s;
        qx::string mode = u"autoexec";
        c.getValue(u"ppoutmodetravon", mode);
        mode.toLower();
        s.ask = mode == u"startlx_ask";
        s.postprocess = s.ask || mode == u"autoexec";
        s.calcXml = flag(c, u"ppwrite_calcxml");
        s.jobSpec = flag(c, u"ppoutjobspec");
        s.toolSpec = flag(c, u"ppouttoolspec");
        s.createInfo = flag(c, u"ppoutcreateinfo");
        s.screenDump = dumpWanted(c, u"screenshotbeforecalc", u"calculationScreenDump");
        s.documentDump = dumpWanted(c, u"docOutAutoBeforeCalc", u"calculationDocumentDump");
        qx::string calc;
        c.getValue(u"calculationpath", calc);
        if (!calc.empty()) s.jobFile = qx::file(qx::directory(calc), u"blank.lx");
        return s;
    }

    // The ask mode shows the jobs first; it waits when later steps need the viewer closed.
    void startViewer() const {
        if (!mSettings.ask || !mHaveJobFile) return;
        const settings& s = mSettings;
        const bool wait = s.calcXml || s.createInfo || s.screenDump || s.documentDump || mOut.mOutputInSubFolder;
        if (wait) ncout::sendInfo(mTarget, u"Msg_WaitCloseLX", u"*** Waiting until Lumetra is closed!");
        qxmill::startLumetra(s.jobFile, wait);
    }

    // The mode, the user's answer and the files decide the path; the question is asked here.
    endPath chosenPath() const {
        if (!mSettings.postprocess) return mOut.ncFilesExist() ? endPath::ncFilesFound : endPath::noNcFiles;
        if (mSettings.ask && ncout::send(mTarget, ncout::catQuestion, ncout::lvlQuestion, u"Msg_ContinueWithPP",
                                         u"Continue with automatic postprocessing?") == ncout::answerNo)
            return endPath::declined;
        if (!mHaveJobFile) return endPath::jobFileMissing;
        if (mSettings.jobSpec || mSettings.toolSpec) return endPath::splitOnly;
        return endPath::postprocessed;
    }

    // The path's own work; returns the path as it ended, which a missing folder can change.
    endPath follow(endPath path) {
        switch (path) {
        case endPath::ncFilesFound:
            byProducts();
            endXml(true);
            mOut.addFinalWorkSteps(mTarget);
            break;
        case endPath::noNcFiles:
            endXml(false);
            break;
        case endPath::declined:
            saveXml();
            break;
        case endPath::jobFileMissing:
            ncout::sendError(mTarget, u"Msg_EFileNotFound", u"File [File] not found!",
                             {{u"File", mSettings.jobFile.fullName()}});
            saveXml();
            break;
        case endPath::splitOnly:
            mOut.addFinalWorkSteps(mTarget);
            break;
        case endPath::postprocessed:
        case endPath::folderNotCreated:
            return postprocess();
        }
        return path;
    }

    endPath postprocess() {
        const ppOutcome outcome = mOut.postprocessAtEnd(mSettings.jobFile, mSettings.createInfo || mSettings.screenDump,
                                                        [this] { byProducts(); }, mTarget);
        if (outcome == ppOutcome::folderNotCreated) return endPath::folderNotCreated;
        // A failed post-processing that left no NC files, not even by hand in the viewer,
        // names none.
        endXml(outcome == ppOutcome::ncFiles);
        mOut.addFinalWorkSteps(mTarget);
        return endPath::postprocessed;
    }

    // Both dumps and the information file are named after the output: a dump with the
    // other's extension, or an ".xml" one, must not take the place of what came before it.
    void byProducts() {
        std::vector<qx::file> beside;
        if (mSettings.createInfo) {
            mOut.writeNcInfoAndRunPartScripts(mTarget);
            beside.push_back(mOut.ncInfoFile());
        }
        const qx::configSet& c = mOut.config();
        if (mSettings.screenDump)
            ncout::copyDumpBeside(c, u"calculationScreenDump", mOut.mOutputFolder, mOut.mOutputName, beside, mTarget);
        if (mSettings.documentDump)
            ncout::copyDumpBeside(c, u"calculationDocumentDump", mOut.mOutputFolder, mOut.mOutputName, beside, mTarget);
    }

    // The XML's NC file list as the end found it, then saved.
    void endXml(bool ncFiles) {
        if (mXml && ncFiles) mXml->endWithNcFiles(mNcRef);
        else if (mXml) mXml->endWithoutNcFiles(mNcRef);
        saveXml();
    }

    void saveXml() {
        if (mXml) mXml->saveAndNotify(mTarget);
    }

    void tidy(endPath path) {
        calculationXml::close(mOut.mOutputFolder, mOut.mOutputName, false, mTarget);
        if (rowOf(path).removeSubFolder) mOut.removeCreatedSubFolder();
    }

    calcOutTravon& mOut;
    qx::iMessageTarget* const mTarget;
    const settings mSettings;
    const bool mHaveJobFile;
    std::optional<calculationXml> mXml;
    qx::string mNcRef;
};

void calcOutTravon::endCalculation(qx::iMessageTarget* target, bool aborted) {
    if (jobs().empty() || aborted) {
        calculationXml::close(mOutputFolder, mOutputName, aborted, target);
        return;
    }
    endRun(*this, target).run();
}

calcOutTravon::ppOutcome calcOutTravon::postprocessAtEnd(const qx::file& jobFile, bool byProductsWait,
                                                         const std::function<void()>& byProducts,
                                                         qx::iMessageTarget* target) {
    ncout::sendInfo(target, u"Msg_StartPostprocessing", u"*** Start postprocessing!");
    qx::string language = u"english";
    config().getValue(u"language", language);
    if (!ensureOutputFolder()) {
        ncout::sendError(target, u"Msg_ECreateFolder", u"Error creating folder [Folder]!",
                         {{u"Folder", mOutputFolder.fullName()}});
        return ppOutcome::folderNotCreated;
    }
    if (runPostprocessing(jobFile, language, target)) {
        byProducts();
        ncout::sendInfo(target, u"Msg_EndPostprocessing", u"*** Postprocessing successfully done.");
        return ppOutcome::ncFiles;
    }
    ncout::sendError(target, u"Msg_PostprocessingFailed", u"*** Postprocessing failed!");
    if (byProductsWait || mOutputInSubFolder)
        ncout::sendInfo(target, u"Msg_WaitCloseLX", u"*** Waiting until Lumetra is closed!");
    qxmill::startLumetra(jobFile, true);
    if (!ncFilesExist()) return ppOutcome::noNcFiles;
    byProducts();
    return ppOutcome::ncFiles;
}

void calcOutTravon::makeScreenDump(qx::iMessageTarget*) {
    ncout::copyDump(config(), u"calculationScreenDump", mOutputFolder, mOutputName);
}
void calcOutTravon::makeDocumentDump(qx::iMessageTarget*) {
    ncout::copyDump(config(), u"calculationDocumentDump", mOutputFolder, mOutputName);
}

} // namespace travon
