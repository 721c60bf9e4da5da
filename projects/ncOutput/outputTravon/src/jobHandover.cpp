// handleSuccessfulJobCalculation: spindle record, meshes, viewer job file, last job's data,
// calculation XML, and the running totals of the automatic mode.
#include <cmath>
#include "calcOutTravon.h"
#include "calcXml.h"
#include "jobNames.h"
#include "ncOutput/guard.h"
#include "ncOutput/jobPlacement.h"
#include "ncOutput/messages.h"
#include "ncOutput/modelMeshes.h"
#include "ncOutput/safeNames.h"
#include "ncOutput/wholeFiles.h"
#include "qx/system.h"
#include "qxMill/lumetraLx.h"
#include "spindleRecords.h"

namespace travon {

namespace {

// Keeps what enterViewerJob compares the next job with: origin, tool and G1 length. The existing
// file is read first, so that its other sections survive the rewrite. A header without a tool
// number stores tool 0, which counts as unknown in that comparison.
void writeEndOfLine(const qx::configSet& header, double g1Length, const qx::file& plxlncs) {
    qx::configStructure s = ncout::readIniIfExists(plxlncs);
    ncout::storeJobOrigin(header, s.section(u"lastncs", true));
    unsigned tool = 0;
    header.getValue(u"*WKZNUMMER", tool);
    s.section(u"lasttool", true).setValue(u"*WKZNUMMER", qx::toString(static_cast<unsigned long long>(tool)));
    s.section(u"lastG1Length", true).setValue(u"length", qx::toString(g1Length));
    ncout::writeIni(plxlncs, s);
}

// A running total of whole seconds. Read through a double: as an int, a total past 2^31 s did
// not convert, and the sum started again from 0.
long long secondsTotal(const qx::configSet& s, const char16_t* key) {
    double d = 0;
    // The limit lies just below 2^63 (about 9.22e18), so the cast cannot overflow. The comparison
    // is negated so that a NaN, for which it is false, also gives 0.
    if (!s.getValue(key, d) || !(std::fabs(d) < 9e18)) return 0;
    return static_cast<long long>(d);
}

// The automatic mode's split runs: the job joins "job.lx", and its lengths, times and number
// are added to the totals in "job.stat".
void addToRunningTotals(const qx::configSet& header, const qxmill::jobStatistics& stats, int jobId,
                        const qx::file& templ, const qx::directory& calcFolder) {
    qx::string name, ncIdx;
    header.getValue(u"*MOD_NAME", name);
    header.getValue(u"*NC_IDX", ncIdx);
    const qx::file jobLx(calcFolder, u"job.lx"), jobStat(calcFolder, u"job.stat");
    if (jobLx.exists()) qxmill::appendJobToLumetraLx(header, templ, jobLx, false, -1);
    else qxmill::writeLumetraLx(header, templ, jobLx);
    qx::configStructure s = ncout::readIniIfExists(jobStat);
    qx::configSet& all = s.section(u"alljobs", true);
    double g0 = 0, g1 = 0;
    qx::string jobs;
    all.getValue(u"G0Length", g0);
    all.getValue(u"G1Length", g1);
    const long long t0 = secondsTotal(all, u"G0Time"), t1 = secondsTotal(all, u"G1Time");
    all.getValue(u"jobs", jobs);
    // A stored index replaces the one from the header, so the first job's index stays, while
    // MOD_NAME below is taken from the latest job.
    all.getValue(u"ncIdx", ncIdx);
    all.setValue(u"G0Length", qx::toString(g0 + stats.G0Length()));
    all.setValue(u"G1Length", qx::toString(g1 + stats.G1Length()));
    all.setValue(u"G0Time", qx::toString(t0 + stats.G0Time(0.0).nallseconds()));
    all.setValue(u"G1Time", qx::toString(t1 + stats.G1Time(qx::string()).nallseconds()));
    // The list starts with a comma: jobs 4 and 7 give ",4,7". A job without an id is entered as
    // -1.
    all.setValue(u"jobs", jobs + u"," + qx::toString(static_cast<long long>(jobId)));
    all.setValue(u"MOD_NAME", name);
    all.setValue(u"ncIdx", ncIdx);
    ncout::writeIni(jobStat, s);
}

} // namespace

// The result is false when the header could not be read, the meshes failed or an exception came
// up. An unreadable header alone does not stop the handover: the job is still entered, and the
// calculation XML is told of the failure.
bool calcOutTravon::handleSuccessfulJobCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                                   const qx::refPtr<qxdental::iStockContext>& stock,
                                                   const qx::file& firstJobFile, const qx::file& secondJobFile,
                                                   qx::iMessageTarget* target, qxmill::jobStatistics* statistics) {
    return ncout::guarded(target, false, [&] {
        const qxdental::jobHeader read(firstJobFile, secondJobFile);
        acceptJob(read, model, stock, firstJobFile, secondJobFile, statistics);
        const qxmill::jobStatistics stats = statistics ? *statistics : qxmill::jobStatistics();
        qx::configSet header;
        bool result = read.values(header);
        // Has to come before handOver, where freeNameCount builds file names from the job name.
        ncout::cleanJobName(header);
        int jobId = -1;
        if (!header.getValue(u"*JOBID", jobId)) jobId = -1;
        try {
            // The result goes in by reference, so a mesh failure can turn it to false without
            // ending the handover.
            handOver(model, header, stats, jobId, target, result);
        } catch (const std::exception&) {
            ncout::sendError(target, u"Msg_EWriteCalcLx", u"** Error writing calculation specific Lumetra import file");
            result = false;
        }
        return result;
    });
}

// The order matters: enterViewerJob may change *MOD_NAME in the header, and addToRunningTotals
// then stores the changed name. An exception in one step skips the steps after it.
void calcOutTravon::handOver(const qx::refPtr<qxdental::iModelContext>& model, qx::configSet& header,
                             const qxmill::jobStatistics& stats, int jobId, qx::iMessageTarget* target,
                             bool& result) {
    bool toolSplit = false, jobSplit = false;
    config().getValue(u"ppouttoolspec", toolSplit);
    config().getValue(u"ppoutjobspec", jobSplit);
    qx::string mode;
    // The key has to be set to exactly "autoexec"; an unset mode does not count as automatic here.
    const bool autoMode = config().getValue(u"ppoutmodetravon", mode) && mode == u"autoexec";

    qx::string templatePath, outName;
    config().getValue(u"lxtemplateblank", templatePath);
    config().getValue(u"ppoutname", outName);
    qx::file templ(templatePath);
    // For any output name but "lxview", the configured path only supplies the folder, and the
    // template is the fixed file name in it.
    if (outName.lower() != u"lxview") templ = qx::file(qx::directory(templ.name().path()), u"lxtemplateBlanknjm.xml");

    qx::string calcPath;
    config().getValue(u"calculationpath", calcPath);
    const qx::directory calcFolder(calcPath);
    recordSpindleData(header, calcFolder);

    // Without a template the job gets neither meshes nor an entry in "blank.lx", but the
    // calculation XML is still updated.
    if (!templatePath.empty() && templ.exists()) {
        if (model && !ncout::storeModelMeshes(model, stocks(), calcFolder, mWrittenModels, target)) result = false;
        enterViewerJob(header, stats, jobSplit, toolSplit, templ, calcFolder);
    }

    // Comes after the mesh step, so that the result handed on includes a mesh failure.
    updateCalcXml(target, [&](calculationXml& xml) { return xml.jobResult(jobId, result, stats); });

    if ((jobSplit || toolSplit) && autoMode) addToRunningTotals(header, stats, jobId, templ, calcFolder);
}

// Decides whether the job starts a new NC job in "blank.lx" or continues the last one there. The
// previous job's data come from "plxlncs", so jobs have to arrive in the order of their
// calculation.
void calcOutTravon::enterViewerJob(qx::configSet& header, const qxmill::jobStatistics& stats, bool jobSplit,
                                   bool toolSplit, const qx::file& templ, const qx::directory& calcFolder) {
    const qx::file blank(calcFolder, u"blank.lx"), plxlncs(calcFolder, u"plxlncs");
    const ncout::jobPlacement job = ncout::readJobPlacement(header);
    if (blank.exists()) {
        // Without this file there is nothing to compare the job with. The exception ends the
        // handover, and the caller reports it and returns false.
        if (!plxlncs.exists()) throw qx::fileNotFoundException(plxlncs);
        qx::configStructure last = ncout::readIniIfExists(plxlncs);
        const ncout::jobPlacement previous = ncout::readJobPlacement(last.section(u"lastncs", true));
        unsigned lastTool = 0;
        last.section(u"lasttool", true).getValue(u"*WKZNUMMER", lastTool);
        double lastG1 = 0;
        last.section(u"lastG1Length", true).getValue(u"length", lastG1);
        // A split by job or tool needs G1 lengths other than 0, within 0.001, in both the previous
        // job and this one.
        const bool g1s = !qx::dblEq(lastG1, 0, 0.001) && !qx::dblEq(stats.G1Length(), 0, 0.001);
        // A changed matrix is enough by itself. With the tool split, tool 3 followed by tool 5
        // starts a new job if both have G1 lengths; tool 0 on either side does not.
        bool newJob = !job.matrix.isEqualTo(previous.matrix, 0.001) || (jobSplit && g1s) ||
                      (toolSplit && job.tool != lastTool && job.tool != 0 && lastTool != 0 && g1s);
        int count = qxmill::getNrOfExistingJobsInLumetraLx(blank, qx::string());
        if (newJob) count = freeNameCount(header, blank, count);
        // A viewer file that holds no job yet needs a named one, even when the comparison asks for
        // no new job.
        if (count == 0 || newJob) {
            nameJob(count, header);
            qxmill::appendJobToLumetraLx(header, templ, blank, true, -1);
        } else {
            qxmill::appendJobToLumetraLx(header, templ, blank, false, -1);
        }
        // Read back from the viewer file, so that a continued job carries the name of the NC job
        // it joined.
        header.setValue(u"*MOD_NAME", qxmill::getLastNCJobNameInLumetraLx(blank));
    } else {
        nameJob(0, header);
        qxmill::writeLumetraLx(header, templ, blank);
    }
    // Written last, since the comparison above still needs the previous job's values.
    writeEndOfLine(header, stats.G1Length(), plxlncs);
}

// Raises the count until the name with its suffix is free both in the output folder and in the
// viewer file. With count 1, job "a" is tried as "a_2"; if that is taken, "a_3" follows and 2 is
// returned. With count 0 the plain name is tried, against the output folder only.
int calcOutTravon::freeNameCount(const qx::configSet& header, const qx::file& blank, int count) const {
    qx::string ext;
    getLumetraPPOutputExtension(ext, nullptr);
    if (!ext.empty()) ext = u"." + ext;
    qx::string name;
    header.getValue(u"*MOD_NAME", name);
    auto suffix = [&] {
        // Appended rather than "_" + text: g++ 12 at -O3 warns wrongly about the concatenation.
        qx::string s;
        if (count != 0) {
            s = u"_";
            s += qx::toString(static_cast<long long>(count) + 1);
        }
        return s;
    };
    // Names an NC file or the viewer file already has are taken.
    while (qx::file(mOutputFolder, name + suffix() + ext).exists() ||
           (count > 0 && qxmill::getNrOfExistingJobsInLumetraLx(blank, name + suffix()) > 0))
        ++count;
    return count;
}

} // namespace travon
