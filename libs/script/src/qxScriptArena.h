// Memory for the functions loaded from one version of a script file: their statements, operand
// providers and records are carved from a few large blocks instead of one heap chunk each, so a
// module of many functions touches fresh memory in whole blocks (huge pages where the kernel
// has them) and its objects lie together.
#pragma once
#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace qx::script {

struct arenaBlock;

class loadArena {
public:
    // A new arena with one reference, held by the caller (its owner).
    static loadArena* make();
    loadArena(const loadArena&) = delete;
    loadArena& operator=(const loadArena&) = delete;

    // The owner's reference. While it lives every block stays; then each block goes with the
    // last object carved from it, so a version that is let go function by function gives its
    // blocks back as it goes (to the next version's arena).
    void release() noexcept;
    // 16-aligned room that lives as long as the owner's reference (asked for while it lives).
    void* take(size_t bytes);
    // 16-aligned room for one object, given back with arenaFree (from the heap once the owner
    // went).
    void* allocate(size_t bytes);
    // Bytes handed out so far, and blocks not yet given back (tests and benchmarks look at them).
    size_t used() const;
    size_t blocks() const { return mBlocksLive.load(std::memory_order_relaxed); }

private:
    friend void dropBlockRef(arenaBlock* block) noexcept;
    loadArena() = default;
    ~loadArena() = default;
    void* carve(size_t bytes, bool counted);
    void forget() noexcept;  // one reference less; the last one deletes
    mutable std::mutex mLock;
    std::vector<arenaBlock*> mHeld;  // every block, while the owner lives
    arenaBlock* mCurrent = nullptr;
    std::byte* mNext = nullptr;
    std::byte* mEnd = nullptr;
    size_t mBlockStep = 0;  // which size the next block has
    size_t mUsed = 0;
    std::atomic<size_t> mRefs{1};  // the owner and each live block
    std::atomic<size_t> mBlocksLive{0};
    bool mOwned = true;  // until release()
};

// Gives back room from loadArena::allocate (or from the heap).
void arenaFree(void* p) noexcept;

// An owning reference to an arena (the file version's own; its objects hold their blocks).
class arenaRef {
public:
    arenaRef() : mp(loadArena::make()) {}
    arenaRef(const arenaRef&) = delete;
    arenaRef& operator=(const arenaRef&) = delete;
    ~arenaRef() { mp->release(); }
    loadArena* get() const { return mp; }

private:
    loadArena* mp;
};

// While one lives, the statements and providers made on this thread come from the arena
// (null: from the heap); the one before is restored at its end.
class arenaScope {
public:
    explicit arenaScope(loadArena* arena);
    ~arenaScope();
    arenaScope(const arenaScope&) = delete;
    arenaScope& operator=(const arenaScope&) = delete;

private:
    loadArena* mpPrevious;
};

// The class-level allocation of the library's statements and providers: from the arena of the
// thread's scope, else from the heap. Freeing finds out which from the address, so an object
// made outside a load is freed as before.
void* allocateNode(size_t bytes);
void freeNode(void* p) noexcept;

// A standard allocator over an arena; without one (default-made) it uses the heap.
template <class T>
struct arenaAllocator {
    using value_type = T;
    // Containers keep the arena of what they hold when they are moved, swapped or assigned.
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_copy_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    loadArena* arena = nullptr;

    arenaAllocator() = default;
    explicit arenaAllocator(loadArena* a) : arena(a) {}
    template <class U>
    arenaAllocator(const arenaAllocator<U>& other) : arena(other.arena) {}

    T* allocate(size_t n) {
        static_assert(alignof(T) <= 16);
        return static_cast<T*>(arena ? arena->allocate(n * sizeof(T)) : ::operator new(n * sizeof(T)));
    }
    void deallocate(T* p, size_t) noexcept { arenaFree(p); }
    template <class U>
    bool operator==(const arenaAllocator<U>& other) const {
        return arena == other.arena;
    }
};

} // namespace qx::script
