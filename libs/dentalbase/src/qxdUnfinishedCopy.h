// The folder in which the database folder is copied before the copy takes its final name.
#pragma once
#include "qx/file.h"

namespace qxdentalbase::detail {

// "dbBackup/v3.unfinished-PID-N", beside the final folder "dbBackup/v3", made with the mode that
// mkdir gives. The run making it holds a lock on it (flock) until it is renamed or removed, so
// one that nobody holds was left by a run that ended during the copy (killed, the power gone).
class unfinishedCopy {
public:
    // Throws writeFileException with the system's reason when it cannot be made.
    explicit unfinishedCopy(const qx::directory& target);
    // Removes the folder unless it took the final name.
    ~unfinishedCopy();
    unfinishedCopy(const unfinishedCopy&) = delete;
    unfinishedCopy& operator=(const unfinishedCopy&) = delete;

    const qx::directory& folder() const { return mFolder; }
    // Gives the complete copy the final name; throws writeFileException naming it when that fails
    // and no copy has taken it meanwhile.
    void publish();

private:
    qx::directory mTarget, mFolder;
    int mLock = -1;
    bool mPublished = false;
};

// Removes the unfinished copies beside target that no run holds, and says so in the log; one
// that a run still holds is left alone. Never throws: what cannot be removed is logged and stays.
void removeAbandonedCopies(const qx::directory& target);

} // namespace qxdentalbase::detail
