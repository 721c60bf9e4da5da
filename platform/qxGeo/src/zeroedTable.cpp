#include "zeroedTable.h"
#include <sys/mman.h>
#include <cstdint>
#include <cstdlib>
#include <new>
#include "qx/bulkIo.h"

namespace qxGeo::detail {

namespace {
constexpr size_t kHugePage = size_t(2) << 20;
// Below this a table stays on the heap: a mapping of its own would cost more than it saves.
constexpr size_t kOwnMapping = 2 * kHugePage;

size_t mappedBytes(size_t bytes) { return (bytes + kHugePage - 1) & ~(kHugePage - 1); }
} // namespace

void* zeroedBlock(size_t bytes) {
    if (bytes < kOwnMapping) {
        void* p = std::calloc(bytes ? bytes : 1, 1);
        if (!p) throw std::bad_alloc();
        // Probed at random, a table touches nearly every page: fresh ones come in one call.
        qx::prepareToFill(p, bytes);
        return p;
    }
    // Huge pages need a mapping that starts on a huge-page boundary: map one page more and
    // give back the ends.
    const size_t length = mappedBytes(bytes);
    void* raw = ::mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) throw std::bad_alloc();
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
    if (first > start) ::munmap(raw, first - start);
    const uintptr_t tail = first + length;
    if (start + length + kHugePage > tail) ::munmap(reinterpret_cast<void*>(tail), start + length + kHugePage - tail);
    qx::adviseHugePages(reinterpret_cast<void*>(first), length);
    return reinterpret_cast<void*>(first);
}

void releaseZeroedBlock(void* p, size_t bytes) {
    if (!p) return;
    if (bytes < kOwnMapping)
        std::free(p);
    else
        ::munmap(p, mappedBytes(bytes));
}

} // namespace qxGeo::detail
