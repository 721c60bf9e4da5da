#include "treeWalk.h"
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstring>

namespace qx::detail {

namespace {

constexpr int kWalkFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

bool sameInode(const struct stat& st, dev_t dev, ino_t ino) { return st.st_dev == dev && st.st_ino == ino; }

// name in at, opened as the folder that seen describes: one swapped in since is refused.
int openSeen(int at, const char* name, const struct stat& seen) {
    const int fd = ::openat(at, name, kWalkFlags);
    struct stat st;
    if (fd < 0 || (::fstat(fd, &st) == 0 && sameInode(st, seen.st_dev, seen.st_ino))) return fd;
    ::close(fd);
    errno = ESTALE;
    return -1;
}

// A record of getdents64: inode, offset of the next, record length, type, name.
listedEntry readRecord(const char* at, unsigned short& length) {
    listedEntry r;
    int64_t next;
    std::memcpy(&next, at + 8, sizeof next);
    std::memcpy(&length, at + 16, sizeof length);
    r.next = static_cast<off_t>(next);
    r.type = static_cast<unsigned char>(at[18]);
    r.name = at + 19;
    return r;
}

} // namespace

bool isDotOrDotDot(const char* name) { return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)); }

growingLevels::growingLevels() : mLevels(64), mRoom{mLevels.data(), mLevels.size(), nullptr, this} {
    mRoom.grow = [](treeLevels& r) {
        auto& levels = static_cast<growingLevels*>(r.owner)->mLevels;
        levels.resize(levels.size() * 2);
        r.levels = levels.data();
        r.capacity = levels.size();
        return true;
    };
}

treeWalk::~treeWalk() {
    if (mFd >= 0) ::close(mFd);
}

bool treeWalk::walk(int top, const char* name, const struct stat& st) {
    mTop = top;
    mName = name;
    if (!down(top, name, st)) return false;
    while (mDepth > 0) listSome();
    return !mStrayed;
}

bool treeWalk::enter(const listedEntry& e, off_t at, const struct stat& st) {
    here().entry = at;
    here().afterEntry = e.next;
    return down(mFd, e.name, st);
}

// Into the folder name of at; a folder that cannot be entered stays as it is.
bool treeWalk::down(int at, const char* name, const struct stat& st) {
    if (mDepth == mRoom.capacity && !(mRoom.grow && mRoom.grow(mRoom))) {
        errno = ELOOP;
        return false;
    }
    const int fd = openSeen(at, name, st);
    if (fd < 0) return false;
    if (mFd >= 0) ::close(mFd);
    mFd = fd;
    mRoom.levels[mDepth++] = treeLevel{st.st_dev, st.st_ino, 0, 0, 0, false, mListTwice};
    return true;
}

// One buffer of the current folder's listing; at its end the folder is listed once more when
// asked (a removal lists again after it removed something, as a listing need not show what took
// the place of an entry removed), or left.
void treeWalk::listSome() {
    treeLevel& l = here();
    const ssize_t n = ::lseek(mFd, l.next, SEEK_SET) < 0 ? -1 : ::getdents64(mFd, mBuffer, sizeof mBuffer);
    if (n < 0) failed(errno);
    if (n <= 0) {
        if (n == 0 && l.again) {
            l.again = false;
            l.next = 0;
            listAfresh();
        } else {
            up();
        }
        return;
    }
    // here() each time: going down may move the levels.
    for (ssize_t at = 0; at < n;) {
        unsigned short length;
        const listedEntry r = readRecord(mBuffer + at, length);
        at += length;
        const off_t entry = here().next;
        here().next = r.next;
        if (!isDotOrDotDot(r.name) && visit(r, entry)) return;
    }
}

// The folder on a descriptor of its own, for a listing from the start: ext4 keeps where a listing
// stands beside the descriptor, and one that began at the end (the walk came back from the last
// folder listed) took a seek to the start for no change, and listed nothing.
void treeWalk::listAfresh() {
    const int fd = ::openat(mFd, ".", kWalkFlags);
    if (fd < 0) return;
    ::close(mFd);
    mFd = fd;
}

// Back to the folder above, which must be the one the walk came down from (a folder moved
// elsewhere meanwhile leads up somewhere else: the walk stops there).
void treeWalk::up() {
    const bool changed = here().changed;
    if (--mDepth == 0) {
        ::close(mFd);
        mFd = -1;
        leftTop();
        return;
    }
    const int above = ::openat(mFd, "..", kWalkFlags);
    struct stat st;
    if (above < 0 || ::fstat(above, &st) != 0 || !sameInode(st, here().dev, here().ino)) {
        failed(above < 0 ? errno : ESTALE);
        if (above >= 0) ::close(above);
        mDepth = 0;
        mStrayed = true;
        return;
    }
    ::close(mFd);
    mFd = above;
    here().next = changed ? here().entry : here().afterEntry;
    climbed();
}

} // namespace qx::detail
