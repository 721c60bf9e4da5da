// The folder in which the database folder is copied before the copy takes its final name.
#pragma once
#include <optional>
#include <string>
#include "qx/file.h"
#include "qx/replaceFile.h"

namespace qxdentalbase::detail {

// "dbBackup/v3.unfinished-PID-N", beside the final folder "dbBackup/v3", made with the mode that
// mkdir gives. The run making it holds a lock on it (flock) until it is renamed or removed, so
// one that nobody holds was left by a run that ended during the copy (killed, the power gone).
// Until then the signals that removeTemporariesOnSignals handles remove it too.
class unfinishedCopy {
public:
    // Made in the open folder descriptor root (a copy is taken), the folder of target. Throws
    // writeFileException with the system's reason when it cannot be made.
    unfinishedCopy(int root, const qx::directory& target);
    // Removes the folder unless it took the final name.
    ~unfinishedCopy();
    unfinishedCopy(const unfinishedCopy&) = delete;
    unfinishedCopy& operator=(const unfinishedCopy&) = delete;

    // Its name, for the messages.
    const qx::directory& folder() const { return mFolder; }
    // A descriptor of the folder, opened without following links: the copy goes through it.
    int fd() const { return mFd; }
    // Gives the complete copy the final name; throws writeFileException naming it when that fails
    // and no copy has taken it meanwhile.
    void publish();

private:
    qx::directory mTarget, mFolder;
    std::string mName;
    int mRoot = -1, mFd = -1;
    bool mPublished = false;
    std::optional<qx::removedOnSignals> mOnSignals;
};

// Removes the unfinished copies of target in the open folder descriptor root (target's folder)
// that no run holds, and says so in the log; one that a run still holds is left alone. Never
// throws: what cannot be removed is logged and stays.
void removeAbandonedCopies(int root, const qx::directory& target);

} // namespace qxdentalbase::detail
