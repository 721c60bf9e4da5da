// Every input the host takes, named on the command line or inside an input file (a scene's
// meshes, a run file's meshes), answers a mistake the same way:
//   missing                      exit 2, "File NAME not found!"
//   there but closed to reading  exit 2, the system's reason
//   not a regular file           exit 64 (opening a pipe that has no writer waits for ever)
// Wrong content stays with the reader of the file (exit 4, FILE:LINE: reason).
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <CLI/CLI.hpp>
#include <cerrno>
#include <fstream>
#include <string>
#include "namedFile.h"
#include "qx/exception.h"
#include "qx/string.h"
#include "qx/systemName.h"
#include "shownName.h"

namespace calvora {

namespace detail {

inline std::string notRegular(const std::string& path) { return shownName(path) + ": not a regular file"; }

// The name as the system holds it; the failure line shows a replacement for each stray byte.
inline qx::string pathText(const std::string& path) { return qx::nameFromSystem(path); }

[[noreturn]] inline void failedRead(const std::string& path, int error) {
    const qx::exception reason = qx::systemReason(error);
    throw qx::readFileException(pathText(path), &reason);
}

} // namespace detail

// On the command line: a name that is there must be a regular file, refused while parsing. A
// missing or closed file is left to requireInput, once every word has been read.
inline CLI::Validator inputFile() {
    return CLI::Validator(
        [](std::string& path) -> std::string {
            struct stat st;
            if (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return detail::notRegular(path);
            return {};
        },
        "");
}

// Throws the answer for an input that cannot be read; an empty name is no input. The system is
// asked with the name as given, never folded as text: "missing/../x.stl" is not "x.stl", and a
// name it refuses (too long, a file taken for a folder) is refused with its reason. Where it
// finds the file, the readers' name (namedFile) leads to the same one.
inline void requireInput(const std::string& path) {
    if (path.empty()) return;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
        if (errno == ENOENT) throw qx::fileNotFoundException(detail::pathText(path));
        detail::failedRead(path, errno);
    }
    if (!S_ISREG(st.st_mode)) throw CLI::ValidationError(detail::notRegular(path));
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) detail::failedRead(path, errno);
    ::close(fd);
}

// requireInput, and the input's folder held from then on (folderHeldFor): a reader that opens it
// through the file layer (qx::openToRead, qx::openInput) reads it in the folder that was checked, whatever a
// link in its name points to later and however long its full name is.
inline void requireHeldInput(const std::string& path) {
    requireInput(path);
    if (path.empty()) return;
    if (const int held = folderHeldFor(path); held >= 0) ::close(held);
}

// The input opened for reading, binary; it throws as requireInput does.
inline std::ifstream openInput(const std::string& path) {
    requireInput(path);
    std::ifstream in(namedFile(path).utf8(), std::ios::binary);
    if (!in) detail::failedRead(path, errno ? errno : EIO);
    return in;
}

} // namespace calvora
