// Removing an entry and, for a folder, everything inside it, through descriptors: each level is
// opened from the one above without following links, and each entry is removed relative to its
// own folder. A folder swapped for a link on the way is removed as the link, never followed. The
// walk holds one folder open and climbs back through "..", checked against the folder it came
// down from, so neither the stack nor the open descriptors grow with the depth of the tree.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>
#include <vector>
#include "qx/file.h"

namespace qx {

namespace {

constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// name in at, opened as the folder that seen describes: one swapped in since is refused.
int enter(int at, const std::string& name, const struct stat& seen) {
    const int fd = ::openat(at, name.c_str(), kWalkFlags);
    struct stat st;
    if (fd < 0 || (::fstat(fd, &st) == 0 && sameInode(st, seen))) return fd;
    ::close(fd);
    errno = ESTALE;
    return -1;
}

// The entries of the open folder fd, "." and ".." left out; false when it cannot be listed.
bool namesIn(int fd, std::vector<std::string>& names) {
    const int listed = ::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    DIR* d = listed < 0 ? nullptr : ::fdopendir(listed);
    if (!d) {
        if (listed >= 0) ::close(listed);
        return false;
    }
    errno = 0;
    while (const dirent* e = ::readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
    const bool whole = errno == 0;
    ::closedir(d);
    return whole;
}

class treeRemoval {
public:
    explicit treeRemoval(int top) : mTop(top) {}
    ~treeRemoval() {
        if (mFd >= 0) ::close(mFd);
    }
    treeRemoval(const treeRemoval&) = delete;
    treeRemoval& operator=(const treeRemoval&) = delete;

    bool run(const std::string& name, const struct stat& st) {
        if (!down(mTop, name, st)) return false;
        while (!mPath.empty()) {
            if (mPath.back().left.empty()) {
                if (!up()) return false;
                continue;
            }
            const std::string next = std::move(mPath.back().left.back());
            mPath.back().left.pop_back();
            removeOne(next);
        }
        if (mError != 0) errno = mError;
        return mError == 0;
    }

private:
    struct level {
        std::string name;  // in the level above
        struct stat self;  // as it was entered
        std::vector<std::string> left;
    };

    void failed(int error) {
        if (mError == 0) mError = error;
    }

    void removeOne(const std::string& name) {
        struct stat st;
        if (::fstatat(mFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) failed(errno);
        } else if (!S_ISDIR(st.st_mode)) {
            if (::unlinkat(mFd, name.c_str(), 0) != 0 && errno != ENOENT) failed(errno);
        } else if (!down(mFd, name, st)) {
            // Swapped for a link or a file since the look: that entry goes as itself.
            const int error = errno;
            if (::unlinkat(mFd, name.c_str(), 0) != 0) failed(error);
        }
    }

    // Into the folder name of at; a folder that cannot be entered stays, and so do those above.
    bool down(int at, const std::string& name, const struct stat& st) {
        const int fd = enter(at, name, st);
        if (fd < 0) return false;
        level l{name, st, {}};
        if (!namesIn(fd, l.left)) failed(errno);
        if (mFd >= 0) ::close(mFd);
        mFd = fd;
        mPath.push_back(std::move(l));
        return true;
    }

    // Back to the folder above, which must be the one the walk came down from (a folder moved
    // elsewhere meanwhile leads up somewhere else: the walk stops there), and the emptied folder
    // goes.
    bool up() {
        const level done = std::move(mPath.back());
        mPath.pop_back();
        int above = mTop;
        if (!mPath.empty()) {
            above = ::openat(mFd, "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            struct stat st;
            if (above < 0 || ::fstat(above, &st) != 0 || !sameInode(st, mPath.back().self)) {
                failed(above < 0 ? errno : ESTALE);
                if (above >= 0) ::close(above);
                errno = mError;
                return false;
            }
        }
        ::close(mFd);
        mFd = mPath.empty() ? -1 : above;
        if (::unlinkat(above, done.name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) failed(errno);
        return true;
    }

    const int mTop;
    int mFd = -1;
    int mError = 0;
    std::vector<level> mPath;
};

} // namespace

bool removeEntryAt(int folder, const std::string& name) {
    struct stat st;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(folder, name.c_str(), 0) == 0;
    treeRemoval walk(folder);
    return walk.run(name, st);
}

} // namespace qx
