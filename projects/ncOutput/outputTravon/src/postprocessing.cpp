// The post-processing at the end of a calculation: the custom post-processor, or each job
// post-processed for its spindle and the spindles' NC files merged by "TravonNcMerger.exe".
#include <set>
#include "calcOutTravon.h"
#include "mergerLog.h"
#include "ncOutput/customPostprocessor.h"
#include "ncOutput/messages.h"
#include "ncOutput/textLines.h"
#include "qx/process.h"
#include "qxMill/lumetra.h"
#include "qx/heldWrites.h"
#include "qxMill/postprocessorCall.h"
#include "singleJobExtractor.h"

namespace travon {

namespace {

// The marker file is written only when the folder is created here. The old log goes in either
// case, so that lines reported after a failed merge come from this run.
void prepareTempFolder(const qx::directory& temp) {
    if (!temp.exists()) {
        temp.create(false);
        qx::createEmptyFile(qx::file(temp, u"cvcalcfldr"));
    }
    const qx::file log(temp, u"error.log");
    qx::removeRegularFile(log);
}

} // namespace

std::vector<qx::string> mergerErrors(const qx::file& log) {
    std::vector<qx::string> kept;
    if (!log.exists()) return kept;
    std::set<qx::string> seen;
    std::vector<qx::string> lines;
    try {
        lines = ncout::readTextLines(log);
    } catch (const qx::exception&) {
        return kept;
    }
    // insert().second is false for a line already in the set, while the vector keeps the reading
    // order: "A", "", "B", "A" gives "A", "B".
    for (const qx::string& line : lines)
        if (!line.empty() && seen.insert(line).second) kept.push_back(line);
    return kept;
}

// A custom post-processor call file in the post-processor folder takes precedence: its result is
// returned as it is, and neither splitting nor merging takes place.
bool calcOutTravon::runPostprocessing(const qx::file& jobFile, const qx::string& language, qx::iMessageTarget* target) {
    if (!ensureOutputFolder()) {
        ncout::sendError(target, u"Msg_ECreateFolder", u"Error creating folder [Folder]!",
                         {{u"Folder", mOutputFolder.fullName()}});
        return false;
    }
    qx::directory ppFolder;
    // On failure the folder is emptied, whatever the call left in it. An empty folder skips the
    // custom call and later makes the merger count as missing.
    if (!qxmill::postprocessorCall::getZvaPath(mPostprocessorCallFile, ppFolder)) ppFolder = qx::directory();
    if (!ppFolder.empty()) {
        const qx::file custom(ppFolder, u"cvCustomPPCall.pcf");
        if (custom.exists()) {
            const ncout::customCallValues values{jobFile.fullName(), mOutputFolder.fullName(), mOutputName, ncExtension()};
            return ncout::runCustomPostprocessor(custom, values, target);
        }
    }
    return runSplitAndMerge(jobFile, ppFolder, language, target);
}

// Post-processes the jobs one at a time, then has the merger join the NC files and checks that it
// wrote a new one. ok carries a failure through to the end: it stops the job loop and skips the
// merge, but the merger's presence is still checked, so a missing merger is reported in the same
// run.
bool calcOutTravon::runSplitAndMerge(const qx::file& jobFile, const qx::directory& ppFolder,
                                     const qx::string& language, qx::iMessageTarget* target) {
    ncout::sendInfo(target, u"Msg_Travon_NcGenerationStarted", u"Travon NC-files generation started.");
    // Without stocks this is a null reference; writeMergerConfig then refuses with a message, as
    // it needs the stock for the blank's size.
    const qx::refPtr<qxdental::iStockContext> first = stocks().empty() ? qx::refPtr<qxdental::iStockContext>()
                                                                       : stocks().front();
    singleJobExtractor extractor(jobFile, ppFolder, first, target);

    bool ok = extractor.hasJobs();
    // Each extracted file is post-processed before the next one is requested. The first failure
    // ends the loop, since a merge needs the NC files of all jobs; reaching the end leaves ok
    // true.
    while (ok) {
        auto [step, single] = extractor.nextSingleJob();
        if (step == singleJobExtractor::step::end) break;
        if (step == singleJobExtractor::step::failed) {
            ok = false;
        } else if (!single.exists() || !single.isReadable()) {
            ncout::sendError(target, u"Msg_TravonError_NoLxFile", u"NC files merge error. LX-file does not exist: [FileName]",
                             {{u"FileName", single.fullName()}});
            ok = false;
        } else if (!qxmill::doLumetraLxPostprocessing(single, language, target)) {
            ncout::sendError(target, u"Msg_TravonError_LumetraErrorInFile", u"Lumetra prostprocessing error in file: [FileName]",
                             {{u"FileName", single.fullName()}});
            ok = false;
        }
    }

    // Without a post-processor folder the merger counts as missing: never the current folder's.
    const qx::file merger = ppFolder.empty() ? qx::file() : qx::file(ppFolder, u"TravonNcMerger.exe");
    if (merger.empty() || !merger.exists()) {
        ncout::sendError(target, u"Msg_TravonError_ExecutableNotFound", u"TravonNcMerger executible not found. Merge failed.");
        ok = false;
    }
    const qx::directory& temp = extractor.workingFolder();
    prepareTempFolder(temp);

    // The merged file an earlier calculation left under the same name is not this run's output.
    const qx::file result = extractor.resultNcFile();
    // Must be read before the merger starts, as the time is what tells a new file from an old one.
    // An earlier 1000 that is still 1000 afterwards means nothing was written; without an earlier
    // file, -1 differs from the time of a file written now.
    const int64_t earlierResult = result.exists() ? result.lastModificationTime() : -1;
    if (ok) {
        ncout::sendInfo(target, u"Msg_Travon_MergeStarted", u"NC-files generated. Travon merge started.");
        // Stays -1 when the configuration cannot be written or the merger does not start, so both
        // cases also take the failure branch below and are reported with code -1 after their own
        // message.
        long exit = -1;
        const qx::file config(temp, u"ncmerger.cfg");
        if (!extractor.writeMergerConfig(config)) {
            ncout::sendError(target, u"Msg_Travon_MergerConfigFailed", u"NC merger config file generation failed.");
        } else {
            qx::processHandle process;
            // SP_WAIT holds this call until the merger has ended; only then are its exit code, its
            // log and the merged file final. It runs in the temp folder, where its "error.log" is
            // read afterwards.
            if (qx::startProcess(merger.fullName(), {config.fullName()}, qx::SP_HIDDEN | qx::SP_WAIT, &process, temp))
                qx::getExitCodeProcess(process, &exit);
            else
                ncout::sendError(target, u"Msg_Travon_MergerNotStarted", u"TravonNcMerger not started.");
        }
        if (exit != 0) {
            ncout::sendError(target, u"Msg_TravonError_MergerErrorCode", u"TravonNCMerger returned error code [ErrorCode]",
                             {{u"ErrorCode", qx::toString(static_cast<long long>(exit))}});
            for (const qx::string& line : mergerErrors(qx::file(temp, u"error.log")))
                ncout::sendText(target, ncout::catUser, ncout::lvlError, line);
            // What a failed merger left under the merged file's name is no NC program: it must
            // not count as this calculation's output (information file, part scripts).
            if (result.exists() && result.lastModificationTime() != earlierResult) qx::removeRegularFile(result);
            ok = false;
        }
    }

    if (ok) {
        // Exit code 0 alone is not enough: the file must exist and have a modification time other
        // than the earlier one, else an old result would be announced as new.
        if (!result.exists() || result.lastModificationTime() == earlierResult) {
            ncout::sendError(target, u"Msg_Travon_ResultNcFileNotFound",
                             u"TravonNcMerged returned no errors but output NC-file not found [FileName]",
                             {{u"FileName", result.fullName()}});
            ok = false;
        } else {
            ncout::sendInfo(target, u"Msg_Travon_ResultNcFileSaved", u"NC-file is saved to [FileName]",
                            {{u"FileName", result.fullName()}});
            // Set only after a successful merge, on each stock of the calculation; null entries
            // are skipped.
            for (const auto& stock : stocks())
                if (stock) stock->setProperty(u"lastncoutputfolder", mOutputFolder.fullName());
        }
    }
    return ok;
}

} // namespace travon
