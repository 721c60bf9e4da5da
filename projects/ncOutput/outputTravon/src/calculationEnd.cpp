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

// The ways an end of calculation can take, each with what follows it: (F) the calculation
// XML gets its final name, (R) the output's sub-folder goes when it stayed empty.
enum class endPath { ncFilesFound, noNcFiles, declined, jobFileMissing, splitOnly, postprocessed, folderNotCreated };

struct endRow {
    endPath path;
    bool closeXml;        // (F)
    bool removeSubFolder; // (R)
};

constexpr endRow endTable[] = {
    {endPath::ncFilesFound, true, false},
    {endPath::noNcFiles, true, false},
    {endPath::declined, true, true},
    {endPath::jobFileMissing, true, true},
    {endPath::splitOnly, true, true},
    {endPath::postprocessed, true, true},
    // The host still gets its final notice and no empty folder is left behind.
    {endPath::folderNotCreated, true, true},
};

const endRow& rowOf(endPath p) {
    for (const endRow& r : endTable)
        if (r.path == p) return r;
    return endTable[0];
}

struct endSettings {
    bool ask = false, postprocess = false;
    bool calcXml = false, jobSpec = false, toolSpec = false, createInfo = false;
    bool screenDump = false, documentDump = false;
    qx::file jobFile;
};

bool flag(const qx::configSet& c, const char16_t* key) {
    bool on = false;
    c.getValue(key, on);
    return on;
}

bool dumpWanted(const qx::configSet& c, const char16_t* onKey, const char16_t* fileKey) {
    qx::string path;
    return flag(c, onKey) && c.getValue(fileKey, path) && !path.empty() && qx::file(path).exists();
}

endSettings readSettings(const qx::configSet& c) {
    endSettings s;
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

void calcOutTravon::endCalculation(qx::iMessageTarget* target, bool aborted) {
    if (jobs().empty() || aborted) {
        calculationXml::close(mOutputFolder, mOutputName, aborted, target);
        return;
    }
    const endSettings s = readSettings(config());
    const bool haveJobFile = !s.jobFile.empty() && s.jobFile.exists();
    if (s.ask && haveJobFile) {
        const bool wait = s.calcXml || s.createInfo || s.screenDump || s.documentDump || mOutputInSubFolder;
        if (wait) ncout::sendInfo(target, u"Msg_WaitCloseLX", u"*** Waiting until Lumetra is closed!");
        qxmill::startLumetra(s.jobFile, wait);
    }

    std::optional<calculationXml> xml;
    if (s.calcXml) xml = loadedCalcXml(mOutputFolder, mOutputName, target);
    const qx::string ncRef = u"./" + mOutputName + dottedNcExtension();
    auto saveXml = [&] {
        if (xml) xml->saveAndNotify(target);
    };
    auto byProducts = [&] {
        // Both dumps and the information file are named after the output: a dump with the
        // other's extension, or an ".xml" one, must not take the place of what came before it.
        std::vector<qx::file> beside;
        if (s.createInfo) {
            writeNcInfoAndRunPartScripts(target);
            beside.push_back(ncInfoFile());
        }
        if (s.screenDump)
            ncout::copyDumpBeside(config(), u"calculationScreenDump", mOutputFolder, mOutputName, beside, target);
        if (s.documentDump)
            ncout::copyDumpBeside(config(), u"calculationDocumentDump", mOutputFolder, mOutputName, beside, target);
    };

    endPath path;
    if (!s.postprocess) path = ncFilesExist() ? endPath::ncFilesFound : endPath::noNcFiles;
    else if (s.ask && ncout::send(target, ncout::catQuestion, ncout::lvlQuestion, u"Msg_ContinueWithPP",
                                  u"Continue with automatic postprocessing?") == ncout::answerNo)
        path = endPath::declined;
    else if (!haveJobFile) path = endPath::jobFileMissing;
    else if (s.jobSpec || s.toolSpec) path = endPath::splitOnly;
    else path = endPath::postprocessed;

    // Whatever fails on the way, the XML is closed and the folder tidied below.
    try {
        switch (path) {
        case endPath::ncFilesFound:
            byProducts();
            if (xml) xml->endWithNcFiles(ncRef);
            saveXml();
            addFinalWorkSteps(target);
            break;
        case endPath::noNcFiles:
            if (xml) xml->endWithoutNcFiles(ncRef);
            saveXml();
            break;
        case endPath::declined:
            saveXml();
            break;
        case endPath::jobFileMissing:
            ncout::sendError(target, u"Msg_EFileNotFound", u"File [File] not found!", {{u"File", s.jobFile.fullName()}});
            saveXml();
            break;
        case endPath::splitOnly:
            addFinalWorkSteps(target);
            break;
        case endPath::postprocessed:
        case endPath::folderNotCreated: {
            const ppOutcome outcome = postprocessAtEnd(s.jobFile, s.createInfo || s.screenDump, byProducts, target);
            if (outcome == ppOutcome::folderNotCreated) {
                path = endPath::folderNotCreated;
                break;
            }
            // A failed post-processing that left no NC files, not even by hand in the viewer,
            // names none.
            if (xml && outcome == ppOutcome::ncFiles) xml->endWithNcFiles(ncRef);
            else if (xml) xml->endWithoutNcFiles(ncRef);
            saveXml();
            addFinalWorkSteps(target);
            break;
        }
        }
    } catch (const qx::exception& e) {
        ncout::sendChain(target, e);
    } catch (const std::exception& e) {
        ncout::reportUnexpected(target, e.what());
    }

    const endRow& row = rowOf(path);
    if (row.closeXml) calculationXml::close(mOutputFolder, mOutputName, false, target);
    if (row.removeSubFolder) removeCreatedSubFolder();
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
