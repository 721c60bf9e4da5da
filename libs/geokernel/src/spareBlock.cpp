#include "spareBlock.h"

#include <new>

namespace gk_detail {
namespace {

constexpr int kSlots = 4;
constexpr size_t kKeepBytes = size_t(32) << 20;  // all of a thread's kept blocks

struct Spares
{
    void* block[kSlots] = {};
    size_t bytes[kSlots] = {};
    ~Spares();
};

// Plain flag, valid for the whole thread: once the spares are destroyed at
// thread exit, later frees (a tree in a static object) go straight back.
thread_local bool tSparesGone = false;

Spares::~Spares()
{
    for (int k = 0; k < kSlots; ++k)
        ::operator delete(block[k]);
    tSparesGone = true;
}

Spares* spares()
{
    if (tSparesGone)
        return nullptr;
    thread_local Spares s;
    return &s;
}

}  // namespace

void* takeSpareBlock(size_t bytes, size_t& got)
{
    if (Spares* s = spares()) {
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
            return;
        }
        ::operator delete(s->block[smallest]);
        s->block[smallest] = nullptr;
        s->bytes[smallest] = 0;
    }
}

}  // namespace gk_detail
