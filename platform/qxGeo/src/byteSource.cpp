#include "byteSource.h"
#include "qx/bulkIo.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qxGeo::detail {

bool memorySource::readAt(uint64_t offset, void* dst, size_t n) const {
    if (offset > mSize || n > mSize - offset) return false;
    if (n) std::memcpy(dst, mData + offset, n);
    return true;
}

fileSource::fileSource(const qx::file& f) {
    // Opened without waiting: a named pipe would block the open until a writer came.
    mFd = ::open(f.utf8().c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (mFd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) throw qx::fileNotFoundException(f.fullName());
        throw qx::readFileException(f.fullName());
    }
    struct stat st;
    const bool statted = ::fstat(mFd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        ::close(mFd);
        mFd = -1;
        if (statted && S_ISDIR(st.st_mode)) throw qx::fileNotFoundException(f.fullName()); // a folder is no file
        throw qx::readFileException(f.fullName());
    }
    mSize = static_cast<uint64_t>(st.st_size);
}

fileSource::~fileSource() {
    if (mFd >= 0) ::close(mFd);
}

// A file that shrinks under the reader, or fails to read, ends early.
bool fileSource::readAt(uint64_t offset, void* dst, size_t n) const {
    return qx::readAtFully(mFd, offset, dst, n);
}

} // namespace qxGeo::detail
