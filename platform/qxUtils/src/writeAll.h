// Sequential writes on an open descriptor, for the library's own file writers.
#pragma once
#include <cerrno>
#include <cstddef>
#include <unistd.h>

namespace qx {

// All size bytes at the descriptor's position, resuming after interruptions and short writes;
// false when a call fails.
inline bool writeAll(int fd, const void* data, size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// writeAll, then the descriptor closed (a full disk may show only at the close); false when
// either failed, with error the number of the first call that failed (0 where it set none).
inline bool writeAllAndClose(int fd, const void* data, size_t size, int& error) {
    errno = 0;
    bool ok = writeAll(fd, data, size);
    error = errno;
    if (::close(fd) != 0) {
        if (ok) error = errno;
        ok = false;
    }
    return ok;
}

} // namespace qx
