// Copying a folder tree through descriptors on both sides (see treeWalk.h for the source's walk):
// each folder of the copy is made and opened from the one above it, never through a link, and
// the way back up is checked as on the source's side. Neither the stack nor the open descriptors
// grow with the depth; per level the copy keeps what its folder was and the length of its name.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>
#include "copyFile.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/replaceFile.h"
#include "qx/systemName.h"
#include "treeWalk.h"

namespace qx {

namespace {

using detail::failListing;
using skipTest = std::function<bool(const qx::string& folderName)>;

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Names holding "\" are passed over: every name of this library takes it for a separator.
bool takenName(const char* name) { return std::strchr(name, '\\') == nullptr; }

// Files that open as they are listed: links are followed (to regular files only), as a user may
// keep a database file elsewhere; devices, pipes and sockets are never opened.
bool mayBeRegular(const detail::listedEntry& e, int folder) {
    if (e.type == DT_REG) return true;
    if (e.type != DT_LNK && e.type != DT_UNKNOWN) return false;
    struct stat st;
    return ::fstatat(folder, e.name, &st, 0) == 0 && S_ISREG(st.st_mode);
}

// The source's folders are copied in a first listing of each level, its files in a second.
class treeCopy : public detail::treeWalk {
public:
    treeCopy(int target, const qx::string& targetName, const skipTest& skip, detail::treeLevels& room)
        : treeWalk(room, true), mToName(targetName), mSkip(skip) {
        mTo = ::fcntl(target, F_DUPFD_CLOEXEC, 0);
        struct stat st;
        if (mTo < 0 || ::fstat(mTo, &st) != 0) throw writeFailure(file(targetName), errno);
        mTop = st;
        mMade.push_back(made{st.st_dev, st.st_ino, mToName.size()});
    }
    ~treeCopy() override {
        if (mTo >= 0) ::close(mTo);
    }

    void run(int source, const qx::string& sourceName) {
        struct stat st;
        const int listed = ::openat(source, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (listed < 0 || ::fstat(listed, &st) != 0) failListing(sourceName, errno);
        const bool walked = walk(listed, ".", st);
        const int error = errno;
        ::close(listed);
        if (!walked) failListing(sourceName, strayed() ? ESTALE : error);
    }

private:
    using listedEntry = detail::listedEntry;

    // A folder made by the copy: what it is, and the length of its name.
    struct made {
        dev_t dev;
        ino_t ino;
        size_t nameLength;
    };

    bool visit(const listedEntry& e, off_t at) override {
        if (!takenName(e.name)) return false;
        if (here().again) return copyFolder(e, at);
        if (e.type != DT_DIR) copyFile(e);
        return false;
    }

    // Made and entered on both sides; one that cannot be entered on the source's side is copied
    // empty, as one that cannot be read.
    bool copyFolder(const listedEntry& e, off_t at) {
        struct stat st;
        if (e.type != DT_DIR && e.type != DT_UNKNOWN) return false;
        // Links to folders are left out: following one could copy the tree into itself.
        if (::fstatat(fd(), e.name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return false;
        // Nor is the copy itself copied, where it lies inside the source.
        if (sameInode(st, mTop)) return false;
        const qx::string name = nameFromSystem(e.name);
        if (mSkip && mSkip(name)) return false;
        const size_t length = mToName.size();
        mToName += u'/';
        mToName += name;
        const int to = makeFolder(e.name);
        if (enter(e, at, st)) return into(to, length);
        ::close(to);
        mToName.resize(length);
        return false;
    }

    // The folder name made in the current folder of the copy (or there already), and opened.
    int makeFolder(const char* name) {
        if (::mkdirat(mTo, name, 0777) != 0 && errno != EEXIST) throw writeFailure(file(mToName), errno);
        const int to = ::openat(mTo, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (to < 0) throw writeFailure(file(mToName), errno);
        return to;
    }

    bool into(int to, size_t nameLength) {
        struct stat st;
        if (::fstat(to, &st) != 0) {
            const int error = errno;
            ::close(to);
            throw writeFailure(file(mToName), error);
        }
        ::close(mTo);
        mTo = to;
        mMade.push_back(made{st.st_dev, st.st_ino, nameLength});
        return true;
    }

    // Back up on the copy's side as on the source's: a folder of the copy moved meanwhile stops it.
    void climbed() override {
        const size_t length = mMade.back().nameLength;
        mMade.pop_back();
        const int above = ::openat(mTo, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat st;
        const bool same = above >= 0 && ::fstat(above, &st) == 0 && st.st_dev == mMade.back().dev &&
                          st.st_ino == mMade.back().ino;
        if (!same) {
            const int error = above < 0 ? errno : ESTALE;
            if (above >= 0) ::close(above);
            throw writeFailure(file(mToName), error);
        }
        ::close(mTo);
        mTo = above;
        mToName.resize(length);
    }

    // Another user's private file cannot be copied, and failing on it would refuse every copy of
    // the tree: it is passed over, as one that went meanwhile.
    void copyFile(const listedEntry& e) {
        if (!mayBeRegular(e, fd())) return;
        const int in = ::openat(fd(), e.name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (in < 0 && (errno == EACCES || errno == EPERM || errno == ENOENT || errno == ENXIO || errno == ELOOP))
            return;
        struct stat st;
        const bool regular = in >= 0 && ::fstat(in, &st) == 0 && S_ISREG(st.st_mode);
        const bool copied = regular && detail::copyOpenedOver(in, st, mTo, e.name);
        const int error = errno;
        if (in >= 0) ::close(in);
        if (copied || (in >= 0 && !regular)) return;
        throw writeFailure(file(mToName + u"/" + nameFromSystem(e.name)), error);
    }

    qx::string mToName;
    const skipTest& mSkip;
    std::vector<made> mMade;
    struct stat mTop;
    int mTo = -1;
};

} // namespace

void copyFolderContentAt(int source, const qx::string& sourceName, int target, const qx::string& targetName,
                         const skipTest& skipFolder) {
    detail::growingLevels levels;
    treeCopy copy(target, targetName, skipFolder, levels.room());
    copy.run(source, sourceName);
}

} // namespace qx
