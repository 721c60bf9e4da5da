// The double-spindle NC output plug-in.
#pragma once
#include <functional>
#include "ncOutput/writtenModels.h"
#include "pluginModule/pluginModule.h"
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

    // The dump files ("calculationScreenDump", "calculationDocumentDump") copied into the
    // output folder under the output name.
    void makeScreenDump(qx::iMessageTarget* target);
    void makeDocumentDump(qx::iMessageTarget* target);
    // Copies the final NC files that the post-processor's ".cvaddsteps" names; never throws.
    void addFinalWorkSteps(qx::iMessageTarget* target);
    // The NC information file, then the part event script once per part.
    void writeNcInfoAndRunPartScripts(qx::iMessageTarget* target);
    // The output name without its NC index, ".xml", in the output folder.
    qx::file ncInfoFile() const;
    // The custom post-processor, or each job post-processed for its spindle and the two
    // spindles' NC files merged. True when the NC output was produced.
    bool runPostprocessing(const qx::file& jobFile, const qx::string& language, qx::iMessageTarget* target);
    // The output folder holds an NC file of this calculation.
    bool ncFilesExist() const;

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
    // The job into "blank.lx" (a new viewer job, named, when its placement or a split asks for
    // one) and its end into "plxlncs".
    void enterViewerJob(qx::configSet& header, const qxmill::jobStatistics& stats, bool jobSplit, bool toolSplit,
                        const qx::file& templ, const qx::directory& calcFolder);
    // From count on, the first count whose NC name neither an NC file nor a viewer job has.
    int freeNameCount(const qx::configSet& header, const qx::file& blank, int count) const;
    void endCalculation(qx::iMessageTarget* target, bool aborted);
    // The steps of an end that calculated jobs, in calculationEnd.cpp.
    class endRun;
    // The post-processing of the end of calculation, with the viewer after a failure;
    // byProductsWait: the by-products follow, so the viewer's notice says the plug-in waits.
    enum class ppOutcome { folderNotCreated, ncFiles, noNcFiles };
    ppOutcome postprocessAtEnd(const qx::file& jobFile, bool byProductsWait, const std::function<void()>& byProducts,
                               qx::iMessageTarget* target);
    bool runSplitAndMerge(const qx::file& jobFile, const qx::directory& postprocessorFolder,
                          const qx::string& language, qx::iMessageTarget* target);
    // The viewer post-processor's extension without its dot; empty when it has none.
    qx::string ncExtension() const;
    // "." + that extension, or nothing.
    qx::string dottedNcExtension() const;
    // Creates the output folder when it is missing and remembers that it did.
    bool ensureOutputFolder();
    // The sub-folder of the output, when this plug-in made it and it stayed empty.
    void removeCreatedSubFolder();
    // Loads the calculation XML, lets change work on it and saves it when change says so.
    void updateCalcXml(qx::iMessageTarget* target, const std::function<bool(calculationXml&)>& change);

    pluginModule::counted mCounted;
    qx::file mPostprocessorCallFile;
    qx::directory mOutputFolder;
    qx::string mOutputName;
    bool mModelFolderPending = false;
    bool mOutputInSubFolder = false;
    bool mCreatedOutputFolder = false;
    // The first canStartCalculation of this calculation has looked for a calculation XML in
    // progress that an interrupted earlier one left under the output name.
    bool mLeftoverProgressChecked = false;
    ncout::writtenModels mWrittenModels;
};

} // namespace travon
