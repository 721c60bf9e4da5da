// The viewer job file of a run, built once at its end.
#include "ncOutput/viewerJobFile.h"
#include <set>
#include "ncOutput/messages.h"
#include "ncOutput/numberTexts.h"
#include "ncOutput/safeNames.h"
#include "qxMill/lumetraLx.h"
#include "qxMill/pofFile.h"
#include "qxMill/postprocessorCall.h"

namespace ncout {

namespace {

struct target {
    qx::file lx, templateFile;
};

target filesOf(const qx::configSet& config) {
    qx::string calcPath, templatePath, nameMode;
    config.getValue(u"calculationpath", calcPath);
    config.getValue(u"lxtemplateblank", templatePath);
    config.getValue(u"ppoutname", nameMode);
    qx::file templateFile(templatePath);
    if (!nameMode.sameIgnoringCase(u"lxview"))
        templateFile = qx::file(templateFile.name().path(), u"lxtemplateBlanknjm.xml");
    return {qx::file(qx::directory(calcPath), u"blank.lx"), templateFile};
}

// A header that cannot be read leaves the values empty.
qx::configSet headerOf(const qxdental::calculatedJob& job) {
    qx::configSet h;
    if (!qxmill::pofFile(job.jobFile).readCfgParams(job.jobNumber, h)) h.clear();
    cleanJobName(h);
    return h;
}

qx::string nameOf(const qx::configSet& h) {
    qx::string name;
    h.getValue(u"*MOD_NAME", name);
    return name;
}

void appendToName(qx::configSet& h, const qx::string& suffix) {
    // The suffix may carry a part identifier of the model's.
    h.setValue(u"*MOD_NAME", safeFileName(nameOf(h) + suffix));
}

// Each viewer job's NC file is named after it: the names of the viewer jobs written so far.
using jobNames = std::set<qx::string>;

// suffix, numbered on where the viewer job it names would take an earlier one's name.
qx::string unusedSuffix(const jobNames& names, const qx::string& base, const qx::string& suffix) {
    return freeSuffix(base, suffix, [&](const qx::string& name) { return names.count(safeFileName(name)) != 0; });
}

void addOrdinaryJobs(const runView& run, const target& t, jobNames& names) {
    bool splitByTool = false;
    run.config().getValue(u"ppouttoolspec", splitByTool);
    unsigned previousTool = 0;
    for (const auto& job : run.jobs()) {
        if (job.cut || !job.jobFile.exists()) continue;
        qx::configSet h = headerOf(job);
        unsigned tool = 0;
        if (!h.getValue(u"*WKZNUMMER", tool)) tool = 0;
        if (!t.lx.exists()) {
            qxmill::writeLumetraLx(h, t.templateFile, t.lx);
            names.insert(nameOf(h));
        } else {
            const int n = qxmill::getNrOfExistingJobsInLumetraLx(t.lx, qx::string());
            const bool newJob = n == 0 || (splitByTool && tool != 0 && previousTool != 0 && tool != previousTool);
            if (newJob) {
                qx::string suffix(u"_");
                suffix += intText(n + 1);
                appendToName(h, unusedSuffix(names, nameOf(h), suffix));
                names.insert(nameOf(h));
            }
            qxmill::appendJobToLumetraLx(h, t.templateFile, t.lx, newJob, -1);
        }
        previousTool = tool;
    }
}

// The post-processor call file, or the definition of the machine that "cvMachineSetting.ini"
// names in section "cut".
qx::file cutMachine(const runView& run) {
    qx::file machine = run.ppCallFile;
    qx::directory folder;
    if (!qxmill::postprocessorCall::getZvaPath(run.ppCallFile, folder)) return machine;
    const qx::file settings(folder, u"cvMachineSetting.ini");
    if (!settings.exists()) return machine;
    qx::configStructure ini;
    qx::iniFileReader(settings).read(ini);
    qx::string name;
    if (ini.value(u"cut", u"name", name) && !name.empty()) qxmill::getMdfByName(name, machine);
    return machine;
}

qx::string partIdentifier(const qxdental::iModelContext* model, unsigned counter) {
    const qx::string id = model ? model->propertyText(u"part.partid") : qx::string();
    return id.empty() ? intText(counter) : id;
}

// One viewer job per part, in the order of its first cut job. A cut job without a model is a
// part of its own.
void addCutJobs(const runView& run, const target& t, jobNames& names, std::vector<qx::string>* cutJobNames) {
    const qx::file machine = cutMachine(run);
    const auto& jobs = run.jobs();
    std::set<const qxdental::iModelContext*> handled;
    unsigned counter = 0;
    for (size_t q = 0; q < jobs.size(); ++q) {
        const qxdental::iModelContext* model = jobs[q].model.get();
        if (!jobs[q].cut || !jobs[q].jobFile.exists() || (model && handled.count(model))) continue;
        if (model) handled.insert(model);
        ++counter;
        qx::string id(u"_cut");
        id += partIdentifier(model, counter);
        qx::configSet h = headerOf(jobs[q]);
        if (t.lx.exists()) {
            // Two parts with one identifier (or one that is another part's counter) would write
            // one NC file, the later over the earlier: the later part's name is numbered on.
            id = unusedSuffix(names, nameOf(h), id);
            const int index = qxmill::appendMachineInLumetraLx(t.lx, machine);
            appendToName(h, id);
            qxmill::appendJobToLumetraLx(h, t.templateFile, t.lx, true, index);
        } else {
            qxmill::writeLumetraLx(h, t.templateFile, t.lx);
            qxmill::setMachineInLumetraLx(t.lx, machine);
        }
        names.insert(nameOf(h));
        if (cutJobNames) cutJobNames->push_back(nameOf(h));
        if (!model) continue;
        for (size_t d = q + 1; d < jobs.size(); ++d) {
            if (jobs[d].model.get() != model || !jobs[d].cut || !jobs[d].jobFile.exists()) continue;
            qx::configSet hd = headerOf(jobs[d]);
            appendToName(hd, id);
            qxmill::appendJobToLumetraLx(hd, t.templateFile, t.lx, false, -1);
        }
    }
}

} // namespace

bool buildViewerJobFile(const runView& run, qx::iMessageTarget* messages, std::vector<qx::string>* cutJobNames) {
    try {
        const target t = filesOf(run.config());
        jobNames names;
        addOrdinaryJobs(run, t, names);
        addCutJobs(run, t, names, cutJobNames);
        return true;
    } catch (...) {
        sendError(messages, u"Msg_EWriteCalcLx", u"** Error writing calculation specific Lumetra import file");
        return false;
    }
}

} // namespace ncout
