// Results written into a folder after a long computation: the folder is checked first, so that
// a name that cannot be written fails before the work instead of after it.
#pragma once
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>
#include "inputFile.h"
#include "namedFile.h"
#include "outputFiles.h"
#include "qx/heldFolder.h"

namespace calvora {

namespace detail {

// Why the folder cannot be written in, or 0: the nearest part of its name that is there must
// be a folder open to writing (the rest is made when the results are written). A ".." among the
// parts still to be made leads out of a folder that is not there: the system finds nothing
// ("new/../res" is no "res"). A part to be made that is longer than the system takes is refused
// now: the system answers "not there" for the part before it, and making it failed only after
// the work. The name is taken as given, as the system takes it: made absolute, a relative name
// in a folder of a long name became one longer than the system takes. The nearest part that is
// there is held open (see heldEntry): the rest is made from it, whatever its name leads to later.
inline int folderFault(const std::string& dir) {
    std::filesystem::path at = dir;
    size_t longest = 0;  // of the parts still to be made
    struct stat st;
    while (::stat(at.empty() ? "." : at.c_str(), &st) != 0) {
        const int err = errno;
        if (err != ENOENT || at.empty() || !at.has_relative_path() || at.filename() == "..") return err;
        longest = std::max(longest, at.filename().native().size());
        at = at.parent_path();
    }
    const std::string there = at.empty() ? "." : at.native();
    const int fd = ::open(there.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return errno;
    const long most = ::fpathconf(fd, _PC_NAME_MAX);
    int fault = most > 0 && longest > static_cast<size_t>(most) ? ENAMETOOLONG : 0;
    if (!fault && ::faccessat(fd, ".", W_OK | X_OK, 0) != 0) fault = errno;
    if (fault) ::close(fd);
    else qx::holdFolder(qx::directory(qx::fsEntryName::fromSystem(there)), fd);
    return fault;
}

inline CLI::ValidationError notAFolder(const char* option, const std::string& dir) {
    return CLI::ValidationError(option, "not a folder: " + shownName(dir) + ": " + std::strerror(ENOTDIR));
}

} // namespace detail

// A name through a file or a link to nothing is wrong usage (64); a folder that refuses writing
// is a write fault (2).
inline void writableFolder(const std::string& dir, const char* option) {
    if (detail::danglingLink(dir)) throw CLI::ValidationError(option, shownName(dir) + ": a link to nothing");
    const int err = detail::folderFault(dir);
    if (err == 0) return;
    const std::string why = shownName(dir) + ": " + std::strerror(err);
    if (err == ENOTDIR) throw detail::notAFolder(option, dir);
    throw std::runtime_error("cannot write into " + why);
}

// A folder the command only reads is an input: one that is not there is missing (2) and is not
// made; a name through a file is wrong usage (64), as for a results folder.
inline void existingFolder(const std::string& dir, const char* option) {
    if (dir.empty()) return;
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode)) throw detail::notAFolder(option, dir);
        return;
    }
    const int err = errno;
    if (err == ENOTDIR) throw detail::notAFolder(option, dir);
    const qx::string name = detail::pathText(dir);
    if (err == ENOENT) throw qx::dirNotFoundException(name);
    const qx::exception reason = qx::systemReason(err);
    throw qx::readDirException(name, &reason);
}

// On the command line, a folder the command only reads that must be there: a mistyped one is
// wrong usage (64), refused while parsing; a name the system refuses (too long, closed) with its
// reason.
inline CLI::Validator inputFolder() {
    return CLI::Validator(
        [](std::string& dir) -> std::string {
            struct stat st;
            if (::stat(dir.c_str(), &st) != 0) {
                const int err = errno;
                if (err != ENOENT) return shownName(dir) + ": " + std::strerror(err);
                return "Directory does not exist: " + shownName(dir);
            }
            if (!S_ISDIR(st.st_mode)) return "Directory is actually a file: " + shownName(dir);
            return {};
        },
        "");
}

namespace detail {

// Whether name (a path below the results folder, "/" between its parts) is one the command
// writes by pattern: "#" takes a number, a "*" at the end anything below.
inline bool writtenAs(std::string_view name, std::string_view pattern) {
    size_t n = 0;
    for (size_t p = 0; p < pattern.size(); ++p) {
        if (pattern[p] == '*') return n < name.size();
        if (pattern[p] == '#') {
            const size_t from = n;
            while (n < name.size() && name[n] >= '0' && name[n] <= '9') ++n;
            if (n == from) return false;
        } else if (n >= name.size() || name[n++] != pattern[p]) {
            return false;
        }
    }
    return n == name.size();
}

} // namespace detail

namespace detail {

// Whether the folder rel below the results folder ("/" between its parts) may hold a name the
// command writes (names as writtenAs takes them).
inline bool mayHoldWritten(const std::string& rel, std::span<const std::string_view> names) {
    const std::string folder = rel + "/";
    for (const std::string_view name : names) {
        const std::string_view fixed = name.substr(0, name.find_first_of("#*"));
        if (fixed.starts_with(folder) || (name.ends_with('*') && folder.starts_with(fixed))) return true;
    }
    return false;
}

inline bool writtenAsAny(const std::string& name, std::span<const std::string_view> names) {
    for (const std::string_view pattern : names)
        if (writtenAs(name, pattern)) return true;
    return false;
}

// The results folder as it is now, walked from the folder held at its check for the entries the
// command would write over (links followed; each folder once, so the walk ends and is linear in
// what is there): one that is an input of the run is wrong usage (64), named as the file in the
// folder. A name that is not there yet cannot be an input, which is there. Through the held
// folder, an entry whose full name is longer than the system takes is asked too. A link where
// the command makes or writes a folder is wrong usage too.
inline void refuseInputsWrittenOverIn(const std::string& dir, const char* option,
                                      std::span<const std::string_view> names, std::span<const std::string> inputs) {
    struct folder {
        int fd;
        std::string rel;  // below dir
    };
    std::vector<folder> folders;  // still to list: a list, not a recursion
    if (const int top = qx::heldFolderCopy(outputFolder(dir)); top >= 0) folders.push_back({top, ""});
    std::set<std::pair<dev_t, ino_t>> seen;
    while (!folders.empty()) {
        const folder f = std::move(folders.back());
        folders.pop_back();
        struct stat st;
        const int listing = ::fstat(f.fd, &st) == 0 && seen.insert({st.st_dev, st.st_ino}).second
                                ? ::openat(f.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                                : -1;
        const std::unique_ptr<DIR, int (*)(DIR*)> d(listing < 0 ? nullptr : ::fdopendir(listing), &::closedir);
        if (!d && listing >= 0) ::close(listing);
        while (const dirent* e = d ? ::readdir(d.get()) : nullptr) {
            const std::string name = e->d_name;
            if (name == "." || name == "..") continue;
            const std::string below = f.rel.empty() ? name : f.rel + "/" + name;
            if (writtenAsAny(below, names)) {
                std::optional<fileIdentity> id;
                if (::fstatat(f.fd, name.c_str(), &st, 0) == 0) id = fileIdentity{st.st_dev, st.st_ino, {}};
                refuseInputWrittenOver(id, option, (std::filesystem::path(dir) / below).string(), inputs);
            }
            if (!mayHoldWritten(below, names)) continue;
            // The command makes and writes its folders here without following links (see
            // heldFolder.h): a link where it would write would only fail it.
            if (::fstatat(f.fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
                ::close(f.fd);
                for (const folder& left : folders) ::close(left.fd);
                throw CLI::ValidationError(option, shownName((std::filesystem::path(dir) / below).string()) +
                                                       ": a link, which is not followed below a results folder");
            }
            if (const int sub = ::openat(f.fd, name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC); sub >= 0)
                folders.push_back({sub, below});
        }
        ::close(f.fd);
    }
}

} // namespace detail

// A results folder and the names the command writes into it (patterns as writtenAs takes them),
// checked before the work as every output is: the folder with writableFolder; a name of its own
// there that cannot be a file, and every input of the run that the command would write over,
// wrong usage (64), named as the file in the folder.
inline void checkFolderOutputs(const std::string& dir, const char* option, std::span<const std::string_view> names,
                               std::initializer_list<std::string> inputs) {
    writableFolder(dir, option);
    for (const std::string_view name : names) {
        if (name.find_first_of("#*") != std::string_view::npos) continue;
        const std::string path = (std::filesystem::path(dir) / name).string();
        const detail::heldEntry entry(path);
        if (const std::string why = detail::unusableEntry(path, entry); !why.empty())
            throw CLI::ValidationError(option, shownName(path) + ": " + why);
        // Asked directly as well: a folder that cannot be listed is not walked.
        refuseInputWrittenOver(entry.identity(), option, path, {inputs.begin(), inputs.size()});
    }
    detail::refuseInputsWrittenOverIn(dir, option, names, {inputs.begin(), inputs.size()});
}

} // namespace calvora
