// The load arena and the allocation of the library's statements and providers.
#include "qxScriptArena.h"
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <sys/mman.h>

namespace qx::script {

// The head of a block, in its first bytes: the arena it belongs to and its references (the
// owner's while it lives, and one per object carved from it).
struct arenaBlock {
    loadArena* arena;
    size_t size;
    std::atomic<size_t> refs;
};

namespace {

// A small module stays small: its first blocks are small. Then they take the huge-page advice
// (4 MiB and up) and start on a huge-page boundary, so that the advice covers all of them; so
// does a block for a single large request (an index of many definitions).
constexpr size_t kBlockSizes[] = {size_t(64) << 10, size_t(256) << 10, size_t(1) << 20, size_t(4) << 20, size_t(8) << 20};
constexpr size_t kHugePage = size_t(2) << 20;
constexpr size_t kHugeFrom = 2 * kHugePage;  // smaller blocks keep ordinary pages
constexpr size_t kLargeRequest = size_t(1) << 20;
constexpr size_t kAlign = 16;
constexpr size_t kHeadRoom = (sizeof(arenaBlock) + kAlign - 1) & ~(kAlign - 1);

thread_local loadArena* tArena = nullptr;

constexpr size_t roundUp(size_t bytes, size_t to = kAlign) { return (bytes + to - 1) & ~(to - 1); }

// Which block an address lies in, without a head per object: blocks start on a 64 KiB boundary
// and are whole 64 KiB pieces, and a table maps each piece of a block to its head (null for
// everything else, the heap among it). Two levels cover 48-bit addresses; a second-level
// table is made when a block first lands in its 4 GiB and then kept.
constexpr unsigned kPieceBits = 16;
constexpr size_t kPiece = size_t(1) << kPieceBits;
constexpr unsigned kLeafBits = 16;
constexpr size_t kLeaves = size_t(1) << (48 - kPieceBits - kLeafBits);
using leafTable = std::atomic<arenaBlock*>[size_t(1) << kLeafBits];
std::atomic<leafTable*> gPieces[kLeaves];

arenaBlock* blockOf(const void* p) {
    const uintptr_t piece = reinterpret_cast<uintptr_t>(p) >> kPieceBits;
    if ((piece >> kLeafBits) >= kLeaves) return nullptr;
    leafTable* leaf = gPieces[piece >> kLeafBits].load(std::memory_order_acquire);
    return leaf ? (*leaf)[piece & ((size_t(1) << kLeafBits) - 1)].load(std::memory_order_acquire) : nullptr;
}

// Marks the block's pieces as its own (head) or as no block's (null; that never allocates).
void mapBlock(void* block, size_t size, arenaBlock* head) {
    const uintptr_t first = reinterpret_cast<uintptr_t>(block) >> kPieceBits;
    for (uintptr_t piece = first; piece < first + size / kPiece; ++piece) {
        std::atomic<leafTable*>& slot = gPieces[piece >> kLeafBits];
        leafTable* leaf = slot.load(std::memory_order_acquire);
        if (!leaf && !head) continue;
        if (!leaf) {
            // Zero-filled and never freed: untouched parts cost no memory.
            auto* made = static_cast<leafTable*>(std::calloc(1, sizeof(leafTable)));
            if (!made) throw std::bad_alloc();
            if (slot.compare_exchange_strong(leaf, made, std::memory_order_acq_rel)) leaf = made;
            else std::free(made);
        }
        (*leaf)[piece & ((size_t(1) << kLeafBits) - 1)].store(head, std::memory_order_release);
    }
}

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

// A block of that size, mapped to its head (spares keep their mapping).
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
    void* block = std::aligned_alloc(size >= kHugeFrom ? kHugePage : kPiece, size);
    if (!block) throw std::bad_alloc();
    if ((reinterpret_cast<uintptr_t>(block) + size) >> kPieceBits >= (kLeaves << kLeafBits)) {
        std::free(block);  // beyond the table (Linux hands out such addresses only when asked)
        throw std::bad_alloc();
    }
    try {
        mapBlock(block, size, static_cast<arenaBlock*>(block));
    } catch (...) {
        mapBlock(block, size, nullptr);
        std::free(block);
        throw;
    }
    // A large block starts on a huge-page boundary and is made of whole huge pages. Only advice:
    // without huge pages in the kernel it keeps ordinary ones. Our own call, not the utility
    // library's: the host's copy of that library need not offer one.
    if (size >= kHugeFrom) ::madvise(block, size, MADV_HUGEPAGE);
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
    mapBlock(block, size, nullptr);
    std::free(block);
}

} // namespace

// One reference of the block less; the last one gives the block back and lets go of its arena.
void dropBlockRef(arenaBlock* block) noexcept {
    if (block->refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    loadArena* const arena = block->arena;
    arena->mBlocksLive.fetch_sub(1, std::memory_order_relaxed);
    const size_t size = block->size;
    block->~arenaBlock();
    dropBlock(block, size);
    arena->forget();
}

loadArena* loadArena::make() {
    spareBlocks& s = spares();
    {
        // Room for the spares is made here, so that keeping one never allocates.
        std::lock_guard<std::mutex> g(s.lock);
        if (s.blocks.capacity() < 64) s.blocks.reserve(64);
    }
    return new loadArena;
}

void loadArena::forget() noexcept {
    if (mRefs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void loadArena::release() noexcept {
    std::vector<arenaBlock*> held;
    {
        std::lock_guard<std::mutex> g(mLock);
        held.swap(mHeld);
        mOwned = false;
        mCurrent = nullptr;
        mNext = mEnd = nullptr;
    }
    for (arenaBlock* block : held) dropBlockRef(block);
    forget();
}

void* loadArena::carve(size_t bytes, bool counted) {
    bytes = roundUp(bytes);
    std::lock_guard<std::mutex> g(mLock);
    // Once the owner went, nothing holds a block open to carve from: the heap serves.
    if (!mOwned) return ::operator new(bytes);
    if (static_cast<size_t>(mEnd - mNext) < bytes) {
        const size_t wanted = bytes + kHeadRoom;
        size_t size = std::max(kBlockSizes[mBlockStep], wanted >= kLargeRequest ? std::max(wanted, kHugeFrom) : wanted);
        mBlockStep = std::min(mBlockStep + 1, std::size(kBlockSizes) - 1);
        size = roundUp(size, size >= kHugeFrom ? kHugePage : kPiece);  // whole pieces, as aligned_alloc wants
        mHeld.reserve(mHeld.size() + 1);  // so the block cannot be lost after its allocation
        void* room = newBlock(size);
        auto* block = new (room) arenaBlock{this, size, {1}};  // the owner's reference
        mRefs.fetch_add(1, std::memory_order_relaxed);
        mBlocksLive.fetch_add(1, std::memory_order_relaxed);
        mHeld.push_back(block);
        mCurrent = block;
        mNext = static_cast<std::byte*>(room) + kHeadRoom;
        mEnd = static_cast<std::byte*>(room) + size;
    }
    if (counted) mCurrent->refs.fetch_add(1, std::memory_order_relaxed);
    void* p = mNext;
    mNext += bytes;
    mUsed += bytes;
    return p;
}

void* loadArena::take(size_t bytes) { return carve(bytes, false); }

void* loadArena::allocate(size_t bytes) { return carve(bytes, true); }

size_t loadArena::used() const {
    std::lock_guard<std::mutex> g(mLock);
    return mUsed;
}

void arenaFree(void* p) noexcept {
    if (!p) return;
    if (arenaBlock* block = blockOf(p)) dropBlockRef(block);
    else ::operator delete(p);
}

arenaScope::arenaScope(loadArena* arena) : mpPrevious(tArena) { tArena = arena; }

arenaScope::~arenaScope() { tArena = mpPrevious; }

void* allocateNode(size_t bytes) {
    loadArena* const arena = tArena;
    return arena ? arena->allocate(bytes) : ::operator new(bytes);
}

void freeNode(void* p) noexcept { arenaFree(p); }

} // namespace qx::script
