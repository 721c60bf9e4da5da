#include "spareBlock.h"

#include <atomic>
#include <mutex>
#include <new>

namespace gk_detail {
namespace {

constexpr int kSlots = 4;
constexpr size_t kKeepBytes = size_t(32) << 20;  // all kept blocks together

// One store for the library, not one per thread: a thread-local object with a
// destructor keeps its library mapped until the thread ends, so a host that
// closes the library and opens it again would get the old process-wide
// parameter records instead of the defaults of a fresh load.
struct Spares
{
    std::mutex lock;
    void* block[kSlots] = {};
    size_t bytes[kSlots] = {};
    ~Spares();
};

// Set once the store is destroyed (unload or exit): later frees, a tree in a
// static object, go straight back.
std::atomic<bool> gSparesGone{false};

Spares::~Spares()
{
    for (int k = 0; k < kSlots; ++k)
        ::operator delete(block[k]);
    gSparesGone.store(true, std::memory_order_relaxed);
}

Spares* spares()
{
    static Spares s;
    return gSparesGone.load(std::memory_order_relaxed) ? nullptr : &s;
}

}  // namespace

void* takeSpareBlock(size_t bytes, size_t& got)
{
    if (Spares* s = spares()) {
        std::lock_guard<std::mutex> hold(s->lock);
        // The smallest kept block that is large enough.
        int best = -1;
        for (int k = 0; k < kSlots; ++k)
            if (s->block[k] && s->bytes[k] >= bytes && (best < 0 || s->bytes[k] < s->bytes[best]))
                best = k;
        if (best >= 0) {
            void* b = s->block[best];
            got = s->bytes[best];
            s->block[best] = nullptr;
            s->bytes[best] = 0;
            return b;
        }
    }
    void* b = ::operator new(bytes);
    got = bytes;
    return b;
}

void giveSpareBlock(void* block, size_t bytes)
{
    if (!block)
        return;
    Spares* s = bytes <= kKeepBytes ? spares() : nullptr;
    if (!s) {
        ::operator delete(block);
        return;
    }
    void* dropped[kSlots] = {};
    int droppedCount = 0;
    {
        std::lock_guard<std::mutex> hold(s->lock);
        // Room for it: the smallest kept blocks go first.
        for (;;) {
            size_t kept = 0;
            int empty = -1, smallest = -1;
            for (int k = 0; k < kSlots; ++k) {
                kept += s->bytes[k];
                if (!s->block[k])
                    empty = k;
                else if (smallest < 0 || s->bytes[k] < s->bytes[smallest])
                    smallest = k;
            }
            if (empty >= 0 && kept + bytes <= kKeepBytes) {
                s->block[empty] = block;
                s->bytes[empty] = bytes;
                break;
            }
            dropped[droppedCount++] = s->block[smallest];
            s->block[smallest] = nullptr;
            s->bytes[smallest] = 0;
        }
    }
    // Freed outside the lock: other threads' takes need not wait for it.
    for (int k = 0; k < droppedCount; ++k)
        ::operator delete(dropped[k]);
}

}  // namespace gk_detail
