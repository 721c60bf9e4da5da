/*
 * Collects the outcome of a calculation run job by job and turns it into XML info data and an
 * output extension. A finished job is checked through a jobHeader, which merges parameters from
 * the job's call file and its header file, and is then appended to the job list; failed models go
 * to a list of their own. The info data is built from the job list, so it reflects the jobs
 * accepted since the last initialize. The machine connect handler is shared by the whole process,
 * not held per object.
 */
#include "qxDental/calcOutBase.h"
#include <atomic>
#include <set>
#include "qx/datetime.h"
#include "qx/system.h"
#include "qxMill/headerKeys.h"
#include "qxMill/pofFile.h"
#include "qxMill/postprocessorCall.h"

namespace qxdental {

namespace {

// Atomic because the handler may be swapped on one thread while another is about to call it.
std::atomic<machineConnectHandler> connectHandler{nullptr};

void textChild(const qx::refPtr<qx::xmlNode>& parent, const char16_t* name, const qx::string& text) {
    parent->createChildNode(name)->setText(text);
}

} // namespace

// Hands back the previous handler, so a caller can put it back later.
machineConnectHandler setMachineConnectHandler(machineConnectHandler h) { return connectHandler.exchange(h); }

// Starts a new run: jobs and failures of an earlier run are dropped, while a postfix set before
// stays in force.
bool calcOutBase::initialize(const qx::configSet& config, const std::vector<qx::refPtr<iStockContext>>& stocks,
                             qx::iMessageTarget*) {
    mConfig = config;
    mStocks = stocks;
    mJobs.clear();
    mFailed.clear();
    return true;
}

bool calcOutBase::setOutputNamePostfix(const qx::string& postfix, qx::iMessageTarget*) {
    mPostfix = postfix;
    return true;
}

bool calcOutBase::handleSuccessfulJobCalculation(const qx::refPtr<iModelContext>& model,
                                                 const qx::refPtr<iStockContext>& stock, const qx::file& jobFile,
                                                 const qx::file& jobCallFile, qx::iMessageTarget*,
                                                 qxmill::jobStatistics* statistics) {
    return acceptJob(jobHeader(jobFile, jobCallFile), model, stock, jobFile, jobCallFile, statistics);
}

bool calcOutBase::acceptJob(const jobHeader& header, const qx::refPtr<iModelContext>& model,
                            const qx::refPtr<iStockContext>& stock, const qx::file& jobFile,
                            const qx::file& jobCallFile, const qxmill::jobStatistics* statistics) {
    // Nothing has been stored yet at this point, so a rejected job leaves the list as it was.
    if (!header.found()) return false;
    calculatedJob job;
    job.model = model;
    job.stock = stock;
    // The call file wins in any state but missing, even when it exists and no parameters could be
    // read from it.
    job.jobFile = header.callState != jobHeader::callValues::missing ? jobCallFile : jobFile;
    if (statistics) job.statistics = *statistics;
    qx::configSet values;
    int cut = 0;
    // The flag is read as a number, so 0 means not cut and 1 or 2 means cut; without the key the
    // job keeps its default.
    if (header.values(values) && values.getValue(qx::string(qxmill::headerKeys::cutJob), cut)) job.cut = cut != 0;
    mJobs.push_back(std::move(job));
    return true;
}

void calcOutBase::handleFailedPartCalculation(const qx::refPtr<iModelContext>& model, const qx::refPtr<iStockContext>&,
                                              qx::iMessageTarget*) {
    if (model) mFailed.push_back(model);
}

void calcOutBase::startMachineConnect(const qx::string& name) {
    // Loaded once into a local, so the pointer tested is the pointer called even if the handler is
    // replaced in between.
    if (machineConnectHandler h = connectHandler.load()) h(name);
}

bool calcOutBase::getCfgSet(const qx::file& headerFile, const qx::file& jobCallFile, qx::configSet& out) const {
    return jobHeader(headerFile, jobCallFile).values(out);
}

// Reads both sources once and records how each went, without throwing for a header file that is
// absent or unreadable. In the call file, cfg parameters are tried first and call parameters are
// the fallback.
jobHeader::jobHeader(const qx::file& headerFile, const qx::file& jobCallFile) {
    if (!jobCallFile.empty() && jobCallFile.exists()) {
        const qxmill::pofFile pof(jobCallFile);
        callState = pof.readCfgParams(1, call)    ? callValues::header
                    : pof.readCallParams(1, call) ? callValues::call
                                                  : callValues::none;
    }
    if (headerFile.empty()) return;
    // The reader looks for the file itself.
    try {
        qx::cfgFileReader(headerFile).read(header);
        headerState = fileState::read;
    } catch (const qx::fileNotFoundException&) {
        headerState = fileState::missing;
    } catch (const qx::exception&) {
        // Drops whatever was read before the error, so no half-read header remains.
        header.clear();
        headerState = fileState::unreadable;
    }
}

// Adds to out without clearing it. A false result means neither source gave values and out is
// untouched.
bool jobHeader::values(qx::configSet& out) const {
    if (callState == callValues::header)
        for (const auto& [k, v] : call.entries()) out.setGeneric(k, v);
    else if (callState == callValues::call)
        qxmill::pofFile::mapCallParamsToCfgParams(call, out);
    // Runs after the call file's values: a key found there and in header sections 0 and 2 is set
    // three times, section 2 last.
    if (headerState == fileState::read)
        for (size_t i = 0; i < header.sectionCount(); ++i)
            for (const auto& [k, v] : header.section(i).entries()) out.setGeneric(k, v);
    return callState == callValues::header || callState == callValues::call || headerState == fileState::read;
}

void calcOutBase::collectInfoData(const qx::refPtr<qx::xmlNode>& root) const {
    textChild(root, u"date", qx::timestamp::now().toString());
    textChild(root, u"user", qx::getUserName());
    auto parts = root->createChildNode(u"parts");
    std::set<const iModelContext*> seen;
    for (const calculatedJob& j : mJobs) {
        // Jobs are matched by model address, so three jobs of which two share a model give two
        // parts; jobs without a model are skipped.
        if (!j.model || !seen.insert(j.model.get()).second) continue;
        auto part = parts->createChildNode(u"part");
        textChild(part, u"name", j.model->propertyText(u"name"));
        // "modelPath" is the model's folder, "modelName" its file in it.
        const qx::string folder = j.model->propertyText(u"modelPath");
        const qx::string file = j.model->propertyText(u"modelName");
        if (!folder.empty()) textChild(part, u"filefolder", folder);
        if (!file.empty()) textChild(part, u"filename", file);
    }
}

// Asks the first stock alone, and reports an empty extension as failure.
bool calcOutBase::getLumetraPPOutputExtension(qx::string& out, qx::iMessageTarget*) const {
    out.clear();
    if (mStocks.empty() || !mStocks.front()) return false;
    qx::file zva;
    if (!qxmill::postprocessorCall::getZvaFile(mStocks.front()->postprocessorCallFile(), zva)) return false;
    out = qxmill::zvaOutputExtension(zva);
    return !out.empty();
}

} // namespace qxdental
