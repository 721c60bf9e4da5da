// The common part of every NC output plug-in: the configuration copy, the stocks, the list of
// calculated jobs and the services the plug-ins share.
#pragma once
#include <vector>
#include "qx/xml.h"
#include "qxDental/iCalculationOutput.h"

namespace qxdental {

// One job the base class accepted.
struct calculatedJob {
    qx::refPtr<iModelContext> model;      // may be empty
    qx::refPtr<iStockContext> stock;      // may be empty
    qx::file jobFile;                     // the post-processor job file (qxmill::pofFile)
    unsigned jobNumber = 1;               // the job's number inside jobFile
    qxmill::jobStatistics statistics;
    bool cut = false;                     // the job cuts its part free
};

// A job's two files as read once for its hand-over: the post-processor job file's header
// values and the sections of the header file (CFG). Every step of the hand-over takes what it
// needs from here instead of reading the files again.
struct QXDENTAL_API jobHeader {
    enum class fileState { missing, unreadable, read };
    // The post-processor file: missing, found without values, or its header values
    // ("cfg" section) or else its call parameters ("call" section, unmapped).
    enum class callValues { missing, none, header, call };

    // Reads both files; either may be empty (then it counts as missing).
    jobHeader(const qx::file& headerFile, const qx::file& jobCallFile);

    // Either file exists.
    bool found() const { return callState != callValues::missing || headerState != fileState::missing; }
    // The NC header values into out, as calcOutBase::getCfgSet gives them.
    bool values(qx::configSet& out) const;

    callValues callState = callValues::missing;
    qx::configSet call;
    fileState headerState = fileState::missing;
    qx::configStructure header;
};

class QXDENTAL_API calcOutBase : public iCalculationOutput {
public:
    qx::refPtr<propertyObject> preCalculationParams() override { return {}; }
    qx::refPtr<qxAppBase::interview> preCalculationInterview() override { return {}; }
    // Copies the configuration and the stocks (the list may be empty); true.
    bool initialize(const qx::configSet& config, const std::vector<qx::refPtr<iStockContext>>& stocks,
                    qx::iMessageTarget* target) override;
    void prepareOutput(unsigned, const qx::string&, const qx::refPtr<iStockContext>&, const qx::refPtr<iModelContext>&,
                       int, int, const qx::string&, double, double, const qxmill::jobStatistics&, bool,
                       qx::iMessageTarget*) override {}
    // Keeps the postfix; true.
    bool setOutputNamePostfix(const qx::string& postfix, qx::iMessageTarget* target) override;
    // Appends the job to the job list. False when neither file exists.
    bool handleSuccessfulJobCalculation(const qx::refPtr<iModelContext>& model, const qx::refPtr<iStockContext>& stock,
                                        const qx::file& jobFile, const qx::file& jobCallFile,
                                        qx::iMessageTarget* target, qxmill::jobStatistics* statistics) override;
    // The same from the job's files as already read.
    bool acceptJob(const jobHeader& header, const qx::refPtr<iModelContext>& model,
                   const qx::refPtr<iStockContext>& stock, const qx::file& jobFile, const qx::file& jobCallFile,
                   const qxmill::jobStatistics* statistics);
    void handleFailedPartCalculation(const qx::refPtr<iModelContext>& model, const qx::refPtr<iStockContext>& stock,
                                     qx::iMessageTarget* target) override;
    void handleCalculationEnd(qx::iMessageTarget*, bool) override {}
    // Asks the host to connect to the machine for the named calculation.
    virtual void startMachineConnect(const qx::string& name);

    // The job's NC header values: the post-processor job file's header (its call parameters
    // when it has none), then the values of the header file (CFG), which win. False when
    // neither gives anything.
    bool getCfgSet(const qx::file& headerFile, const qx::file& jobCallFile, qx::configSet& out) const;
    // Fills an NC information file: "date", "user", and "parts" with one "part" per model of
    // the job list: "name", "filefolder" (its "modelPath", the model's folder) and "filename"
    // (its "modelName"), each when the model has it.
    void collectInfoData(const qx::refPtr<qx::xmlNode>& root) const;
    // The extension (without dot) of the NC files the first stock's post-processor writes.
    // False, out empty, when there is none.
    bool getLumetraPPOutputExtension(qx::string& out, qx::iMessageTarget* target) const;

    const qx::configSet& config() const { return mConfig; }
    qx::configSet& config() { return mConfig; }
    const std::vector<qx::refPtr<iStockContext>>& stocks() const { return mStocks; }
    const std::vector<calculatedJob>& jobs() const { return mJobs; }
    const std::vector<qx::refPtr<iModelContext>>& failedModels() const { return mFailed; }
    const qx::string& outputNamePostfix() const { return mPostfix; }

private:
    qx::configSet mConfig;
    std::vector<qx::refPtr<iStockContext>> mStocks;
    std::vector<calculatedJob> mJobs;
    std::vector<qx::refPtr<iModelContext>> mFailed;
    qx::string mPostfix;
};

// The host's answer to startMachineConnect; null: nothing happens. Returns the previous one.
using machineConnectHandler = void (*)(const qx::string& name);
QXDENTAL_API machineConnectHandler setMachineConnectHandler(machineConnectHandler handler);

} // namespace qxdental
