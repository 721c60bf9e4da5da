#include "fileIo.h"
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace qxGeo::detail {

replacingFile::replacingFile(const qx::file& target) : mTarget(target) {
    // A unique name by process and counter; the kernel applies the umask as for any new file.
    static std::atomic<unsigned> counter{0};
    for (int attempt = 0; attempt < 16 && mFd < 0; ++attempt) {
        mTemp = target.utf8() + ".tmp" + std::to_string(::getpid()) + "." + std::to_string(counter++);
        mFd = ::open(mTemp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (mFd < 0 && errno != EEXIST) break;
    }
    if (mFd < 0) {
        mTemp.clear();
        throw qx::writeFileException(mTarget.fullName());
    }
    mBuf.reserve(1 << 20);
}

replacingFile::~replacingFile() {
    if (mFd >= 0) ::close(mFd);
    if (!mTemp.empty()) ::unlink(mTemp.c_str());
}

void replacingFile::fail() {
    if (mFd >= 0) ::close(mFd);
    mFd = -1;
    if (!mTemp.empty()) ::unlink(mTemp.c_str());
    mTemp.clear();
    throw qx::writeFileException(mTarget.fullName());
}

void replacingFile::flush() {
    size_t done = 0;
    while (done < mBuf.size()) {
        const ssize_t n = ::write(mFd, mBuf.data() + done, mBuf.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail();
        done += static_cast<size_t>(n);
    }
    mBuf.clear();
}

void replacingFile::write(const void* data, size_t size) {
    if (mFd < 0) fail();
    const unsigned char* p = static_cast<const unsigned char*>(data);
    while (size > 0) {
        const size_t room = mBuf.capacity() - mBuf.size();
        const size_t n = size < room ? size : room;
        mBuf.insert(mBuf.end(), p, p + n);
        p += n;
        size -= n;
        if (mBuf.size() == mBuf.capacity()) flush();
    }
}

void replacingFile::commit() {
    if (mFd < 0) fail();
    flush();
    if (::close(mFd) != 0) {
        mFd = -1;
        fail();
    }
    mFd = -1;
    if (::rename(mTemp.c_str(), mTarget.utf8().c_str()) != 0) fail();
    mTemp.clear();
}

} // namespace qxGeo::detail
