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
#include "qx/exception.h"
#include "qx/file.h"
#include "failureReport.h"
#include "namedFile.h"
#include "qx/systemName.h"

namespace calvora {

namespace detail {

// A name split as the system takes it: the folder part (".", or "/" at the root) and the last
// part, nothing folded ("a/../b" is "b" in "a/..", which is there only when "a" is).
inline std::pair<std::string, std::string> splitName(const std::string& name) {
    const size_t slash = name.rfind('/');
    if (slash == std::string::npos) return {".", name};
    return {slash == 0 ? "/" : name.substr(0, slash), name.substr(slash + 1)};
}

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

} // namespace detail

// The one comparison of what a run writes, renames or removes with what it reads: wrong usage
// (64) when a file written as `written` is one of the inputs, by what the system knows of both (a
// link, a second hard link, a name through ".." or a mount leads to the same file); `shown`
// names it in the refusal.
inline void refuseInputWrittenOver(const std::string& written, const char* option, const std::string& shown,
                                   std::span<const std::string> inputs) {
    const std::optional<detail::fileIdentity> out = detail::identityOf(written);
    if (!out) return;
    for (const std::string& in : inputs)
        if (!in.empty() && detail::identityOf(in) == out)
            throw CLI::ValidationError(option, shownName(shown) + ": also an input of this run");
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

// Why the entry cannot be an output file at all, or empty.
inline std::string unusableEntry(const std::string& name, const std::filesystem::path& entry) {
    if (namesAFolder(name)) return "a folder, not a file";
    if (processStream(entry)) return "not a regular file";
    if (danglingLink(entry)) return "a link to nothing";
    struct stat st;
    if (::stat(entry.c_str(), &st) != 0) return {};
    if (S_ISDIR(st.st_mode)) return "a folder, not a file";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return {};
}

// Why the system refuses the entry (a name longer than it takes), or the folder a write lands
// in refuses it; 0 when neither does.
inline int writeRefusal(const std::filesystem::path& entry) {
    struct stat st;
    if (::lstat(entry.c_str(), &st) != 0 && errno != ENOENT) return errno;
    const std::filesystem::path folder = entry.parent_path();
    if (::stat(folder.c_str(), &st) != 0) return errno;
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return ::access(folder.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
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
// work. Throws CLI::ValidationError for wrong usage and qx::writeFileException for a name or a
// folder that the system refuses.
inline void checkOutputs(std::initializer_list<outputPath> outputs, std::initializer_list<std::string> inputs = {}) {
    for (auto out = outputs.begin(); out != outputs.end(); ++out) {
        if (out->path.empty()) continue;
        const std::filesystem::path entry = detail::writtenEntry(out->path);
        if (const std::string why = detail::unusableEntry(out->path, entry); !why.empty())
            throw CLI::ValidationError(out->option, shownName(out->path) + ": " + why);
        refuseInputWrittenOver(out->path, out->option, out->path, {inputs.begin(), inputs.size()});
        for (auto other = outputs.begin(); other != out; ++other)
            if (!other->path.empty() && detail::sameEntry(other->path, out->path))
                throw CLI::ValidationError(std::string(other->option) + " and " + out->option +
                                           " name the same file: " + shownName(out->path));
        if (const int err = detail::writeRefusal(entry)) detail::refuseWrite(out->path, err);
    }
}

} // namespace calvora
