// The load arena and the allocation of the library's statements and providers.
#include "qxScriptArena.h"
#include <algorithm>
#include <cstdlib>
#include <iterator>
#include "qx/bulkIo.h"

namespace qx::script {

namespace {

// A small module stays small: its first blocks are small. Then they take the huge-page advice
// (4 MiB and up) and start on a huge-page boundary, so that the advice covers all of them; so
// does a block for a single large request (an index of many definitions).
constexpr size_t kBlockSizes[] = {size_t(64) << 10, size_t(256) << 10, size_t(1) << 20, size_t(4) << 20, size_t(8) << 20};
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeFrom = 2 * kHugePage;  // adviseHugePages leaves smaller ranges alone
constexpr size_t kLargeRequest = size_t(1) << 20;
constexpr size_t kAlign = 16;

thread_local loadArena* tArena = nullptr;

// Before each object: the arena it was carved from, null for the heap. Keeps its alignment.
struct alignas(kAlign) nodeHead {
    loadArena* arena;
};

constexpr size_t roundUp(size_t bytes) { return (bytes + kAlign - 1) & ~(kAlign - 1); }

// Blocks of arenas that went, kept up to a bound for the next ones: a module loaded again then
// gets memory back that is mapped (and in the cache) instead of pages the kernel must clear.
constexpr size_t kSpareLimit = size_t(16) << 20;

struct spareBlocks {
    std::mutex lock;
    std::vector<std::pair<void*, size_t>> blocks;
    size_t bytes = 0;
};

// Never destroyed: arenas may still go while the process ends.
spareBlocks& spares() {
    static spareBlocks* const s = new spareBlocks;
    return *s;
}

void* newBlock(size_t size) {
    spareBlocks& s = spares();
    {
        std::lock_guard<std::mutex> g(s.lock);
        for (auto it = s.blocks.rbegin(); it != s.blocks.rend(); ++it) {
            if (it->second != size) continue;
            void* block = it->first;
            s.blocks.erase(std::next(it).base());
            s.bytes -= size;
            return block;
        }
    }
    const size_t align = size >= kHugeFrom ? kHugePage : kAlign;
    void* block = std::aligned_alloc(align, size);
    if (!block) throw std::bad_alloc();
    qx::adviseHugePages(block, size);
    return block;
}

void dropBlock(void* block, size_t size) noexcept {
    spareBlocks& s = spares();
    {
        std::lock_guard<std::mutex> g(s.lock);
        if (s.bytes + size <= kSpareLimit && s.blocks.size() < s.blocks.capacity()) {
            s.blocks.emplace_back(block, size);
            s.bytes += size;
            return;
        }
    }
    std::free(block);
}

} // namespace

loadArena* loadArena::make() {
    spareBlocks& s = spares();
    {
        // Room for the spares is made here, so that keeping one never allocates.
        std::lock_guard<std::mutex> g(s.lock);
        if (s.blocks.capacity() < 64) s.blocks.reserve(64);
    }
    return new loadArena;
}

loadArena::~loadArena() {
    for (const auto& [block, size] : mBlocks) dropBlock(block, size);
}

void loadArena::release() noexcept {
    if (mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void* loadArena::take(size_t bytes) {
    bytes = roundUp(bytes);
    std::lock_guard<std::mutex> g(mLock);
    if (static_cast<size_t>(mEnd - mNext) < bytes) {
        size_t size = std::max(kBlockSizes[mBlockStep], bytes >= kLargeRequest ? std::max(bytes, kHugeFrom) : bytes);
        mBlockStep = std::min(mBlockStep + 1, std::size(kBlockSizes) - 1);
        const size_t align = size >= kHugeFrom ? kHugePage : kAlign;
        size = (size + align - 1) & ~(align - 1);  // aligned_alloc wants a multiple
        mBlocks.reserve(mBlocks.size() + 1);  // so the block cannot be lost after its allocation
        void* block = newBlock(size);
        mBlocks.emplace_back(block, size);
        mNext = static_cast<std::byte*>(block);
        mEnd = mNext + size;
    }
    void* p = mNext;
    mNext += bytes;
    mUsed += bytes;
    return p;
}

size_t loadArena::used() const {
    std::lock_guard<std::mutex> g(mLock);
    return mUsed;
}

arenaScope::arenaScope(loadArena* arena) : mpPrevious(tArena) { tArena = arena; }

arenaScope::~arenaScope() { tArena = mpPrevious; }

void* allocateNode(size_t bytes) {
    loadArena* const arena = tArena;
    void* raw = arena ? arena->take(sizeof(nodeHead) + bytes) : ::operator new(sizeof(nodeHead) + bytes);
    if (arena) arena->retain();
    auto* head = static_cast<nodeHead*>(raw);
    head->arena = arena;
    return head + 1;
}

void freeNode(void* p) noexcept {
    if (!p) return;
    nodeHead* head = static_cast<nodeHead*>(p) - 1;
    if (head->arena) head->arena->release();
    else ::operator delete(head);
}

} // namespace qx::script
