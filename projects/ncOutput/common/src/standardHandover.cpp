// The job hand-over of a standard plug-in: the model's meshes once per calculation, and (where
// the plug-in does so per job) the job's entry in the viewer job file "blank.lx".
#include "ncOutput/guard.h"
#include "ncOutput/jobPlacement.h"
#include "ncOutput/messages.h"
#include "ncOutput/modelMeshes.h"
#include "ncOutput/safeNames.h"
#include "ncOutput/standardOutput.h"
#include "qxMill/lumetraLx.h"
#include "qxMill/pofFile.h"

namespace ncout {

qx::configSet readJobConfiguration(const qx::file& jobFile, const qx::file& jobCallFile) {
    qx::configSet job;
    if (!jobFile.empty()) {
        qx::configStructure s;
        bool found = true;
        try {
            qx::cfgFileReader(jobFile).read(s);
        } catch (const qx::fileNotFoundException&) {
            found = false; // then the post-processor file
        }
        if (found) {
            if (s.sectionCount() > 1) throw qx::invalidFileFormatException(jobFile.fullName());
            if (s.sectionCount() == 1) job = s.section(0);
            return job;
        }
    }
    const qxmill::pofFile pof(jobCallFile);
    if (!pof.readCfgParams(1, job)) {
        qx::configSet call;
        pof.readCallParams(1, call);
        qxmill::pofFile::mapCallParamsToCfgParams(call, job);
    }
    return job;
}

bool standardOutput::handleSuccessfulJobCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                                    const qx::refPtr<qxdental::iStockContext>& stock,
                                                    const qx::file& jobFile, const qx::file& jobCallFile,
                                                    qx::iMessageTarget* target, qxmill::jobStatistics* statistics) {
    return guarded(target, false, [&] {
        if (!calcOutBase::handleSuccessfulJobCalculation(model, stock, jobFile, jobCallFile, target, statistics))
            return false;
        if (!mTraits.viewerJobPerJob) {
            qx::string calcPath;
            config().getValue(u"calculationpath", calcPath);
            return !model || storeModelMeshes(model, stocks(), qx::directory(calcPath), mWrittenModels, target);
        }
        try {
            return handOver(model, jobFile, jobCallFile, target);
        } catch (const std::exception&) {
            sendError(target, u"Msg_EWriteCalcLx", u"** Error writing calculation specific Lumetra import file");
            return false;
        }
    });
}

bool standardOutput::handOver(const qx::refPtr<qxdental::iModelContext>& model, const qx::file& jobFile,
                              const qx::file& jobCallFile, qx::iMessageTarget* target) {
    qx::configSet header;
    if (!getCfgSet(jobFile, jobCallFile, header)) return false;
    int cut = 0;
    header.getValue(u"*QX_CUTALLCONNECTORS", cut);

    qx::string templatePath, outName;
    config().getValue(u"lxtemplateblank", templatePath);
    config().getValue(u"ppoutname", outName);
    qx::file templ(templatePath);
    if (outName.lower() != u"lxview") templ = qx::file(qx::directory(templ.name().path()), u"lxtemplateBlanknjm.xml");
    if (templatePath.empty() || !templ.exists()) return true;

    qx::string calcPath;
    config().getValue(u"calculationpath", calcPath);
    const qx::directory calcFolder(calcPath);
    if (model && !storeModelMeshes(model, stocks(), calcFolder, mWrittenModels, target)) return false;
    enterViewerJob(jobFile, jobCallFile, cut, templ, calcFolder);
    return true;
}

void standardOutput::enterViewerJob(const qx::file& jobFile, const qx::file& jobCallFile, int cut,
                                    const qx::file& templ, const qx::directory& calcFolder) {
    qx::configSet job = readJobConfiguration(jobFile, jobCallFile);
    cleanJobName(job);
    const jobPlacement current = readJobPlacement(job);
    const qx::file blank(calcFolder, u"blank.lx"), plxlncs(calcFolder, u"plxlncs");
    qx::configStructure last;
    if (blank.exists()) {
        qx::iniFileReader(plxlncs).read(last); // throws when it is missing
        const jobPlacement previous = readJobPlacement(last.section(u"lastncs", true));
        bool newJob = !current.matrix.isEqualTo(previous.matrix, 0.001) || cut != 0;
        const int n = qxmill::getNrOfExistingJobsInLumetraLx(blank, qx::string());
        if (n == 0) newJob = true;
        if (newJob) nameNcJob(n, job);
        qxmill::appendJobToLumetraLx(job, templ, blank, newJob, -1);
    } else {
        nameNcJob(0, job);
        qxmill::writeLumetraLx(job, templ, blank);
    }
    storeJobOrigin(job, last.section(u"lastncs", true));
    last.section(u"lasttool", true).setValue(u"*WKZNUMMER", qx::toString(static_cast<unsigned long long>(current.tool)));
    qx::iniFileWriter(plxlncs).write(last);
}

void standardOutput::handleFailedPartCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                                 const qx::refPtr<qxdental::iStockContext>& stock,
                                                 qx::iMessageTarget* target) {
    guardedVoid(target, [&] { calcOutBase::handleFailedPartCalculation(model, stock, target); });
}

} // namespace ncout
