#include "qx/file.h"
#include "qx/bulkIo.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <fcntl.h>
#include <link.h>
#include <memory>
#include <pwd.h>
#include <random>
#include <string_view>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include "qx/exception.h"
#include "qx/heldFolder.h"
#include "qx/replaceFile.h"
#include "qx/systemName.h"
#include "copyFile.h"
#include "writeAll.h"

namespace qx {

namespace {

// Fails when the current folder is gone or unreadable: a relative name must never quietly
// resolve somewhere else (such as under "/") and be written or removed there.
qx::string currentFolderText() {
    std::string buf(PATH_MAX, '\0');
    while (!::getcwd(buf.data(), buf.size())) {
        if (errno != ERANGE)
            throw qx::unexpectedErrorException(u"The current folder cannot be determined: %hs", std::strerror(errno));
        buf.resize(buf.size() * 2);
    }
    buf.resize(std::strlen(buf.c_str()));
    return nameFromSystem(buf);
}

// True when folding would leave s as it is: no empty, "." or ".." part (a name is built and
// folded for every file a run touches; most are folded already).
bool isFolded(std::u16string_view s, bool absolute) {
    if (s.size() == (absolute ? 1u : 0u)) return false;
    for (size_t i = absolute ? 1 : 0; i <= s.size();) {
        size_t j = s.find(u'/', i);
        if (j == std::u16string_view::npos) j = s.size();
        const std::u16string_view part = s.substr(i, j - i);
        if (part.empty() || part == u"." || part == u"..") return false;
        i = j + 1;
    }
    return true;
}

// Folds separators, "." and ".."; ".." above the root of an absolute name stays at the root,
// above the start of a relative one it is kept.
qx::string normalise(qx::string s) {
    std::replace(s.begin(), s.end(), u'\\', u'/');
    const bool absolute = !s.empty() && s[0] == u'/';
    if (isFolded(s, absolute)) return s;
    std::vector<qx::string> parts;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find(u'/', i);
        if (j == qx::string::npos) j = s.size();
        qx::string part = s.substr(i, j - i);
        if (part.empty() || part == u".") {
        } else if (part == u"..") {
            if (!parts.empty() && parts.back() != u"..") parts.pop_back();
            else if (!absolute) parts.push_back(part);
        } else {
            parts.push_back(part);
        }
        i = j + 1;
    }
    qx::string out = absolute ? qx::string(u"/") : qx::string();
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += u'/';
        out += parts[k];
    }
    if (out.empty() && !s.empty()) out = u".";
    return out;
}

size_t lastSep(const qx::string& s) { return s.rfind(u'/'); }

qx::string lastPart(const qx::string& s) {
    size_t p = lastSep(s);
    if (p == qx::string::npos) return s;
    return qx::string(s.substr(p + 1));
}

size_t extDot(const qx::string& part) {
    size_t d = part.rfind(u'.');
    return (d == qx::string::npos || d == 0) ? qx::string::npos : d;
}

bool statOf(const fsEntry& e, struct stat& st) {
    return !e.empty() && statToRead(e.utf8(), st);
}

// A folder as the system calls reach it: rel inside the open folder handle base ("" for base
// itself).
struct folderAt {
    int base = AT_FDCWD;
    std::string rel;
    const char* self() const { return rel.empty() ? "." : rel.c_str(); }
};

// A handle closed when it goes.
struct heldFolder {
    int fd = -1;
    heldFolder() = default;
    heldFolder(const heldFolder&) = delete;
    heldFolder& operator=(const heldFolder&) = delete;
    ~heldFolder() {
        if (fd >= 0) ::close(fd);
    }
};

DIR* openListing(const folderAt& at) {
    constexpr int kListed = O_RDONLY | O_DIRECTORY;
    const int fd = at.base == AT_FDCWD ? openToRead(at.self(), kListed) : ::openat(at.base, at.self(), kListed | O_CLOEXEC);
    if (fd < 0) return nullptr;
    DIR* d = ::fdopendir(fd);
    if (!d) ::close(fd);
    return d;
}

} // namespace

void fsEntryName::setName(const qx::string& name, bool keepRelative) {
    if (name.empty()) { mName.clear(); return; }
    // The system takes a name up to its first zero: "a.txt\0.bak" would act on a.txt.
    if (name.find(u'\0') != qx::string::npos)
        throw qx::unexpectedErrorException(u"The file name \"%s\" holds a zero character", name.c_str());
    qx::string s = name;
    std::replace(s.begin(), s.end(), u'\\', u'/');
    if (!keepRelative && s[0] != u'/') s = currentFolderText() + u"/" + s;
    mName = normalise(std::move(s));
}

namespace {

// Where the last ".." part of a system name ends, or npos when it has none.
size_t afterLastDotDot(std::string_view name) {
    size_t after = std::string_view::npos;
    for (size_t i = 0; i <= name.size();) {
        size_t j = name.find('/', i);
        if (j == std::string_view::npos) j = name.size();
        if (name.substr(i, j - i) == "..") after = j;
        i = j + 1;
    }
    return after;
}

} // namespace

int fsEntryName::unfollowed(std::string_view name) {
    const std::string bytes(name);
    struct stat st;
    // A zero byte: fromSystem refuses the whole name.
    if (bytes.find('\0') != std::string::npos || ::lstat(bytes.c_str(), &st) == 0) return 0;
    if (errno == ENAMETOOLONG) return errno;
    const size_t after = afterLastDotDot(bytes);
    if (after == std::string::npos) return 0;
    const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(bytes.substr(0, after).c_str(), nullptr),
                                                             &std::free);
    return folder ? 0 : errno;
}

fsEntryName fsEntryName::fromSystem(std::string_view name) {
    std::string bytes(name);
    const size_t after = afterLastDotDot(bytes);
    // A zero byte ends the name for the system: setName refuses the whole of it below.
    if (after != std::string::npos && bytes.find('\0') == std::string::npos) {
        const std::unique_ptr<char, decltype(&std::free)> folder(::realpath(bytes.substr(0, after).c_str(), nullptr),
                                                                 &std::free);
        if (folder) bytes = folder.get() + bytes.substr(after);
    }
    return fsEntryName(nameFromSystem(bytes));
}

qx::string fsEntryName::name(int flags) const {
    qx::string part = lastPart(mName);
    if (flags & FN_NOEXT) {
        size_t d = extDot(part);
        if (d != qx::string::npos) part.resize(d);
    }
    if (flags & (FN_PATH | FN_ROOT)) {
        size_t p = lastSep(mName);
        if (p != qx::string::npos) {
            // The folders, with or without the root's leading separator, or the root alone.
            size_t from = !(flags & FN_ROOT) && mName[0] == u'/' ? 1 : 0;
            if (flags & FN_PATH) part.insert(0, mName, from, p + 1 - from);
            else if (isAbsolute()) part.insert(0, 1, u'/');
        }
    }
    return part;
}

qx::string fsEntryName::path(int) const {
    size_t p = lastSep(mName);
    if (p == qx::string::npos) return qx::string();
    if (p == 0) return qx::string(u"/");
    return mName.substr(0, p);
}

qx::string fsEntryName::extension(int) const {
    qx::string part = lastPart(mName);
    size_t d = extDot(part);
    return d == qx::string::npos ? qx::string() : qx::string(part.substr(d + 1));
}

qx::string fsEntryName::replaceInvalidChars(const qx::string& name, char16_t replacement) {
    static const std::u16string_view bad = u"<>:\"/\\|?*";
    qx::string out = name;
    for (char16_t& c : out)
        if (c < 32 || bad.find(c) != std::u16string_view::npos) c = replacement;
    return out;
}

fsEntry::fsEntry(const qx::string& folder, const qx::string& name, bool keepRelative) {
    if (folder.empty()) mName.setName(name, keepRelative);
    else if (name.empty()) mName.setName(folder, keepRelative);
    else mName.setName(folder + u"/" + name, keepRelative);
}

std::string fsEntry::utf8() const { return nameToSystem(mName.string()); }

bool fsEntry::exists() const {
    struct stat st;
    return statOf(*this, st);
}

bool fsEntry::isLink() const {
    struct stat st;
    return !empty() && ::lstat(utf8().c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

qx::string fsEntry::relativeNameTo(const fsEntryName& base) const {
    const qx::string& me = mName.string();
    const qx::string& from = base.string();
    if (me.empty() || from.empty() || mName.isAbsolute() != base.isAbsolute()) return me;
    std::vector<qx::string> a, b;
    qx::string(me).splitAt(u'/', a, false);
    qx::string(from).splitAt(u'/', b, false);
    size_t common = 0;
    while (common < a.size() && common < b.size() && a[common] == b[common]) ++common;
    qx::string out;
    for (size_t k = common; k < b.size(); ++k) out += u"../";
    for (size_t k = common; k < a.size(); ++k) {
        out += a[k];
        if (k + 1 < a.size()) out += u'/';
    }
    if (out.empty()) out = u".";
    else if (out.endsWith(u"/")) out.pop_back();
    return out;
}

file::file(const directory& folder, const qx::string& name) : fsEntry(folder.fullName(), name, false) {}

bool file::exists() const {
    struct stat st;
    return statOf(*this, st) && S_ISREG(st.st_mode);
}

bool file::isReadable() const { return exists() && accessToRead(utf8(), R_OK); }

bool file::isWriteable() const { return exists() && accessToRead(utf8(), W_OK); }

bool file::remove() const { return exists() && ::unlink(utf8().c_str()) == 0; }

namespace {

// Everything from in to out; false on any read or write error.
bool copyContent(int in, int out) {
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        if (!writeAll(out, buf, static_cast<size_t>(n))) return false;
    }
}

// A copy that must not replace anything is made under a name of its own and linked to the
// target's name only when complete: copied in place, a copy cut short (a killed process)
// stayed under the target's name as if whole, and every later copy, refused because the
// target was there, left it so.
bool copyAsNew(int in, mode_t mode, const file& target) {
    struct stat st;
    if (::lstat(target.utf8().c_str(), &st) == 0) return false;
    temporaryFile temp(target, mode);
    if (temp.fd() < 0 || !copyContent(in, temp.fd())) return false;
    return temp.linkAsTarget();
}

// The file fromName inside the folder handle fromFolder copied over toName inside toFolder, with
// its bytes and mode (AT_FDCWD for either: the current folder).
bool copyReplacingAt(int fromFolder, const std::string& fromName, int toFolder, const std::string& toName) {
    const int in = ::openat(fromFolder, fromName.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    struct stat inSt;
    const bool ok = ::fstat(in, &inSt) == 0 && detail::copyOpenedOver(in, inSt, toFolder, toName);
    const int error = errno;
    ::close(in);
    errno = error;
    return ok;
}

} // namespace

namespace detail {

bool copyOpenedOver(int in, const struct stat& inSt, int toFolder, const std::string& toName) {
    // Truncated only once it is known not to be this very file under another name (a link).
    // Never a named pipe: with no reader the copy waited for ever.
    const int out = openRegularToWriteAt(toFolder, toName, O_WRONLY | O_CREAT, inSt.st_mode & 07777);
    if (out < 0) return false;
    struct stat outSt;
    if (::fstat(out, &outSt) != 0 || (inSt.st_dev == outSt.st_dev && inSt.st_ino == outSt.st_ino)) {
        ::close(out);
        return false;
    }
    bool ok = ::ftruncate(out, 0) == 0 && copyContent(in, out);
    if (::close(out) != 0) ok = false;
    if (!ok) ::unlinkat(toFolder, toName.c_str(), 0);
    return ok;
}

} // namespace detail

bool file::copy(const file& target, bool overwrite) const {
    if (target.empty() || !exists()) return false;
    if (target.fullName() == fullName()) return false;
    if (overwrite) return copyReplacingAt(AT_FDCWD, utf8(), AT_FDCWD, target.utf8());
    struct stat st;
    if (!statOf(*this, st)) return false;
    int in = ::open(utf8().c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    const bool ok = copyAsNew(in, st.st_mode & 07777, target);
    ::close(in);
    return ok;
}

bool file::rename(const file& target) {
    if (target.empty() || !exists()) return false;
    if (::rename(utf8().c_str(), target.utf8().c_str()) != 0) {
        // Across file systems: copy, then drop the source.
        if (errno != EXDEV || !copy(target, true)) return false;
        ::unlink(utf8().c_str());
    }
    mName = target.name();
    return true;
}

bool file::create() const {
    if (empty()) return false;
    int fd = ::open(utf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    return ::close(fd) == 0;
}

int64_t file::lastModificationTime() const {
    struct stat st;
    if (!statOf(*this, st)) return 0;
    return static_cast<int64_t>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
}

bool file::setLastModificationTime(int64_t ms) const {
    if (!exists()) return false;
    struct timespec times[2];
    times[0].tv_sec = 0;
    times[0].tv_nsec = UTIME_OMIT;
    int64_t sec = ms / 1000, rem = ms % 1000;
    if (rem < 0) { rem += 1000; --sec; }
    times[1].tv_sec = static_cast<time_t>(sec);
    times[1].tv_nsec = static_cast<long>(rem * 1000000);
    return ::utimensat(AT_FDCWD, utf8().c_str(), times, 0) == 0;
}

namespace {

// An open file's whole content. A read that comes back short once the size the
// file had when opened is reached is its end: that saves the call that would answer 0. Files
// that report no size (such as those under /proc) are read until a call answers 0.
bool readAll(int fd, size_t statedSize, std::vector<unsigned char>& out) {
    size_t have = 0;
    out.resize(statedSize + 1);
    for (;;) {
        const ssize_t n = ::read(fd, out.data() + have, out.size() - have);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        have += static_cast<size_t>(n);
        if (n == 0 || (have < out.size() && have == statedSize)) break;
        if (have == out.size()) out.resize(out.size() + std::max<size_t>(out.size() / 2, 65536));
    }
    out.resize(have);
    return true;
}

} // namespace

std::vector<unsigned char> file::readBytes() const {
    uint64_t size = 0;
    const int fd = empty() ? -1 : openRegularToRead(utf8(), size);
    if (fd < 0) {
        // A folder or a named pipe is no file to read.
        if (!empty() && (errno == EISDIR || errno == EINVAL)) throw fileNotFoundException(fullName());
        if (!exists()) throw fileNotFoundException(fullName());
        throw readFileException(fullName());
    }
    // A file that grows meanwhile is read to its end.
    std::vector<unsigned char> out;
    const bool ok = readAll(fd, static_cast<size_t>(size), out);
    ::close(fd);
    if (!ok) throw readFileException(fullName());
    return out;
}

void file::writeBytes(const void* data, size_t size) const {
    const int fd = empty() ? -1 : ::open(utf8().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0) throw writeFailure(*this, errno);
    int error = 0;
    if (!writeAllAndClose(fd, data, size, error)) throw writeFailure(*this, error);
}

directory directory::current() { return directory(currentFolderText()); }

directory directory::systemTempDir() {
    const char* t = std::getenv("TMPDIR");
    return directory(nameFromSystem(t && *t ? t : "/tmp"));
}

directory directory::userAppdataDir(const qx::string& name, bool) {
    const char* x = std::getenv("XDG_DATA_HOME");
    std::string base;
    if (x && x[0] == '/') {
        base = x;
    } else {
        const char* home = std::getenv("HOME");
        if (!home || home[0] != '/') {
            struct passwd* pw = ::getpwuid(::getuid());
            home = pw ? pw->pw_dir : nullptr;
        }
        if (!home || home[0] != '/') return directory();
        base = std::string(home) + "/.local/share";
    }
    return directory(nameFromSystem(base), name);
}

directory directory::generateRandomDirectory(const directory& parent) {
    std::string tmpl = parent.utf8() + "/qxXXXXXX";
    if (!::mkdtemp(tmpl.data())) return directory();
    return directory(nameFromSystem(tmpl));
}

bool directory::exists() const {
    struct stat st;
    return statOf(*this, st) && S_ISDIR(st.st_mode);
}

bool directory::rename(const directory& target) const {
    if (empty() || target.empty() || !exists() || target.fsEntry::exists()) return false;
    return ::rename(utf8().c_str(), target.utf8().c_str()) == 0;
}

bool directory::create(bool withParents) const {
    if (empty()) return false;
    // Below a folder held since it was checked, made from it, whatever its name leads to now.
    bool belowHeld = false;
    const bool made = makeBelowHeld(*this, belowHeld);
    if (belowHeld) return made;
    if (exists()) return true;
    std::string full = utf8();
    if (withParents) {
        // Each folder above from the top down, cut out of the one name in place: a copy of the
        // name or a call frame per level made a long name cost its length squared.
        for (size_t p = full.find('/', 1); p != std::string::npos; p = full.find('/', p + 1)) {
            full[p] = '\0';
            ::mkdir(full.c_str(), 0777);
            full[p] = '/';
        }
    }
    if (::mkdir(full.c_str(), 0777) == 0) return true;
    const int error = errno;  // kept for the caller's report: the look below may change it
    if (exists()) return true;
    errno = error;
    return false;
}

bool directory::makeCurrent() const { return !empty() && ::chdir(utf8().c_str()) == 0; }

namespace detail {

void failListing(const qx::string& folder, int error) {
    const exception cause = systemReason(error);
    throw readDirException(folder, &cause);
}

// Whether the open listing d of the folder named folder holds no entry.
bool listsNothing(DIR* d, const qx::string& folder) {
    for (;;) {
        errno = 0;
        const dirent* e = ::readdir(d);
        if (!e) {
            if (errno != 0) failListing(folder, errno);
            return true;
        }
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) return false;
    }
}

} // namespace detail

using detail::failListing;
using detail::listsNothing;

// A folder that cannot be listed is never taken for an empty one: a used calculation folder
// made unreadable was taken as fresh, and the run added to the old calculation in it.
bool directory::isEmpty() const {
    if (empty()) return true;
    const std::unique_ptr<DIR, int (*)(DIR*)> d(openListing(folderAt{AT_FDCWD, utf8()}), &::closedir);
    if (!d) {
        if (errno == ENOENT || errno == ENOTDIR) return true;
        failListing(fullName(), errno);
    }
    return listsNothing(d.get(), fullName());
}

bool directory::isEmptyAt(int fd) const {
    const std::unique_ptr<DIR, int (*)(DIR*)> d(openListing(folderAt{fd, std::string()}), &::closedir);
    if (!d) failListing(fullName(), errno);
    return listsNothing(d.get(), fullName());
}

bool directory::remove(bool recursive) const {
    if (!exists()) return false;
    // One lookup of the folder it lies in; the rest goes through that descriptor.
    const entryAt at = entryOf(file(mName));
    if (at.folder < 0) return false;
    struct stat self;
    bool removed = false;
    // A link to a folder is not the folder: never empty what it points to.
    if (::fstatat(at.folder, at.name.c_str(), &self, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(self.st_mode))
        removed = recursive ? removeEntryAt(at.folder, at.name) : ::unlinkat(at.folder, at.name.c_str(), AT_REMOVEDIR) == 0;
    const int error = errno;
    ::close(at.folder);
    errno = error;
    return removed;
}

namespace {

// The sub-folders or the regular files (links followed) in folder whose names match pattern,
// sorted by name; none when the folder cannot be read.
void listing(const folderAt& folder, const qx::string& pattern, int flags, bool folders,
             std::vector<qx::string>& namesOut) {
    DIR* dir = openListing(folder);
    if (dir) {
        while (dirent* e = ::readdir(dir)) {
            if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
            if (e->d_name[0] == '.' && !(flags & DI_HIDDEN)) continue;
            // Every name here takes "\" as a separator: "..\x" in this folder would be taken for
            // x beside it, and acted on there.
            if (std::strchr(e->d_name, '\\')) continue;
            const qx::string name = nameFromSystem(e->d_name);
            // The name first: a folder of many other files costs no stat for each of them.
            if (!pattern.empty() && !matchWildcard(pattern, name)) continue;
            struct stat st;
            if (::fstatat(::dirfd(dir), e->d_name, &st, 0) != 0) continue;
            if (folders ? !S_ISDIR(st.st_mode) : !S_ISREG(st.st_mode)) continue;
            namesOut.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(namesOut.begin(), namesOut.end());
}

void listing(const directory& d, const qx::string& pattern, int flags, bool folders,
             qx::string& folderOut, std::vector<qx::string>& namesOut) {
    folderOut = d.fullName();
    if (!d.empty()) listing(folderAt{AT_FDCWD, d.utf8()}, pattern, flags, folders, namesOut);
}

} // namespace

void copyFolderContent(const directory& source, const directory& target,
                       const std::function<bool(const qx::string& folderName)>& skipFolder) {
    // A missing source is copied empty. One that cannot be listed gave an empty copy that passed
    // for a whole one (a database folder's one-time backup, never made again): a read error.
    heldFolder heldFrom;
    heldFrom.fd = source.empty() ? -1 : ::open(source.utf8().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (heldFrom.fd < 0 && !source.empty() && errno != ENOENT && errno != ENOTDIR) failListing(source.fullName(), errno);
    if (!target.create(true)) throw writeFailure(file(target.fullName()), errno);
    const int to = ::open(target.utf8().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (to < 0) throw writeFailure(file(target.fullName()), errno);
    heldFolder heldTo;
    heldTo.fd = to;
    if (heldFrom.fd < 0) return;
    copyFolderContentAt(heldFrom.fd, source.fullName(), to, target.fullName(), skipFolder);
}

fileIterator directory::fileIt(const qx::string& pattern, int flags) const {
    fileIterator it;
    listing(*this, pattern, flags, false, it.mFolder, it.mNames);
    return it;
}

fileIterator directory::fileItAt(int fd, const qx::string& pattern, int flags) const {
    fileIterator it;
    it.mFolder = fullName();
    listing(folderAt{fd, std::string()}, pattern, flags, false, it.mNames);
    return it;
}

fileIterator directory::dirIt(const qx::string& pattern, int flags) const {
    fileIterator it;
    listing(*this, pattern, flags, true, it.mFolder, it.mNames);
    return it;
}

qx::string fileIterator::fullName() const {
    if (atEnd()) return qx::string();
    if (mFolder == u"/") return mFolder + mNames[mPos];
    return mFolder + u"/" + mNames[mPos];
}

namespace {

// seg against a piece of its length, "?" taking any unit.
bool sameUnits(std::u16string_view piece, std::u16string_view seg) {
    for (size_t i = 0; i < seg.size(); ++i)
        if (seg[i] != u'?' && seg[i] != piece[i]) return false;
    return true;
}

// Where seg first lies wholly in t[from, end), or npos.
size_t firstPlace(std::u16string_view t, std::u16string_view seg, size_t from, size_t end) {
    if (end - from < seg.size()) return std::u16string_view::npos;
    if (seg.find(u'?') == std::u16string_view::npos) {
        const size_t at = qx::search(t, seg, from);
        return at != std::u16string_view::npos && at + seg.size() <= end ? at : std::u16string_view::npos;
    }
    for (size_t at = from; at + seg.size() <= end; ++at)
        if (sameUnits(t.substr(at, seg.size()), seg)) return at;
    return std::u16string_view::npos;
}

} // namespace

// The pieces between the stars are placed in turn, each as early as it fits: the first at the
// start, the last at the end, the others where they first occur after the one before. A "*" in
// the text is a unit like any other, and no piece is compared at every place the text offers.
bool matchWildcard(std::u16string_view p, std::u16string_view t) {
    const size_t first = p.find(u'*');
    if (first == std::u16string_view::npos) return p.size() == t.size() && sameUnits(t, p);
    const size_t last = p.rfind(u'*');
    const std::u16string_view head = p.substr(0, first), tail = p.substr(last + 1);
    if (t.size() < head.size() + tail.size()) return false;
    if (!sameUnits(t.substr(0, head.size()), head) || !sameUnits(t.substr(t.size() - tail.size()), tail)) return false;
    size_t from = head.size();
    const size_t end = t.size() - tail.size();
    for (size_t s = first + 1; s < last;) {
        const size_t e = p.find(u'*', s);
        const size_t at = firstPlace(t, p.substr(s, e - s), from, end);
        if (at == std::u16string_view::npos) return false;
        from = at + (e - s);
        s = e + 1;
    }
    return true;
}

namespace {

struct moduleSearch {
    std::string wanted;
    std::string found;
};

bool moduleNameMatches(const std::string& base, const std::string& wanted) {
    // Plug-ins carry no "lib" in front.
    if (base == wanted || base == wanted + ".so") return true;
    std::string w = wanted;
    if (w.rfind("lib", 0) != 0) w = "lib" + w;
    if (base == w || base == w + ".so") return true;
    // Versioned names such as libz.so.1
    return base.rfind(w + ".so.", 0) == 0;
}

int findModule(dl_phdr_info* info, size_t, void* data) {
    auto* s = static_cast<moduleSearch*>(data);
    if (!info->dlpi_name || !*info->dlpi_name) return 0;
    std::string path = info->dlpi_name;
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    if (!moduleNameMatches(base, s->wanted)) return 0;
    s->found = path;
    return 1;
}

} // namespace

bool getModulePath(const qx::string& moduleName, qx::directory& folder) {
    std::string path;
    if (moduleName.empty()) {
        std::string buf(PATH_MAX, '\0');
        ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
        if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return false;
        buf.resize(static_cast<size_t>(n));
        path = buf;
    } else {
        moduleSearch s{moduleName.toUtf8(), {}};
        if (!::dl_iterate_phdr(&findModule, &s)) return false;
        path = s.found;
    }
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    folder = directory(nameFromSystem(path.substr(0, slash ? slash : 1)));
    return true;
}

} // namespace qx
