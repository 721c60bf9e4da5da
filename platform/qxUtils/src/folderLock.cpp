#include "qx/folderLock.h"
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <map>
#include <mutex>
#include <utility>

namespace qx {

namespace {

using folderId = std::pair<dev_t, ino_t>;

struct holding {
    int fd = -1;
    int count = 0;
};

// The locks this process holds, by folder (device and inode, so that two spellings of one
// folder never wait for each other in one process). A forked child inherits the table but not
// the locks' ownership: it starts from an empty one.
struct registry {
    std::mutex guard;
    pid_t owner = 0;
    std::map<folderId, holding> held;

    void adoptIfForked() {
        if (owner == ::getpid()) return;
        for (auto& h : held) ::close(h.second.fd);
        held.clear();
        owner = ::getpid();
    }
};

registry& locks() {
    static registry* r = new registry; // never destroyed: a lock may be let go during exit
    return *r;
}

} // namespace

folderLock::folderLock(const directory& folder) {
    take(folder.empty() ? -1 : ::open(folder.utf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// A descriptor of its own, open to read: one opened only as a path takes no lock.
folderLock::folderLock(int folder) { take(folder < 0 ? -1 : ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)); }

void folderLock::take(int fd) {
    if (fd < 0) return;
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    const folderId id{st.st_dev, st.st_ino};
    registry& r = locks();
    {
        std::lock_guard<std::mutex> g(r.guard);
        r.adoptIfForked();
        auto it = r.held.find(id);
        if (it != r.held.end()) {
            ::close(fd);
            ++it->second.count;
            mDevice = id.first;
            mInode = id.second;
            mHeld = true;
            return;
        }
    }
    int rc;
    do rc = ::flock(fd, LOCK_EX);
    while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        ::close(fd);
        return;
    }
    std::lock_guard<std::mutex> g(r.guard);
    r.adoptIfForked();
    holding& h = r.held[id];
    if (h.count++ == 0) h.fd = fd;
    else ::close(fd); // another thread of this process took it meanwhile; its lock covers both
    mDevice = id.first;
    mInode = id.second;
    mHeld = true;
}

folderLock::~folderLock() {
    if (!mHeld) return;
    registry& r = locks();
    std::lock_guard<std::mutex> g(r.guard);
    if (r.owner != ::getpid()) return;
    auto it = r.held.find(folderId{static_cast<dev_t>(mDevice), static_cast<ino_t>(mInode)});
    if (it == r.held.end() || --it->second.count > 0) return;
    ::close(it->second.fd);
    r.held.erase(it);
}

} // namespace qx
