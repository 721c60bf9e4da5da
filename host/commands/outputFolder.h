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

} // namespace detail

// A name through a file or a link to nothing is wrong usage (64); a folder that refuses writing
// is a write fault (2).
inline void writableFolder(const std::string& dir, const char* option) {
    if (detail::danglingLink(dir)) throw CLI::ValidationError(option, dir + ": a link to nothing");
    const int err = detail::folderFault(dir);
    if (err == 0) return;
    const std::string why = dir + ": " + std::strerror(err);
    if (err == ENOTDIR) throw CLI::ValidationError(option, "not a folder: " + why);
    throw std::runtime_error("cannot write into " + why);
}

} // namespace calvora
