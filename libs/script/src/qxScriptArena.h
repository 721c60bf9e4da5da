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

class loadArena {
public:
    // A new arena with one reference, held by the caller.
    static loadArena* make();
    loadArena(const loadArena&) = delete;
    loadArena& operator=(const loadArena&) = delete;

    // Every object carved from the arena holds a reference; the blocks go with the last one.
    void retain() noexcept { mRefs.fetch_add(1, std::memory_order_relaxed); }
    void release() noexcept;
    // 16-aligned room; functions of one file may load on several threads at once.
    void* take(size_t bytes);
    // Bytes handed out so far (tests and benchmarks look at it).
    size_t used() const;

private:
    loadArena() = default;
    ~loadArena();
    mutable std::mutex mLock;
    std::vector<std::pair<void*, size_t>> mBlocks;
    std::byte* mNext = nullptr;
    std::byte* mEnd = nullptr;
    size_t mBlockStep = 0;  // which size the next block has
    size_t mUsed = 0;
    std::atomic<size_t> mRefs{1};
};

// An owning reference to an arena (the file version's own; its objects hold theirs).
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
// thread's scope, else from the heap. Each object is preceded by the arena it came from, so
// freeing needs no scope and an object made outside a load is freed as before.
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
        if (!arena) return static_cast<T*>(::operator new(n * sizeof(T)));
        void* p = arena->take(n * sizeof(T));
        arena->retain();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) noexcept {
        if (arena) arena->release();
        else ::operator delete(p);
    }
    template <class U>
    bool operator==(const arenaAllocator<U>& other) const {
        return arena == other.arena;
    }
};

} // namespace qx::script
