// Splits the viewer job file into one file per job, each bound to the machine definition of
// the spindle that mills the job ("Travon_Left" or "Travon_Right" by its tool axis).
#pragma once
#include <map>
#include <vector>
#include "qx/messageTarget.h"
#include "qx/xml.h"
#include "qxDental/iStockContext.h"
#include "qxGeo/vector3d.h"

namespace travon {

// One job's record of the spindle record file.
struct spindleRecord {
    qxGeo::vector3d axis;
    qx::string cycleType, fixtureSlotName;
    float horizontalSetting = 0;
    int jobNumber = -1;
    qx::file ncFile;   // the job's own NC file, set when it is extracted
};

class singleJobExtractor {
public:
    enum class step { job, end, failed };

    // Loads the job file and the spindle records and writes both machine definitions into
    // "TempNC" beside the job file. A job file that is no XML is reported; there are then no jobs.
    singleJobExtractor(const qx::file& jobFile, const qx::directory& postprocessorFolder,
                       const qx::refPtr<qxdental::iStockContext>& stock, qx::iMessageTarget* target);
    // Removes the single-job files it wrote and the spindle record file.
    ~singleJobExtractor();
    singleJobExtractor(const singleJobExtractor&) = delete;
    singleJobExtractor& operator=(const singleJobExtractor&) = delete;

    bool hasJobs() const;
    // The next job in document order: its single-job file; end when there is none; failed (with
    // "Msg_TravonError_JobNotExtracted") for a job that cannot be extracted, or whose number an
    // earlier job had.
    std::pair<step, qx::file> nextSingleJob();
    // ncDefaultPath/ncDefaultName.nc of the first NC job group.
    qx::file resultNcFile() const;
    const std::map<int, spindleRecord>& jobHeaders() const { return mRecords; }
    int currentJobId() const { return mCurrentJobId; }
    const qx::directory& workingFolder() const { return mWorkingFolder; }
    const qx::string& machineName() const { return mMachineName; }

    // Writes the merger's configuration ("ncmerger.cfg") for the extracted jobs. False, mostly
    // with a message, when there is nothing to merge, the post-processor folder's merge rules
    // do not hold exactly one section, a path would break a line or the file cannot be written.
    bool writeMergerConfig(const qx::file& configFile);
    const qx::file& mergerConfigFile() const { return mMergerConfig; }

private:
    // Elements nested deeper than any viewer file's make the job file unusable: the copy
    // recurses once per level.
    static constexpr size_t maxDepth = 256;
    static constexpr size_t none = static_cast<size_t>(-1);
    // An element of the job file as the extraction walks it: the children of a "Jobs" list and
    // those of an element nested deeper than maxDepth are not followed.
    struct walked {
        qx::refPtr<qx::xmlNode> source;
        size_t parent = none;
        size_t lists = 0;   // "Jobs" lists at or below it
        bool isList = false, isGroup = false;
        // The children copied for every job: all but the NC-Job groups that hold a list.
        std::vector<size_t> kept;
    };
    // One child of a "Jobs" list and the walk position of the list.
    struct slot {
        size_t list;
        qx::refPtr<qx::xmlNode> child;
    };
    // Walks the job file once, so that each job costs no more than its own file.
    size_t index(const qx::refPtr<qx::xmlNode>& source, size_t parent, size_t depth);
    // Copies into target what the single-job file holds below walk entry `at` (at depth
    // `level`); path: the walk positions from the root down to the chosen job's list.
    void copyChildren(size_t at, size_t level, const qx::refPtr<qx::xmlNode>& target, const std::vector<size_t>& path,
                      const qx::refPtr<qx::xmlNode>& job) const;
    // Every element in document order, each before its children.
    void visitTree(const qx::refPtr<qx::xmlNode>& node);
    void visit(const qx::refPtr<qx::xmlNode>& node);
    void readRecords();
    // The merge rules' "*OFFSET" (0 without rules); false, with a message, for rules that do
    // not hold exactly one section.
    bool readMergeOffset(double& offset) const;
    std::pair<step, qx::file> fail(const qx::string& job);

    qx::iMessageTarget* mTarget;
    qx::refPtr<qxdental::iStockContext> mStock;
    qx::refPtr<qx::xmlDocument> mDoc;
    bool mLoaded = false;
    qx::file mJobFile, mRecordFile, mMergerConfig;
    qx::directory mPostprocessorFolder, mJobFolder, mWorkingFolder;
    qx::string mExtension, mMachineName, mNcDefaultName, mNcDefaultPath, mNcName, mJobText;
    std::map<int, spindleRecord> mRecords;
    int mCurrentJobId = -1;
    bool mUnusable = false, mIndexed = false;
    std::vector<walked> mWalk;
    std::vector<slot> mSlots;   // the children of every "Jobs" list in document order
    size_t mTooDeep = none;     // walk position of the first element nested deeper than maxDepth
    size_t mExtracted = 0;
    std::vector<qx::file> mWritten;
};

} // namespace travon
