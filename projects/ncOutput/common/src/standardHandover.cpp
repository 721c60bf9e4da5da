// The job hand-over of a standard plug-in: the model's meshes once per calculation, and (where
// the plug-in does so per job) the job's entry in the viewer job file "blank.lx".
#include "ncOutput/guard.h"
#include "ncOutput/jobPlacement.h"
#include "ncOutput/messages.h"
#include "ncOutput/modelMeshes.h"
#include "ncOutput/safeNames.h"
#include "ncOutput/standardOutput.h"
#include "ncOutput/wholeFiles.h"
#include "qxMill/lumetraLx.h"
#include "qxMill/pofFile.h"

namespace ncout {

namespace {

// A job file describes one job, so a second section is a format error; a file without sections
// gives an empty configuration.
qx::configSet onlySection(const qx::configStructure& s, const qx::file& jobFile) {
    if (s.sectionCount() > 1) throw qx::invalidFileFormatException(jobFile.fullName());
    return s.sectionCount() == 1 ? s.section(0) : qx::configSet();
}

} // namespace

// Prefers the job file and falls back to the call file only if the job file is unnamed or not
// found. Other read errors go on to the caller instead of being hidden by the fallback.
qx::configSet readJobConfiguration(const qx::file& jobFile, const qx::file& jobCallFile) {
    if (!jobFile.empty()) {
        qx::configStructure s;
        bool found = true;
        try {
            qx::cfgFileReader(jobFile).read(s);
        } catch (const qx::fileNotFoundException&) {
            found = false; // then the post-processor file
        }
        if (found) return onlySection(s, jobFile);
    }
    qx::configSet job;
    const qxmill::pofFile pof(jobCallFile);
    // Without a configuration header for job 1, its call parameters are mapped to the same keys,
    // so callers need not know which source was used.
    if (!pof.readCfgParams(1, job)) {
        qx::configSet call;
        pof.readCallParams(1, call);
        qxmill::pofFile::mapCallParamsToCfgParams(call, job);
    }
    return job;
}

// Uses what the job header has already read and keeps the same order of sources: job file, header
// in the call file, mapped call parameters. If none of them gave values, the result is empty.
qx::configSet readJobConfiguration(const qxdental::jobHeader& read, const qx::file& jobFile,
                                   const qx::file& jobCallFile) {
    using state = qxdental::jobHeader::fileState;
    using callValues = qxdental::jobHeader::callValues;
    if (read.headerState == state::read) return onlySection(read.header, jobFile);
    // Read again so that the failure is reported as the reader has it.
    if (read.headerState == state::unreadable) return readJobConfiguration(jobFile, jobCallFile);
    qx::configSet job;
    if (read.callState == callValues::header) job = read.call;
    else if (read.callState == callValues::call) qxmill::pofFile::mapCallParamsToCfgParams(read.call, job);
    return job;
}

// A job has to pass acceptJob before anything is stored for it. Plug-ins without a viewer entry
// per job then need only the model's meshes, and a job without a model counts as done.
bool standardOutput::handleSuccessfulJobCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                                    const qx::refPtr<qxdental::iStockContext>& stock,
                                                    const qx::file& jobFile, const qx::file& jobCallFile,
                                                    qx::iMessageTarget* target, qxmill::jobStatistics* statistics) {
    return guarded(target, false, [&] {
        const qxdental::jobHeader header(jobFile, jobCallFile);
        if (!acceptJob(header, model, stock, jobFile, jobCallFile, statistics)) return false;
        if (!mTraits.viewerJobPerJob) {
            qx::string calcPath;
            config().getValue(u"calculationpath", calcPath);
            return !model || storeModelMeshes(model, stocks(), qx::directory(calcPath), mWrittenModels, target);
        }
        // Standard exceptions from the hand-over are turned into one message about the viewer file
        // here, before the outer guard would see them.
        try {
            return handOver(model, header, jobFile, jobCallFile, target);
        } catch (const std::exception&) {
            sendError(target, u"Msg_EWriteCalcLx", u"** Error writing calculation specific Lumetra import file");
            return false;
        }
    });
}

// Returns true without making an entry if no template is configured or the template does not
// exist: such a job is no failure.
bool standardOutput::handOver(const qx::refPtr<qxdental::iModelContext>& model, const qxdental::jobHeader& header,
                              const qx::file& jobFile, const qx::file& jobCallFile, qx::iMessageTarget* target) {
    qx::configSet values;
    if (!header.values(values)) return false;
    int cut = 0;
    values.getValue(u"*QX_CUTALLCONNECTORS", cut);

    qx::string templatePath, outName;
    config().getValue(u"lxtemplateblank", templatePath);
    config().getValue(u"ppoutname", outName);
    qx::file templ(templatePath);
    // Any output name setting other than "lxview" selects another template, looked for in the
    // folder of the configured one.
    if (outName.lower() != u"lxview") templ = qx::file(qx::directory(templ.name().path()), u"lxtemplateBlanknjm.xml");
    // The configured path is tested itself, because templ may have been given a file name above
    // even when the path is empty.
    if (templatePath.empty() || !templ.exists()) return true;

    qx::string calcPath;
    config().getValue(u"calculationpath", calcPath);
    const qx::directory calcFolder(calcPath);
    // Comes before the viewer entry, so that a job whose meshes could not be stored leaves
    // "blank.lx" unchanged.
    if (model && !storeModelMeshes(model, stocks(), calcFolder, mWrittenModels, target)) return false;
    enterViewerJob(readJobConfiguration(header, jobFile, jobCallFile), cut, templ, calcFolder);
    return true;
}

// Adds the job to "blank.lx", or starts that file with it. What the next job must be compared with
// lies on disk in "plxlncs", so the two files belong together: if "blank.lx" exists without the
// other, the read throws. The job is passed by value because its name is changed on the way.
void standardOutput::enterViewerJob(qx::configSet job, int cut, const qx::file& templ,
                                    const qx::directory& calcFolder) {
    cleanJobName(job);
    const jobPlacement current = readJobPlacement(job);
    const qx::file blank(calcFolder, u"blank.lx"), plxlncs(calcFolder, u"plxlncs");
    qx::configStructure last;
    if (blank.exists()) {
        qx::iniFileReader(plxlncs).read(last); // throws when it is missing
        const jobPlacement previous = readJobPlacement(last.section(u"lastncs", true));
        // A matrix within 0.001 of the previous job's counts as unmoved. A job that cuts all
        // connectors is treated as moved wherever it lies.
        const bool moved = !current.matrix.isEqualTo(previous.matrix, 0.001) || cut != 0;
        // The callback decides whether the job opens a new NC job. Only then is it given a
        // numbered name and that name claimed; an unmoved job with n above 0 keeps the name it
        // has.
        qxmill::appendJobToLumetraLx(job, templ, blank, [&](int n, qx::configSet& named) {
            const bool newJob = moved || n == 0;
            if (newJob) {
                nameNcJob(n, named);
                claimNcJobName(named);
            }
            return newJob;
        }, -1);
    } else {
        nameNcJob(0, job);
        claimNcJobName(job);
        qxmill::writeLumetraLx(job, templ, blank);
    }
    // Written after "blank.lx", so that an exception while entering the job leaves the record of
    // the previous one in place.
    storeJobOrigin(job, last.section(u"lastncs", true));
    last.section(u"lasttool", true).setValue(u"*WKZNUMMER", qx::toString(static_cast<unsigned long long>(current.tool)));
    writeIni(plxlncs, last);
}

// Makes the name unique within the run: if "abc" is taken, freeSuffix returns "_2" and the job
// becomes "abc_2". The name is recorded at once, so that the next job is checked against it;
// initialize empties the set.
void standardOutput::claimNcJobName(qx::configSet& job) {
    qx::string name;
    job.getValue(u"*MOD_NAME", name);
    name += freeSuffix(name, {}, [&](const qx::string& taken) { return mNcJobNames.count(taken) != 0; });
    job.setValue(u"*MOD_NAME", name);
    mNcJobNames.insert(name);
}

void standardOutput::handleFailedPartCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                                 const qx::refPtr<qxdental::iStockContext>& stock,
                                                 qx::iMessageTarget* target) {
    // The qualified call reaches the base class; without it the method would call itself.
    guardedVoid(target, [&] { calcOutBase::handleFailedPartCalculation(model, stock, target); });
}

} // namespace ncout
