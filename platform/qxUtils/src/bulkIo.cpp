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

namespace {
constexpr uintptr_t kHuge = uintptr_t(2) << 20, kPage = 4096;

struct hugeBlocks {
    uintptr_t first = 0, end = 0; // whole blocks inside the range; empty when first == end
};

hugeBlocks advise(uintptr_t at, size_t bytes) {
    if (bytes < 2 * kHuge) return {};
    const hugeBlocks b{(at + kHuge - 1) & ~(kHuge - 1), (at + bytes) & ~(kHuge - 1)};
    // Only advice: where the kernel has no huge pages the range keeps ordinary ones.
    if (b.end > b.first) ::madvise(reinterpret_cast<void*>(b.first), b.end - b.first, MADV_HUGEPAGE);
    return b;
}

// The pages of [from, to) present at once, when they look fresh: a page inside the range (never
// its first or last, which the allocator's own records may share) is not there yet. A fault costs
// several microseconds on virtual machines, one call for hundreds of pages little more than one.
void populateIfFresh(uintptr_t from, uintptr_t to) {
    from &= ~(kPage - 1);
    to = (to + kPage - 1) & ~(kPage - 1);
    if (to <= from || to - from < 3 * kPage) return;
    unsigned char present = 1;
    const uintptr_t probe = from + (to - from) / kPage / 2 * kPage;
    if (::mincore(reinterpret_cast<void*>(probe), kPage, &present) != 0 || (present & 1)) return;
    // Kernels before 5.14 refuse it (EINVAL): the pages then fault one by one as before.
    ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}
} // namespace

void adviseHugePages(const void* p, size_t bytes) {
    if (p) advise(reinterpret_cast<uintptr_t>(p), bytes);
}

void prepareToFill(void* p, size_t bytes) {
    if (!p || bytes == 0) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p), end = at + bytes;
    const hugeBlocks b = advise(at, bytes);
    if (b.end <= b.first) return populateIfFresh(at, end);
    populateIfFresh(at, b.first);
    populateIfFresh(b.end, end);
}

} // namespace qx
