#include "byteSource.h"
#include "qx/bulkIo.h"
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace qxGeo::detail {

bool memorySource::readAt(uint64_t offset, void* dst, size_t n) const {
    if (offset > mSize || n > mSize - offset) return false;
    if (n) std::memcpy(dst, mData + offset, n);
    return true;
}

fileSource::fileSource(const qx::file& f) {
    mFd = qx::openRegularToRead(f.utf8(), mSize);
    if (mFd < 0) {
        // A folder is no file; a named pipe or a device is one that cannot be read.
        if (errno == ENOENT || errno == ENOTDIR || errno == EISDIR) throw qx::fileNotFoundException(f.fullName());
        throw qx::readFileException(f.fullName());
    }
}

fileSource::~fileSource() {
    if (mFd >= 0) ::close(mFd);
}

// A file that shrinks under the reader, or fails to read, ends early.
bool fileSource::readAt(uint64_t offset, void* dst, size_t n) const {
    return qx::readAtFully(mFd, offset, dst, n);
}

} // namespace qxGeo::detail
