/*
 * Collects written bytes in a buffer and sends them either to a temporary file that later takes
 * the target's place, or straight behind the target's old end. Data goes from write() through
 * flush() to the descriptor, and commit() makes it final. A negative mFd means that nothing more
 * can be written, while a non-negative mOldSize marks append mode and tells drop() how far to cut
 * back. An object destroyed before commit() undoes its own work.
 */
#include "fileIo.h"
#include "qx/heldWrites.h"
#include "qx/replaceFile.h"
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qxGeo::detail {

namespace {

// Best effort: the content before the cut is untouched whether it works or not.
bool cutTo(int fd, long long size) { return ::ftruncate(fd, static_cast<off_t>(size)) == 0; }

// In target's folder as it is held since its check, never through a link of its name.
int openHeld(const qx::file& target) { return qx::openInHeldFolder(target, O_WRONLY, 0); }

bool cutTo(const qx::file& target, long long size) {
    const int fd = openHeld(target);
    if (fd < 0) return false;
    const bool ok = cutTo(fd, size);
    ::close(fd);
    return ok;
}

} // namespace

replacingFile::replacingFile(const qx::file& target, bool appendInPlace) : mTarget(target) {
    mBuf.reserve(1 << 20);
    if (appendInPlace) {
        mFd = openHeld(target);
        const off_t end = mFd < 0 ? -1 : ::lseek(mFd, 0, SEEK_END);
        if (end < 0) {
            // Kept before close(), which may overwrite errno.
            const int error = errno;
            if (mFd >= 0) ::close(mFd);
            mFd = -1;
            throw qx::writeFailure(mTarget, error);
        }
        mOldSize = end;
        return;
    }
    // The kernel applies the umask as for any new file.
    mTemp = std::make_unique<qx::temporaryFile>(target, 0666);
    mFd = mTemp->fd();
    if (mFd < 0) {
        const int error = mTemp->error();
        mTemp.reset();
        throw qx::writeFailure(mTarget, error);
    }
}

replacingFile::~replacingFile() { drop(); }

void replacingFile::drop() noexcept {
    // Only the descriptor opened for appending is closed here; the temporary file's is left to
    // mTemp.
    if (mFd >= 0 && mOldSize >= 0) {
        cutTo(mFd, mOldSize);
        ::close(mFd);
    }
    mFd = -1;
    mTemp.reset();
}

void replacingFile::fail(int error) {
    drop();
    throw qx::writeFailure(mTarget, error);
}

void replacingFile::flush() {
    size_t done = 0;
    while (done < mBuf.size()) {
        const ssize_t n = ::write(mFd, mBuf.data() + done, mBuf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure too, or the loop might never end.
        if (n <= 0) fail(n < 0 ? errno : 0);
        done += static_cast<size_t>(n);
    }
    mBuf.clear();
}

void replacingFile::write(const void* data, size_t size) {
    if (mFd < 0) fail(0);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        // Never zero: a full buffer is flushed at once and clear() keeps the capacity, so insert()
        // has no need to reallocate.
        const size_t room = mBuf.capacity() - mBuf.size();
        const size_t n = size < room ? size : room;
        mBuf.insert(mBuf.end(), p, p + n);
        p += n;
        size -= n;
        if (mBuf.size() == mBuf.capacity()) flush();
    }
}

void replacingFile::commit() {
    if (mFd < 0) fail(0);
    flush();
    if (mOldSize >= 0) {
        // mFd is cleared before close(), so that drop() cannot close the same descriptor twice.
        const int fd = mFd;
        mFd = -1;
        if (::close(fd) != 0) {
            const int error = errno;
            // Written bytes may be lost: back to the old file.
            cutTo(mTarget, mOldSize);
            throw qx::writeFailure(mTarget, error);
        }
        return;
    }
    mFd = -1;
    if (!mTemp->replaceTarget()) fail(mTemp->error());
    mTemp.reset();
}

} // namespace qxGeo::detail
