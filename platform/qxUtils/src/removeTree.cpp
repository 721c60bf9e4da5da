// Removing an entry and, for a folder, everything inside it, through descriptors (see
// treeWalk.h): a signal handler may run it.
#include "removeTree.h"
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <string>
#include "qx/file.h"

namespace qx {

namespace detail {

namespace {

// Each entry goes relative to its own folder; a folder swapped for a link on the way is removed
// as the link, never followed.
class removal : public treeWalk {
public:
    removal(int top, const char* name, treeLevels& room) : treeWalk(room, false), mTop(top), mName(name) {}

    bool run(const struct stat& st) {
        if (!walk(mTop, mName, st) && error() == 0) return false;
        if (error() != 0) errno = error();
        return error() == 0;
    }

private:
    void removedOne() { here().changed = here().again = true; }

    bool visit(const listedEntry& r, off_t at) override {
        struct stat st;
        if (r.type != DT_DIR && r.type != DT_UNKNOWN) return unlinkOne(r.name), false;
        if (::fstatat(fd(), r.name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) failed(errno);
            return false;
        }
        if (!S_ISDIR(st.st_mode)) return unlinkOne(r.name), false;
        if (::unlinkat(fd(), r.name, AT_REMOVEDIR) == 0) return removedOne(), false;
        if (errno != ENOTEMPTY && errno != EEXIST) return failed(errno), false;
        if (enter(r, at, st)) return true;
        // Swapped for a link or a file since the look: that entry goes as itself.
        const int error = errno;
        if (::unlinkat(fd(), r.name, 0) != 0) failed(error);
        else removedOne();
        return false;
    }

    void unlinkOne(const char* name) {
        if (::unlinkat(fd(), name, 0) == 0) removedOne();
        else if (errno != ENOENT) failed(errno);
    }

    void leftTop() override {
        if (::unlinkat(mTop, mName, AT_REMOVEDIR) != 0 && errno != ENOENT) failed(errno);
    }

    const int mTop;
    const char* const mName;
};

} // namespace

bool removeTreeAt(int folder, const char* name, treeLevels& room) {
    struct stat st;
    if (name[0] == 0 || isDotOrDotDot(name) || std::strchr(name, '/') != nullptr) {
        errno = EINVAL;
        return false;
    }
    if (::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
    if (!S_ISDIR(st.st_mode)) return ::unlinkat(folder, name, 0) == 0;
    removal walk(folder, name, room);
    return walk.run(st);
}

} // namespace detail

bool removeEntryAt(int folder, const std::string& name) {
    if (name.find('\0') != std::string::npos) {
        errno = EINVAL;
        return false;
    }
    detail::growingLevels levels;
    return detail::removeTreeAt(folder, name.c_str(), levels.room());
}

} // namespace qx
