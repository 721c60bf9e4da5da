// The flow of the standard NC outputs (Imes, Rendaq): output naming, calculation start, job
// hand-over, end of calculation and post-processing. The plug-ins differ only in the table of
// standardTraits and in their side files, which they supply through the hooks below.
#pragma once
#include <set>
#include <vector>
#include "ncOutput/placeholders.h"
#include "ncOutput/writtenModels.h"
#include "pluginModule/pluginModule.h"
#include "qxDental/calcOutBase.h"

namespace ncout {

// What one standard plug-in does differently from the other.
struct standardTraits {
    const char16_t* displayName;
    const char16_t* moduleName;
    namingRules naming;       // placeholders of the output name
    bool modelFolder;         // folder mode "model" and "[MODELNAME]"
    bool ncIndex;             // "[NCIDX]" in NC names and in the NC file check
    bool viewerJobPerJob;     // each job enters "blank.lx" at once (else the plug-in builds it at the end)
    bool recheckFolder;       // the output folder is checked again before post-processing
    bool setLastNcFolder;     // "lastncoutputfolder" on every stock after the viewer's post-processing
    bool removeVersionFile;   // the post-processor's ".ver" file goes at the end
};

// A job's own values: its CFG file, which must hold exactly one section (a file without headers
// is one; otherwise qx::exception), or else the post-processor file's header or its mapped call
// parameters.
qx::configSet readJobConfiguration(const qx::file& jobFile, const qx::file& jobCallFile);
// The same from the files as already read.
qx::configSet readJobConfiguration(const qxdental::jobHeader& read, const qx::file& jobFile,
                                   const qx::file& jobCallFile);

class standardOutput : public qxdental::calcOutBase, public qx::refObj {
public:
    explicit standardOutput(const standardTraits& traits) : mTraits(traits) {}

    int interfaceVersion() const override { return 2; }
    qx::string displayName() const override { return mTraits.displayName; }
    qx::string moduleName() const override { return mTraits.moduleName; }
    bool isAvailable() const override { return true; }
    qx::refPtr<qx::iRefObj> parameters() const override { return {}; }
    qx::refPtr<qxdental::propertyObject> preCalculationParams() override { return {}; }

    bool initialize(const qx::configSet& config, const std::vector<qx::refPtr<qxdental::iStockContext>>& stocks,
                    qx::iMessageTarget* target) override;
    bool canStartCalculation(const qx::refPtr<qxdental::iModelContext>& model, qx::iMessageTarget* target) override;
    void outputLocation(qx::directory& folder, qx::string& name) override;
    bool handleSuccessfulJobCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                        const qx::refPtr<qxdental::iStockContext>& stock, const qx::file& jobFile,
                                        const qx::file& jobCallFile, qx::iMessageTarget* target,
                                        qxmill::jobStatistics* statistics) override;
    void handleFailedPartCalculation(const qx::refPtr<qxdental::iModelContext>& model,
                                     const qx::refPtr<qxdental::iStockContext>& stock,
                                     qx::iMessageTarget* target) override;
    void handleCalculationEnd(qx::iMessageTarget* target, bool aborted) override;

    // The custom post-processor or the viewer's post-processing of lxFile into the output
    // folder. True when the NC output was produced.
    bool runPostprocessing(const qx::file& lxFile, const qx::string& language, qx::iMessageTarget* target);
    // The output folder holds an NC file of this calculation: one with the output's name and NC
    // extension, or one of a viewer job under the cut machine.
    bool ncFilesExist() const;
    // Sets "*MOD_NAME" of a job entering the viewer job file as viewer job jobIndex (from 0).
    void nameNcJob(int jobIndex, qx::configSet& jobConfiguration) const;

    const standardTraits& traits() const { return mTraits; }
    const qx::file& ppCallFile() const { return mPpCallFile; }
    const qx::directory& outputFolder() const { return mOutputFolder; }
    const qx::string& outputName() const { return mOutputName; }
    bool subFolderAdded() const { return mSubFolderAdded; }
    bool modelMode() const { return mModelMode; }
    // The files the info-file step wrote; the end of calculation deletes them on every way out.
    const std::vector<qx::file>& infoFiles() const { return mInfoFiles; }

protected:
    // The side-file steps of the end of calculation, in their fixed order around the viewer
    // and the post-processing.
    // Before everything else: the viewer job file when the plug-in builds it at the end.
    // False when it could not be built: nothing is then post-processed automatically.
    virtual bool viewerJobFileAtEnd(qx::iMessageTarget*) { return true; }
    // The info files (appended to infoFiles()).
    virtual void infoFileStep(qx::iMessageTarget* target) = 0;
    // The plug-in waits for the viewer to close before going on.
    virtual bool waitsForViewer() const = 0;
    // Whether "Msg_WaitCloseLX" precedes the viewer after a failed post-processing.
    virtual bool announcesViewerAfterFailure() const = 0;
    // The steps that need NC files; onlyWithNcFiles: each only when ncFilesExist().
    virtual void ncSideFileSteps(qx::iMessageTarget* target, bool onlyWithNcFiles) = 0;

    std::vector<qx::file> mInfoFiles;
    // The viewer jobs of this calculation under the cut machine, whose post-processor may write
    // another extension than the output's.
    std::vector<qx::string> mCutJobNames;

private:
    bool startCalculation(const qx::refPtr<qxdental::iModelContext>& model, qx::iMessageTarget* target);
    bool handOver(const qx::refPtr<qxdental::iModelContext>& model, const qxdental::jobHeader& header,
                  const qx::file& jobFile, const qx::file& jobCallFile, qx::iMessageTarget* target);
    void enterViewerJob(qx::configSet job, int cut, const qx::file& templ, const qx::directory& calcFolder);
    // Numbers a new viewer job's name on where an earlier viewer job of the run has it.
    void claimNcJobName(qx::configSet& job);
    void endCalculation(qx::iMessageTarget* target);
    void deleteInfoFiles() noexcept;
    void removeVersionFile() const;
    // Creates the output folder when it is missing and remembers that it did.
    bool ensureOutputFolder();
    // The sub-folder named after the calculation folder, when this plug-in made it and it stayed
    // empty once the info files are gone (they are deleted first).
    void removeAddedSubFolder();
    qx::string ncExtension() const;

    const standardTraits& mTraits;
    pluginModule::counted mCounted;
    qx::file mPpCallFile;
    qx::directory mOutputFolder;
    bool mModelMode = false;
    bool mSubFolderAdded = false;
    qx::string mOutputName;
    bool mCreatedOutputFolder = false;
    writtenModels mWrittenModels;
    // The names of the viewer jobs this run has written.
    std::set<qx::string> mNcJobNames;
};

} // namespace ncout
