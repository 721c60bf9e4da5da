// The double-spindle NC output plug-in.
#pragma once
#include <functional>
#include "ncOutput/binding.h"
#include "qxDental/calcOutBase.h"

namespace travon {

class calculationXml;

class calcOutTravon : public qxdental::calcOutBase, public qx::refObj {
public:
    int interfaceVersion() const override { return 2; }
    qx::string displayName() const override { return u"Travon double spindel"; }
    qx::string moduleName() const override { return u"outputTravon"; }
    bool isAvailable() const override { return true; }
    qx::refPtr<qx::iRefObj> parameters() const override { return {}; }
    qx::refPtr<qxdental::propertyObject> preCalculationParams() override { return {}; }

    bool initialize(const qx::configSet& config, const std::vector<qx::refPtr<qxdental::iStockContext>>& stocks,
                    qx::iMessageTarget* target) override;
    bool canStartCalculation(const qx::refPtr<qxdental::iModelContext>& model, qx::iMessageTarget* target) override;
    void prepareOutput(unsigned jobNumber, const qx::string& jobName, const qx::refPtr<qxdental::iStockContext>& stock,
                       const qx::refPtr<qxdental::iModelContext>& model, int toolId, int toolType,
                       const qx::string& toolName, double toolRadius, double toolLength,
                       const qxmill::jobStatistics& statistics, bool quiet, qx::iMessageTarget* target) override;
    void outputLocation(qx::directory& folder, qx::string& name) override;
    bool handleSuccessfulJobCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                        const qx::refPtr<qxdental::iStockContext>& stock, const qx::file& jobFile,
                                        const qx::file& jobCallFile, qx::iMessageTarget* target,
                                        qxmill::jobStatistics* statistics) override;
    void handleFailedPartCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                     const qx::refPtr<qxdental::iStockContext>& stock,
                                     qx::iMessageTarget* target) override;
    void handleCalculationEnd(qx::iMessageTarget* target, bool aborted) override;

    // Dumps copied before the calculation (screen, document); hooks of the end of calculation.
    virtual void makeScreenDump(qx::iMessageTarget*) {}
    virtual void makeDocumentDump(qx::iMessageTarget*) {}

    const qx::file& postprocessorCallFile() const { return mPostprocessorCallFile; }
    bool outputInSubFolder() const { return mOutputInSubFolder; }
    bool modelFolderPending() const { return mModelFolderPending; }

private:
    bool initializeOutput(const qx::configSet& config, const std::vector<qx::refPtr<qxdental::iStockContext>>& stocks,
                          qx::iMessageTarget* target);
    bool startCalculation(const qx::refPtr<qxdental::iModelContext>& model, qx::iMessageTarget* target);
    bool writesCalcXml() const;
    // The job hand-over after the header values were read; throws on a failed file operation.
    void handOver(const qx::refPtr<qxdental::iModelContext>& model, qx::configSet& header,
                  const qxmill::jobStatistics& stats, int jobId, qx::iMessageTarget* target, bool& result);
    // The model's meshes into "parts.3df" once per calculation; false when writing failed.
    bool writeModelMeshes(const qx::refPtr<qxdental::iModelContext>& model, const qx::directory& calcFolder,
                          qx::iMessageTarget* target);
    // Loads the calculation XML, lets change work on it and saves it when change says so.
    void updateCalcXml(qx::iMessageTarget* target, const std::function<bool(calculationXml&)>& change);

    ncout::moduleObject mCounted;
    qx::file mPostprocessorCallFile;
    qx::directory mOutputFolder;
    qx::string mOutputName;
    bool mModelFolderPending = false;
    bool mOutputInSubFolder = false;
    std::vector<qx::refPtr<qxdental::iModelContext>> mWrittenModels;
};

} // namespace travon
