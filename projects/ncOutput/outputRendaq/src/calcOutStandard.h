// The NC output plug-in for Rendaq machines: the standard flow with the viewer job file built
// at the end of the calculation, and the NC information file with its part scripts.
#pragma once
#include "ncOutput/standardOutput.h"

namespace rendaq {

class calcOutStandard : public ncout::standardOutput {
public:
    calcOutStandard();

    // Side files. buildLumetraJobFile: false when the viewer job file could not be built.
    bool buildLumetraJobFile(qx::iMessageTarget* target);
    void writeInfoFilesFromTemplates(qx::iMessageTarget* target);
    void writeNcInfoAndRunPartScripts(qx::iMessageTarget* target);

protected:
    bool viewerJobFileAtEnd(qx::iMessageTarget* target) override { return buildLumetraJobFile(target); }
    void infoFileStep(qx::iMessageTarget* target) override { writeInfoFilesFromTemplates(target); }
    bool waitsForViewer() const override { return createsInfo(); }
    bool announcesViewerAfterFailure() const override { return createsInfo() || subFolderAdded(); }
    void ncSideFileSteps(qx::iMessageTarget* target, bool onlyWithNcFiles) override;

private:
    // "ppoutcreateinfo": the NC information file and the part scripts.
    bool createsInfo() const;
};

} // namespace rendaq
