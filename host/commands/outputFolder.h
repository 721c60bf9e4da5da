// Results written into a folder after a long computation: the folder is checked first, so that
// a name that cannot be written fails before the work instead of after it.
#pragma once
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <stdexcept>
#include <system_error>
#include "inputFile.h"
#include "outputFiles.h"

namespace calvora {

namespace detail {

// Why the folder cannot be written in, or 0: the nearest part of its name that is there must
// be a folder open to writing (the rest is made when the results are written).
inline int folderFault(const std::string& dir) {
    std::error_code ec;
    std::filesystem::path at = std::filesystem::absolute(dir, ec);
    struct stat st;
    while (::stat(at.c_str(), &st) != 0) {
        if (errno != ENOENT || !at.has_relative_path()) return errno;
        at = at.parent_path();
    }
    if (!S_ISDIR(st.st_mode)) return ENOTDIR;
    return ::access(at.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

inline CLI::ValidationError notAFolder(const char* option, const std::string& dir) {
    return CLI::ValidationError(option, "not a folder: " + dir + ": " + std::strerror(ENOTDIR));
}

} // namespace detail

// A name through a file or a link to nothing is wrong usage (64); a folder that refuses writing
// is a write fault (2).
inline void writableFolder(const std::string& dir, const char* option) {
    if (detail::danglingLink(dir)) throw CLI::ValidationError(option, dir + ": a link to nothing");
    const int err = detail::folderFault(dir);
    if (err == 0) return;
    const std::string why = dir + ": " + std::strerror(err);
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

} // namespace calvora
