#include "qx/bulkIo.h"
#include <sys/mman.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

namespace qx {

namespace {
// One transfer step stays well below what a single call may move.
constexpr size_t kStep = size_t(1) << 30;

template <class Transfer, class Byte>
bool transferAll(Transfer&& transfer, uint64_t offset, Byte* p, size_t n) {
    while (n > 0) {
        const ssize_t done = transfer(p, std::min(n, kStep), static_cast<off_t>(offset));
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) return false;
        p += done;
        offset += static_cast<uint64_t>(done);
        n -= static_cast<size_t>(done);
    }
    return true;
}
} // namespace

bool readAtFully(int fd, uint64_t offset, void* dst, size_t n) {
    return transferAll([fd](unsigned char* p, size_t k, off_t at) { return ::pread(fd, p, k, at); }, offset,
                       static_cast<unsigned char*>(dst), n);
}

bool writeAtFully(int fd, uint64_t offset, const void* src, size_t n) {
    return transferAll([fd](const unsigned char* p, size_t k, off_t at) { return ::pwrite(fd, p, k, at); }, offset,
                       static_cast<const unsigned char*>(src), n);
}

void adviseHugePages(const void* p, size_t bytes) {
    constexpr uintptr_t kHuge = uintptr_t(2) << 20;
    if (!p || bytes < 2 * kHuge) return;
    const uintptr_t first = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(p) + bytes) & ~(kHuge - 1);
    // Only advice: where the kernel has no huge pages the range keeps ordinary ones.
    if (end > first) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
}

} // namespace qx
