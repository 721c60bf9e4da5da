// Taking turns with other processes at rewriting files of one folder.
#pragma once
#include "qx/qxUtilsApi.h"
#include <cstdint>
#include "qx/file.h"

namespace qx {

// While it lives, this process holds an exclusive advisory lock on the folder (flock), and any
// other process that asks for the same lock waits. A routine that holds it may call another
// that asks again: within a process the lock counts up and is let go by the last holder. A
// folder that cannot be opened, or a file system without such locks, holds nothing and the
// work goes on unguarded, as it would without the lock.
class QXUTILS_API folderLock {
public:
    explicit folderLock(const directory& folder);
    // The same for the open folder descriptor folder (the caller keeps it).
    explicit folderLock(int folder);
    ~folderLock();
    folderLock(const folderLock&) = delete;
    folderLock& operator=(const folderLock&) = delete;

    bool held() const { return mHeld; }

private:
    void take(int fd);

    uint64_t mDevice = 0, mInode = 0;
    bool mHeld = false;
};

} // namespace qx
