// Removing an entry and, for a folder, everything inside it, through descriptors: each level is
// opened from the one above without following links, and each entry is removed relative to its
// own folder. A folder swapped for a link on the way is removed as the link, never followed. The
// walk holds one folder open and climbs back through "..", checked against the folder it came
// down from; it lists with getdents64 into a buffer of its own and keeps per level only what
// it was and where its listing stands, so neither the stack nor the open descriptors grow with
// the depth, and a signal handler may run it.
#include "removeTree.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "qx/file.h"

namespace qx {

namespace detail {

namespace {

constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool sameInode(const struct stat& st, dev_t dev, ino_t ino) { return st.st_dev == dev && st.st_ino == ino; }

bool dotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

// name in at, opened as the folder that seen describes: one swapped in since is refused.
int enter(int at, const char* name, const struct stat& seen) {
    const int fd = ::openat(at, name, kWalkFlags);
    struct stat st;
    if (fd < 0 || (::fstat(fd, &st) == 0 && sameInode(st, seen.st_dev, seen.st_ino))) return fd;
    ::close(fd);
    errno = ESTALE;
    return -1;
}

// A record of getdents64: inode, offset of the next, record length, type, name.
struct listed {
    off_t next;
    unsigned char type;
    const char* name;
    unsigned short length;
};

listed readRecord(const char* at) {
    listed r;
    int64_t next;
    std::memcpy(&next, at + 8, sizeof next);
    std::memcpy(&r.length, at + 16, sizeof r.length);
    r.next = static_cast<off_t>(next);
    r.type = static_cast<unsigned char>(at[18]);
    r.name = at + 19;
    return r;
}

class treeWalk {
public:
    treeWalk(int top, const char* name, treeLevels& room) : mTop(top), mName(name), mRoom(room) {}
    ~treeWalk() {
        if (mFd >= 0) ::close(mFd);
    }
    treeWalk(const treeWalk&) = delete;
    treeWalk& operator=(const treeWalk&) = delete;

    bool run(const struct stat& st) {
        if (!down(mTop, mName, st)) return false;
        while (mDepth > 0) listSome();
        if (mError != 0) errno = mError;
        return mError == 0;
    }

private:
    void failed(int error) {
        if (mError == 0) mError = error;
    }

    treeLevel& here() { return mRoom.levels[mDepth - 1]; }

    void removedOne() { here().removed = here().pass = true; }

    // One buffer of the current folder's listing; a pass that removed something is listed again
    // from the start, as a listing need not show what took the place of an entry removed.
    void listSome() {
        treeLevel& l = here();
        const ssize_t n = ::lseek(mFd, l.next, SEEK_SET) < 0 ? -1 : ::getdents64(mFd, mBuffer, sizeof mBuffer);
        if (n < 0) failed(errno);
        if (n <= 0) {
            if (n == 0 && l.pass) {
                l.pass = false;
                l.next = 0;
            } else {
                up();
            }
            return;
        }
        // here() each time: going down may move the levels.
        for (ssize_t at = 0; at < n;) {
            const listed r = readRecord(mBuffer + at);
            at += r.length;
            const off_t entry = here().next;
            here().next = r.next;
            if (!dotOrDotDot(r.name) && removeOne(r, entry)) return;
        }
    }

    // true when the walk went down into the entry.
    bool removeOne(const listed& r, off_t entry) {
        struct stat st;
        if (r.type != DT_DIR && r.type != DT_UNKNOWN) return unlinkOne(r.name, 0), false;
        if (::fstatat(mFd, r.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) failed(errno);
            return false;
        }
        if (!S_ISDIR(st.st_mode)) return unlinkOne(r.name, 0), false;
        if (::unlinkat(mFd, r.name, AT_REMOVEDIR) == 0) return removedOne(), false;
        if (errno != ENOTEMPTY && errno != EEXIST) return failed(errno), false;
        here().entry = entry;
        here().afterEntry = r.next;
        if (down(mFd, r.name, st)) return true;
        // Swapped for a link or a file since the look: that entry goes as itself.
        const int error = errno;
        if (::unlinkat(mFd, r.name, 0) != 0) failed(error);
        else removedOne();
        return false;
    }

    void unlinkOne(const char* name, int flags) {
        if (::unlinkat(mFd, name, flags) == 0) removedOne();
        else if (errno != ENOENT) failed(errno);
    }

    // Into the folder name of at; a folder that cannot be entered stays, and so do those above.
    bool down(int at, const char* name, const struct stat& st) {
        if (mDepth == mRoom.capacity && !(mRoom.grow && mRoom.grow(mRoom))) {
            errno = ELOOP;
            return false;
        }
        const int fd = enter(at, name, st);
        if (fd < 0) return false;
        if (mFd >= 0) ::close(mFd);
        mFd = fd;
        mRoom.levels[mDepth++] = treeLevel{st.st_dev, st.st_ino, 0, 0, 0, false, false};
        return true;
    }

    // Back to the folder above, which must be the one the walk came down from (a folder moved
    // elsewhere meanwhile leads up somewhere else: the walk stops there). Its listing goes on at
    // the folder left, to remove it, or past it when nothing in it could go.
    void up() {
        const bool removed = here().removed;
        if (--mDepth == 0) {
            ::close(mFd);
            mFd = -1;
            if (::unlinkat(mTop, mName, AT_REMOVEDIR) != 0 && errno != ENOENT) failed(errno);
            return;
        }
        const int above = ::openat(mFd, "..", kWalkFlags);
        struct stat st;
        if (above < 0 || ::fstat(above, &st) != 0 || !sameInode(st, here().dev, here().ino)) {
            failed(above < 0 ? errno : ESTALE);
            if (above >= 0) ::close(above);
            mDepth = 0;
            return;
        }
        ::close(mFd);
        mFd = above;
        here().next = removed ? here().entry : here().afterEntry;
    }

    alignas(8) char mBuffer[4096];
    const int mTop;
    const char* const mName;
    treeLevels& mRoom;
    int mFd = -1;
    int mError = 0;
    size_t mDepth = 0;
};

} // namespace

bool removeTreeAt(int folder, const char* name, treeLevels& room) {
    struct stat st;
    if (name[0] == 0 || dotOrDotDot(name) || std::strchr(name, '/') != nullptr) {
        errno = EINVAL;
        return false;
    }
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(folder, name, 0) == 0;
    treeWalk walk(folder, name, room);
    return walk.run(st);
}

} // namespace detail

bool removeEntryAt(int folder, const std::string& name) {
    std::vector<detail::treeLevel> levels(64);
    detail::treeLevels room{levels.data(), levels.size(), [](detail::treeLevels& r) {
        auto& v = *static_cast<std::vector<detail::treeLevel>*>(r.owner);
        v.resize(v.size() * 2);
        r.levels = v.data();
        r.capacity = v.size();
        return true;
    }, &levels};
    if (name.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    return detail::removeTreeAt(folder, name.c_str(), room);
}

} // namespace qx
