// A library that could not read a file it found by itself (a script module, a case file beside an
// import) names the file, "Error reading file NAME", but its chain may end there. The host then
// asks the system why, beside the chain, so the line ends as every input's does:
// "...: Permission denied".
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <string>
#include "qx/exception.h"
#include "qx/file.h"

namespace calvora {

namespace detail {

// Why the file cannot be opened for reading now, or 0. Never waits: a named pipe opens at once.
inline int readFault(const std::string& path) {
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) return errno;
    if (S_ISDIR(st.st_mode)) return EISDIR;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    ::close(fd);
    return 0;
}

} // namespace detail

// The system's reason when the chain ends in a read failure of a file that the system refuses
// to open now; else empty. The file is asked for as the file layer names it to the system, so
// it is the file the library tried. One that is not there now is left unexplained: a missing
// file has a message of its own.
inline std::string unreadableReason(const qx::exception& e) {
    const qx::exception* last = &e;
    while (last->cause()) last = last->cause();
    if (!dynamic_cast<const qx::readFileException*>(last)) return {};
    const qx::string* name = last->message().params().find(u"File");
    if (!name || name->empty()) return {};
    const int err = detail::readFault(qx::file(*name).utf8());
    if (err == 0 || err == ENOENT) return {};
    return qx::systemReason(err).text().toUtf8();
}

} // namespace calvora
