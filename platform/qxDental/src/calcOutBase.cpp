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

std::atomic<machineConnectHandler> connectHandler{nullptr};

void textChild(const qx::refPtr<qx::xmlNode>& parent, const char16_t* name, const qx::string& text) {
    parent->createChildNode(name)->setText(text);
}

} // namespace

machineConnectHandler setMachineConnectHandler(machineConnectHandler h) { return connectHandler.exchange(h); }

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
    bool haveCall = !jobCallFile.empty() && jobCallFile.exists();
    bool haveHeader = !jobFile.empty() && jobFile.exists();
    if (!haveCall && !haveHeader) return false;
    calculatedJob job;
    job.model = model;
    job.stock = stock;
    job.jobFile = haveCall ? jobCallFile : jobFile;
    if (statistics) job.statistics = *statistics;
    qx::configSet header;
    int cut = 0;
    if (getCfgSet(jobFile, jobCallFile, header) && header.getValue(qx::string(qxmill::headerKeys::cutJob), cut))
        job.cut = cut != 0;
    mJobs.push_back(std::move(job));
    return true;
}

void calcOutBase::handleFailedPartCalculation(const qx::refPtr<iModelContext>& model, const qx::refPtr<iStockContext>&,
                                              qx::iMessageTarget*) {
    if (model) mFailed.push_back(model);
}

void calcOutBase::startMachineConnect(const qx::string& name) {
    if (machineConnectHandler h = connectHandler.load()) h(name);
}

bool calcOutBase::getCfgSet(const qx::file& headerFile, const qx::file& jobCallFile, qx::configSet& out) const {
    bool any = false;
    if (!jobCallFile.empty() && jobCallFile.exists()) {
        qxmill::pofFile pof(jobCallFile);
        if (pof.readCfgParams(1, out)) {
            any = true;
        } else {
            qx::configSet call;
            if (pof.readCallParams(1, call)) {
                qxmill::pofFile::mapCallParamsToCfgParams(call, out);
                any = true;
            }
        }
    }
    if (!headerFile.empty() && headerFile.exists()) {
        qx::configSet values;
        try {
            qx::cfgFileReader(headerFile).read(values);
        } catch (const qx::exception&) {
            return any;
        }
        for (auto& [k, v] : values.entries()) out.setGeneric(k, v);
        any = true;
    }
    return any;
}

void calcOutBase::collectInfoData(const qx::refPtr<qx::xmlNode>& root) const {
    textChild(root, u"date", qx::timestamp::now().toString());
    textChild(root, u"user", qx::getUserName());
    auto parts = root->createChildNode(u"parts");
    std::set<const iModelContext*> seen;
    for (const calculatedJob& j : mJobs) {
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

bool calcOutBase::getLumetraPPOutputExtension(qx::string& out, qx::iMessageTarget*) const {
    out.clear();
    if (mStocks.empty() || !mStocks.front()) return false;
    qx::file zva;
    if (!qxmill::postprocessorCall::getZvaFile(mStocks.front()->postprocessorCallFile(), zva)) return false;
    out = qxmill::zvaOutputExtension(zva);
    return !out.empty();
}

} // namespace qxdental
