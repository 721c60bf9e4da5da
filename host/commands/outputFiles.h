// Every output of a command is checked before the work, so that a name that cannot be written
// fails at once instead of after a long computation, and the same mistake gets the same answer
// in every command:
//   a folder, a link to nothing, a device or a named pipe, a stream of the process (/dev/stdout),
//   an input of the same run, two outputs naming one file
//                                              wrong usage (64), naming the option and the path
//   a folder that is not there, no folder, or closed to the user, a name the system does not take
//                                              "Error writing file PATH: reason" (2)
// A write replaces only a regular file (the new content goes to a file beside it first), so a
// device or a pipe under the name would fail the write only after the work.
#pragma once
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/heldFolder.h"
#include "failureReport.h"
#include "namedFile.h"
#include "qx/systemName.h"

namespace calvora {

namespace detail {

// The folder entry a write replaces: its folder as the system finds it (links and ".." followed
// where they lead), and the last part as it stands, since each write replaces the entry itself,
// not what a link there points to. A name the system refuses, or whose folder it cannot find,
// stays as given, so that asking the system about it gets the system's answer (realpath walks a
// name part by part and takes one longer than the system does).
inline std::filesystem::path writtenEntry(const std::string& name) {
    const auto [folder, last] = splitName(name);
    struct stat st;
    if ((::lstat(name.c_str(), &st) != 0 && errno != ENOENT) || ::stat(folder.c_str(), &st) != 0) return name;
    char* real = ::realpath(folder.c_str(), nullptr);
    if (!real) return name;
    std::filesystem::path entry = std::filesystem::path(real) / last;
    std::free(real);
    return entry;
}

// A file as the system knows it: its device and inode, links followed, when it is there; else
// the folder it would be made in (device and inode) and its last name. None when the system
// cannot tell.
struct fileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    std::string name;  // empty for a file that is there
    bool operator==(const fileIdentity&) const = default;
};

inline std::optional<fileIdentity> entryIdentity(const std::string& name) {
    const auto [folder, last] = splitName(name);
    struct stat st;
    if (::stat(folder.c_str(), &st) != 0) return std::nullopt;
    return fileIdentity{st.st_dev, st.st_ino, last};
}

inline std::optional<fileIdentity> identityOf(const std::string& name) {
    struct stat st;
    if (::stat(name.c_str(), &st) == 0) return fileIdentity{st.st_dev, st.st_ino, {}};
    if (errno != ENOENT) return std::nullopt;
    return entryIdentity(name);
}

// What the process runs: the executable and every object loaded into it. Written over, the
// next run (or this one) fails to start. Asked again only once more objects have been loaded: a
// results folder's walk compares each entry.
inline const std::vector<fileIdentity>& loadedObjects() {
    static std::vector<fileIdentity> all;
    static unsigned long long listed = 0;
    unsigned long long loads = 0;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* count) {
            *static_cast<unsigned long long*>(count) = info->dlpi_adds;
            return 1;
        },
        &loads);
    if (loads == listed && !all.empty()) return all;
    listed = loads;
    all.clear();
    struct stat st;
    for (const char* exe : {"/proc/self/exe", reinterpret_cast<const char*>(::getauxval(AT_EXECFN))})
        if (exe && ::stat(exe, &st) == 0) all.push_back({st.st_dev, st.st_ino, {}});
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* list) {
            struct stat object;
            if (info->dlpi_name && *info->dlpi_name && ::stat(info->dlpi_name, &object) == 0)
                static_cast<std::vector<fileIdentity>*>(list)->push_back({object.st_dev, object.st_ino, {}});
            return 0;
        },
        &all);
    return all;
}

inline bool anInput(const fileIdentity& out, std::span<const std::string> inputs) {
    for (const std::string& in : inputs)
        if (!in.empty() && identityOf(in) == out) return true;
    for (const fileIdentity& loaded : loadedObjects())
        if (loaded == out) return true;
    return false;
}

} // namespace detail

// The one comparison of what a run writes, renames or removes with what it reads: wrong usage
// (64) when a file written as `written` is one of the inputs or of the files the process runs
// (its executable, the libraries and plug-ins loaded so far), by what the system knows of both (a
// link, a second hard link, a name through ".." or a mount leads to the same file); `shown`
// names it in the refusal.
inline void refuseInputWrittenOver(const std::optional<detail::fileIdentity>& written, const char* option,
                                   const std::string& shown, std::span<const std::string> inputs) {
    if (written && detail::anInput(*written, inputs))
        throw CLI::ValidationError(option, shownName(shown) + ": also an input of this run");
}

inline void refuseInputWrittenOver(const std::string& written, const char* option, const std::string& shown,
                                   std::span<const std::string> inputs) {
    refuseInputWrittenOver(detail::identityOf(written), option, shown, inputs);
}

// A library the command loads later (a plug-in, a --lib), loaded now as the loader loads it, its
// symbols kept to itself, with every library it needs in turn: each of them is then among the
// files the process runs, which no output may replace. One that cannot be loaded is left to the
// loader to report; only a regular file is tried (opening a named pipe would hold the run).
inline const std::string& libraryInput(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        static_cast<void>(::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
    return path;
}

// One output and the option (or operand) that names it; an empty path is no output.
struct outputPath {
    std::string path;
    const char* option;
};

namespace detail {

inline bool danglingLink(const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0 &&
           errno == ENOENT;
}

// A name that says it is a folder ("out/", "out/.") names no file, whatever is there.
inline bool namesAFolder(const std::string& name) {
    const std::string last = name.substr(name.rfind('/') + 1);
    return last.empty() || last == "." || last == "..";
}

// Where the system takes the folder p, nothing folded as text: a folder it cannot find is none.
inline bool underProc(const std::filesystem::path& p) {
    char* real = ::realpath(p.c_str(), nullptr);
    if (!real) return false;
    const bool under = std::string_view(real).starts_with("/proc/");
    std::free(real);
    return under;
}

// An entry of a process's open files (/dev/stdout, /dev/fd/1, /proc/self/fd/1), or a link to
// one: a write would replace the system's link itself, whatever the stream is connected to.
inline bool processStream(const std::filesystem::path& entry) {
    if (underProc(entry.parent_path())) return true;
    std::error_code ec;
    if (!std::filesystem::is_symlink(entry, ec)) return false;
    const std::filesystem::path target = std::filesystem::read_symlink(entry, ec);
    return !ec && underProc((entry.parent_path() / target).parent_path());
}

// An output's folder, opened at its check as the system finds it then (links followed) and held
// for the run: the rest of the check and the write itself look at the entry through it, so what
// a link in the name points to later no longer matters, and the entry's name is only its last
// part. The first check of a folder holds it; a later one (of another output, or the same output
// against other inputs) looks through the one held.
class heldEntry {
public:
    explicit heldEntry(const std::string& name) : mLast(splitName(name).second), mFolder(folderHeldFor(name)) {
        if (mFolder < 0) mError = errno;
    }
    ~heldEntry() {
        if (mFolder >= 0) ::close(mFolder);
    }
    heldEntry(const heldEntry&) = delete;
    heldEntry& operator=(const heldEntry&) = delete;

    // The system's answer when the folder could not be opened, else 0.
    int error() const { return mFolder >= 0 ? 0 : (mError ? mError : EBADF); }
    bool stat(struct stat& st, bool followed) const {
        return mFolder >= 0 && ::fstatat(mFolder, mLast.c_str(), &st, followed ? 0 : AT_SYMLINK_NOFOLLOW) == 0;
    }
    // The entry itself: its folder and its last name.
    std::optional<fileIdentity> entry() const {
        struct stat st;
        if (mFolder < 0 || ::fstat(mFolder, &st) != 0) return std::nullopt;
        return fileIdentity{st.st_dev, st.st_ino, mLast};
    }
    // The file as identityOf tells it.
    std::optional<fileIdentity> identity() const {
        struct stat st;
        if (stat(st, true)) return fileIdentity{st.st_dev, st.st_ino, {}};
        if (errno != ENOENT) return std::nullopt;
        return entry();
    }
    // Why the folder refuses a new entry here, or 0.
    int refusal() const {
        if (const int err = error()) return err;
        struct stat st;
        if (!stat(st, false) && errno != ENOENT) return errno;
        return ::faccessat(mFolder, ".", W_OK | X_OK, 0) == 0 ? 0 : errno;
    }

private:
    std::string mLast;
    int mFolder = -1;
    int mError = 0;
};

// Why the entry cannot be an output file at all, or empty.
inline std::string unusableEntry(const std::string& name, const heldEntry& entry) {
    if (namesAFolder(name)) return "a folder, not a file";
    if (processStream(writtenEntry(name))) return "not a regular file";
    struct stat st;
    if (entry.stat(st, false) && S_ISLNK(st.st_mode) && !entry.stat(st, true) && errno == ENOENT)
        return "a link to nothing";
    if (!entry.stat(st, true)) return {};
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return {};
}

// Each write replaces the folder entry, not what a link there points to: a link beside its file,
// or a second hard link, is an entry of its own.
inline bool sameEntry(const std::string& a, const std::string& b) {
    const std::optional<fileIdentity> x = entryIdentity(a);
    return x && x == entryIdentity(b);
}

[[noreturn]] inline void refuseWrite(const std::string& name, int error) {
    const qx::exception reason = qx::systemReason(error);
    throw qx::writeFileException(qx::nameFromSystem(name), &reason);
}

} // namespace detail

// Checks every output of a run against what it will read and against each other, before the
// work, and holds each output's folder for the write. Throws CLI::ValidationError for wrong usage
// and qx::writeFileException for a name or a folder that the system refuses.
inline void checkOutputs(std::initializer_list<outputPath> outputs, std::initializer_list<std::string> inputs = {}) {
    std::vector<std::optional<detail::fileIdentity>> entries;  // of the outputs checked so far
    for (auto out = outputs.begin(); out != outputs.end(); ++out) {
        entries.emplace_back();
        if (out->path.empty()) continue;
        if (detail::namesAFolder(out->path))
            throw CLI::ValidationError(out->option, shownName(out->path) + ": a folder, not a file");
        const detail::heldEntry entry(out->path);
        if (const std::string why = detail::unusableEntry(out->path, entry); !why.empty())
            throw CLI::ValidationError(out->option, shownName(out->path) + ": " + why);
        refuseInputWrittenOver(entry.identity(), out->option, out->path, {inputs.begin(), inputs.size()});
        entries.back() = entry.entry();
        for (auto other = outputs.begin(); other != out; ++other)
            if (entries.back() && entries[other - outputs.begin()] == entries.back())
                throw CLI::ValidationError(std::string(other->option) + " and " + out->option +
                                           " name the same file: " + shownName(out->path));
        if (const int err = entry.refusal()) detail::refuseWrite(out->path, err);
    }
}

} // namespace calvora
