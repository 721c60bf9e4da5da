// The NC output plug-in for Imes machines: the standard flow with the NC index, the model
// folder and the machining-order file and calculation dumps beside the NC files.
#pragma once
#include "ncOutput/standardOutput.h"

namespace imes {

class calcOutStandard : public ncout::standardOutput {
public:
    calcOutStandard();

    // Side files.
    void writeInfoFilesFromTemplates(qx::iMessageTarget* target);
    void writeMachiningOrder(qx::iMessageTarget* target);
    void makeScreenDump(qx::iMessageTarget* target);
    void makeDocumentDump(qx::iMessageTarget* target);

protected:
    void infoFileStep(qx::iMessageTarget* target) override { writeInfoFilesFromTemplates(target); }
    // The machining-order step is always on, so the viewer is always waited for.
    bool waitsForViewer() const override { return true; }
    bool announcesViewerAfterFailure() const override { return true; }
    void ncSideFileSteps(qx::iMessageTarget* target, bool onlyWithNcFiles) override;

private:
    // A dump copied beside the NC files; a copy that fails or would replace another file of
    // this run is reported and left out.
    void copyDump(const char16_t* key, qx::iMessageTarget* target);
    // The machining order and the dumps written beside the NC files so far.
    std::vector<qx::file> mFilesBeside;
};

} // namespace imes
