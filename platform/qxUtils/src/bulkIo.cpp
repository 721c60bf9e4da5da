#include "qx/bulkIo.h"
#include "qx/heldFolder.h"
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>

#ifndef MADV_COLLAPSE
#define MADV_COLLAPSE 25 // Linux 6.1; older kernels refuse it
#endif

namespace qx {

int openRegularToRead(const std::string& path, uint64_t& size) {
    const int fd = openToRead(path, O_RDONLY | O_NONBLOCK);
    if (fd < 0) return -1;
    struct stat st;
    int why;
    if (::fstat(fd, &st) != 0) {
        why = errno;
    } else if (S_ISREG(st.st_mode)) {
        size = static_cast<uint64_t>(st.st_size);
        return fd;
    } else {
        why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    }
    ::close(fd);
    errno = why;
    return -1;
}

namespace {
int openToWrite(int folder, const std::string& name, int flags, unsigned mode, uint64_t& size) {
    const int fd = ::openat(folder, name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, static_cast<mode_t>(mode));
    if (fd < 0) return -1;
    struct stat st;
    int why;
    if (::fstat(fd, &st) != 0) {
        why = errno;
    } else if (!S_ISREG(st.st_mode)) {
        why = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
    } else if (::fcntl(fd, F_SETFL, flags & O_APPEND) != 0) {
        why = errno;
    } else {
        size = static_cast<uint64_t>(st.st_size);
        return fd;
    }
    ::close(fd);
    errno = why;
    return -1;
}
} // namespace

int openRegularToWrite(const std::string& path, int flags, unsigned mode) {
    return openRegularToWriteAt(AT_FDCWD, path, flags, mode);
}

int openRegularToWrite(const std::string& path, int flags, unsigned mode, uint64_t& size) {
    return openToWrite(AT_FDCWD, path, flags, mode, size);
}

int openRegularToWriteAt(int folder, const std::string& name, int flags, unsigned mode) {
    uint64_t size = 0;
    return openToWrite(folder, name, flags, mode, size);
}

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
// What an allocator keeps of a large block of its own beside it: a record in front, and the
// rounding to pages after it.
constexpr size_t kRecordRoom = 64;
// Tables from this size on always get a mapping of their own; smaller ones may come from the
// heap, where rounding their size only changes which free space they take.
constexpr size_t kOwnMapping = size_t(32) << 20;

uintptr_t blockDown(uintptr_t a) { return a & ~(kHuge - 1); }
uintptr_t blockUp(uintptr_t a) { return (a + kHuge - 1) & ~(kHuge - 1); }

struct hugeBlocks {
    uintptr_t first = 0, end = 0; // whole blocks taken for the range; empty when first == end
};

hugeBlocks advise(const hugeBlocks& b) {
    // Only advice: where the kernel has no huge pages the range keeps ordinary ones.
    if (b.end > b.first) ::madvise(reinterpret_cast<void*>(b.first), b.end - b.first, MADV_HUGEPAGE);
    return b;
}

hugeBlocks inside(uintptr_t at, size_t bytes) {
    if (bytes < 2 * kHuge) return {};
    return {blockUp(at), blockDown(at + bytes)};
}

// The blocks of a range that is to be written whole, reaching out to a block boundary that only
// the allocator's own page lies across: a large block mapped for itself starts in its mapping's
// first page, and room sized by roomToFill ends in its last.
hugeBlocks toFill(uintptr_t at, size_t bytes, uintptr_t roomEnd) {
    hugeBlocks b = inside(at, bytes);
    if (b.end <= b.first) return b;
    if (at - blockDown(at) < kPage) b.first = blockDown(at);
    if (blockUp(roomEnd) - roomEnd < kPage) b.end = blockUp(roomEnd);
    return b;
}

bool present(uintptr_t page) {
    unsigned char v = 1;
    return ::mincore(reinterpret_cast<void*>(page), kPage, &v) != 0 || (v & 1);
}

// The pages of [from, to) that are not there yet made present in one call, over the span from the
// first of them to the last: a fault costs several microseconds on virtual machines, one call for
// hundreds of pages little more than one. Pages in use (a warm heap) are left as they are.
void populateAbsent(uintptr_t from, uintptr_t to) {
    from &= ~(kPage - 1);
    to = (to + kPage - 1) & ~(kPage - 1);
    uintptr_t first = to, last = from;
    size_t absent = 0;
    unsigned char v[512];
    for (uintptr_t at = from; at < to; at += sizeof v * kPage) {
        const size_t n = std::min<size_t>(sizeof v, (to - at) / kPage);
        if (::mincore(reinterpret_cast<void*>(at), n * kPage, v) != 0) return;
        for (size_t k = 0; k < n; ++k) {
            if (v[k] & 1) continue;
            first = std::min(first, at + k * kPage);
            last = at + (k + 1) * kPage;
            ++absent;
        }
    }
    // Kernels before 5.14 refuse it (EINVAL): the pages then fault one by one as before.
    if (absent > 1) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
}

// A fresh block whose first page the allocator has already written cannot fault as one huge page
// any more: it is made one at once, that page copied in. Where the kernel cannot, the range's part
// of the block gets its pages in one call as before.
void takeFirstBlock(uintptr_t block, uintptr_t at) {
    if (present(block + kHuge / 2)) return; // in use already
    if (!present(block)) return;            // untouched: it faults as one huge page
    if (::madvise(reinterpret_cast<void*>(block), kHuge, MADV_COLLAPSE) != 0) populateAbsent(at, block + kHuge);
}
} // namespace

void adviseHugePages(const void* p, size_t bytes) {
    if (p) advise(inside(reinterpret_cast<uintptr_t>(p), bytes));
}

void prepareToFill(void* p, size_t bytes, size_t room) {
    if (!p || bytes == 0) return;
    const uintptr_t at = reinterpret_cast<uintptr_t>(p), end = at + bytes;
    const hugeBlocks b = advise(toFill(at, bytes, at + (room > bytes ? room : bytes)));
    if (b.end <= b.first) return populateAbsent(at, end);
    if (b.first < at)
        takeFirstBlock(b.first, at);
    else
        populateAbsent(at, b.first);
    if (b.end < end) populateAbsent(b.end, end);
}

size_t roomToFill(size_t n, size_t elementBytes) {
    if (elementBytes == 0 || n > (SIZE_MAX - 2 * kHuge) / elementBytes) return n;
    const size_t bytes = n * elementBytes;
    if (bytes < kOwnMapping) return n;
    return (blockUp(bytes + kRecordRoom) - kRecordRoom) / elementBytes;
}

} // namespace qx
