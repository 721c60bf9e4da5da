#include "qx/heldFolder.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <mutex>
#include <string>
#include <utility>
#include <vector>
#include "qx/exception.h"

namespace qx {

namespace {

struct heldList {
    std::mutex lock;
    std::vector<std::pair<std::string, int>> folders;  // name as the file layer writes it, descriptor
};

heldList& held() {
    static heldList* list = new heldList;  // never destroyed: writes may run while the process ends
    return *list;
}

// Whether folder is below held (or held itself): the parts after it in rest.
bool below(const std::string& folder, const std::string& heldName, std::string& rest) {
    if (folder == heldName) {
        rest.clear();
        return true;
    }
    const std::string stem = heldName == "/" ? heldName : heldName + "/";
    if (!folder.starts_with(stem)) return false;
    rest = folder.substr(stem.size());
    return true;
}

// A copy of the descriptor of the nearest held folder that folder is below, or -1.
int nearestHeld(const std::string& folder, std::string& rest) {
    heldList& h = held();
    std::lock_guard<std::mutex> g(h.lock);
    size_t longest = 0;
    int fd = -1;
    for (const auto& [name, descriptor] : h.folders) {
        std::string after;
        if (name.size() < longest || !below(folder, name, after)) continue;
        longest = name.size();
        fd = descriptor;
        rest = std::move(after);
    }
    return fd < 0 ? -1 : ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
}

constexpr int kFolderFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;

// Each part of rest opened from at in turn (at is closed); with make, a missing part is made.
int walkDown(int at, const std::string& rest, bool make) {
    for (size_t from = 0; at >= 0 && from < rest.size();) {
        size_t to = rest.find('/', from);
        if (to == std::string::npos) to = rest.size();
        const std::string part = rest.substr(from, to - from);
        from = to + 1;
        if (part.empty()) continue;
        int next = -1;
        if (part == "." || part == "..") {
            errno = EINVAL;  // the file layer folds these away: one here names no folder below
        } else {
            next = ::openat(at, part.c_str(), kFolderFlags | O_NOFOLLOW);
            if (next < 0 && errno == ENOENT && make && (::mkdirat(at, part.c_str(), 0777) == 0 || errno == EEXIST))
                next = ::openat(at, part.c_str(), kFolderFlags | O_NOFOLLOW);
        }
        const int error = errno;
        ::close(at);
        errno = error;
        at = next;
    }
    return at;
}

std::pair<std::string, std::string> folderAndLast(const std::string& full) {
    const size_t slash = full.rfind('/');
    if (slash == std::string::npos) return {".", full};
    return {slash == 0 ? "/" : full.substr(0, slash), full.substr(slash + 1)};
}

bool holdFolderAs(const std::string& name, int fd) {
    heldList& h = held();
    std::lock_guard<std::mutex> g(h.lock);
    for (const auto& f : h.folders)
        if (f.first == name) {
            if (f.second != fd) ::close(fd);
            return f.second == fd;
        }
    h.folders.emplace_back(name, fd);
    return true;
}

int heldCopy(const std::string& folder) {
    std::string rest;
    const int fd = nearestHeld(folder, rest);
    if (fd >= 0 && !rest.empty()) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Where a read of path goes when it lies below a held folder or is one: the folder that holds it,
// opened from the held one, and its name there ("." for a held folder itself). False, with
// nothing opened, when it lies below none.
bool readEntryOf(const std::string& path, entryAt& at) {
    std::string rest;
    const int base = nearestHeld(path, rest);
    if (base < 0) return false;
    const size_t slash = rest.rfind('/');
    at.name = rest.empty() ? "." : rest.substr(slash == std::string::npos ? 0 : slash + 1);
    at.folder = walkDown(base, slash == std::string::npos ? std::string() : rest.substr(0, slash), false);
    return true;
}

// look(folder, name) for path: in its folder as held when it lies below a held folder, else by
// name (AT_FDCWD); -1 with errno when that folder cannot be opened.
template <class Look>
int lookForRead(const std::string& path, Look look) {
    entryAt at;
    if (!readEntryOf(path, at)) return look(AT_FDCWD, path.c_str());
    const int result = at.folder < 0 ? -1 : look(at.folder, at.name.c_str());
    const int error = errno;
    if (at.folder >= 0) ::close(at.folder);
    errno = error;
    return result;
}

} // namespace

bool holdFolder(const directory& folder, int fd) { return holdFolderAs(folder.utf8(), fd); }
bool holdFolderOf(const file& target, int fd) { return holdFolderAs(folderAndLast(target.utf8()).first, fd); }
int heldFolderCopy(const directory& folder) { return heldCopy(folder.utf8()); }
int heldFolderCopy(const file& target) { return heldCopy(folderAndLast(target.utf8()).first); }

entryAt entryOf(const file& target) {
    const auto [folder, last] = folderAndLast(target.utf8());
    entryAt e;
    e.name = last;
    std::string rest;
    const int base = nearestHeld(folder, rest);
    e.folder = base >= 0 ? walkDown(base, rest, false) : ::open(folder.c_str(), kFolderFlags);
    return e;
}

int openToRead(const std::string& path, int flags) {
    return lookForRead(path, [flags](int folder, const char* name) { return ::openat(folder, name, flags | O_CLOEXEC); });
}

bool statToRead(const std::string& path, struct stat& st) {
    return lookForRead(path, [&st](int folder, const char* name) { return ::fstatat(folder, name, &st, 0); }) == 0;
}

bool accessToRead(const std::string& path, int mode) {
    return lookForRead(path, [mode](int folder, const char* name) { return ::faccessat(folder, name, mode, 0); }) == 0;
}

int openEntry(const file& f, int flags, unsigned mode) {
    entryAt at = entryOf(f);
    if (at.folder < 0) return -1;
    const int fd = ::openat(at.folder, at.name.c_str(), flags | O_CLOEXEC, static_cast<mode_t>(mode));
    const int error = errno;
    ::close(at.folder);
    errno = error;
    return fd;
}

int openInput(const file& source) {
    const int fd = source.empty() ? -1 : openToRead(source.utf8(), O_RDONLY | O_NONBLOCK);
    // No such entry reachable by that name: not found; one there that refuses: not readable.
    const bool missing = source.empty() || errno == ENOENT || errno == ENOTDIR || errno == ELOOP || errno == ENAMETOOLONG;
    if (fd < 0 && missing) throw fileNotFoundException(source.fullName());
    if (fd < 0) throw readFileException(source.fullName());
    struct stat st;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return fd;
    ::close(fd);
    throw fileNotFoundException(source.fullName());
}

bool makeBelowHeld(const directory& folder, bool& belowHeld) {
    std::string rest;
    const int base = nearestHeld(folder.utf8(), rest);
    belowHeld = base >= 0;
    if (!belowHeld) return false;
    const int made = walkDown(base, rest, true);
    if (made < 0) return false;
    ::close(made);
    return true;
}

} // namespace qx
