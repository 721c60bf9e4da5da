/*
 * Copies the generator's working lists into plain arrays in the caller's record and later releases
 * them. publishResult writes the fields whose marks are set, mostly through publishBlock, which
 * places an array of lists behind a 64-bit count; the clearing routines walk a block by that
 * count. Publishing overwrites pointers without freeing them, so resetResult has to run before it
 * and clr_out after it. The storage of activeParts is the exception: it survives both and is
 * reused. Each array must be released by the counterpart of its allocator, free for blocks and
 * lists, delete[] for points and pairs.
 */
#include "pinResult.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "qxMillPinGenerator/pinGenerator.h"

namespace {

// Zeroed storage for n elements, or null for n = 0, so an empty list has null begin, end and
// capacity.
template <class T>
T* allocArray(size_t n)
{
    if (n == 0)
        return nullptr;
    void* p = std::calloc(n, sizeof(T));
    if (!p)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}

// A zeroed block of n elements after its 64-bit count.
template <class T>
T* newBlock(size_t n)
{
    // The count occupies the 8 bytes in front of the returned pointer. Three elements of 24 bytes
    // take 8 + 72 + 1 = 81 bytes and start at offset 8. A block of no elements is therefore still
    // non-null and carries its count of 0.
    void* raw = std::calloc(1, sizeof(uint64_t) + n * sizeof(T) + 1);
    if (!raw)
        throw std::bad_alloc();
    *static_cast<uint64_t*>(raw) = n;
    return reinterpret_cast<T*>(static_cast<char*>(raw) + sizeof(uint64_t));
}

// Steps back over the count to the address calloc returned, the only one that free accepts.
void freeBlock(void* first)
{
    if (first)
        std::free(static_cast<char*>(first) - sizeof(uint64_t));
}

template <class T>
void fillList(TPinVec<T>& out, const std::vector<T>& in)
{
    out.begin = allocArray<T>(in.size());
    // The copy is bytewise, so T must be trivially copyable. Empty input is skipped because both
    // pointers may be null.
    if (!in.empty())
        std::memcpy(static_cast<void*>(out.begin), in.data(), in.size() * sizeof(T));
    out.end = out.capacity = out.begin + in.size();
}

void fillBits(TPinBits& out, const std::vector<uint8_t>& in)
{
    // Rounds up to whole words: 33 flags give 64 / 32 = 2 words and 0 flags give none. Flag 33
    // then becomes bit 1 of word 1, the layout bitsOf reads.
    const size_t words = (in.size() + 31) / 32;
    out.begin = allocArray<uint32_t>(words);
    out.end = out.capacity = out.begin + words;
    out.bitCount = in.size();
    for (size_t i = 0; i < in.size(); ++i)
        if (in[i])
            out.begin[i / 32] |= uint32_t(1) << (i % 32);
}

void fillPolys(TPolyVec& out, const std::vector<TPointList>& in)
{
    out.begin = allocArray<T2DPOLY>(in.size());
    out.end = out.capacity = out.begin + in.size();
    for (size_t k = 0; k < in.size(); ++k) {
        // An empty list still gets one element, so points is non-null even when the count is 0.
        T2DVECF* pts = new T2DVECF[in[k].size() ? in[k].size() : 1];
        std::copy(in[k].begin(), in[k].end(), pts);
        out.begin[k] = {pts, uint32_t(in[k].size())};
    }
}

template <class T, class Fill>
T* publishBlock(size_t n, T*& field, Fill fill)
{
    // The field is set before the lists are filled. If a fill throws, the record already owns the
    // block, and its unfilled lists are zero, so clr_out can walk all of it.
    field = newBlock<T>(n);
    for (size_t i = 0; i < n; ++i)
        fill(field[i], i);
    return field;
}

template <class T>
size_t countOf(const TPinVec<T>& v)
{
    return v.begin ? size_t(v.end - v.begin) : 0;
}

template <class T>
void freeList(TPinVec<T>& v)
{
    std::free(v.begin);
    v = {nullptr, nullptr, nullptr};
}

// Frees every list of a block (lists of lists too) and the block.
template <class T>
void freeListBlock(TPinVec<T>*& block)
{
    if (!block)
        return;
    // The count lives inside the block, so it is read before the block is freed.
    const uint64_t n = pinBlockCount(block);
    for (uint64_t i = 0; i < n; ++i)
        freeList(block[i]);
    freeBlock(block);
    block = nullptr;
}

template <class T>
void freeNestedBlock(TPinVec<TPinVec<T>>*& block)
{
    if (!block)
        return;
    const uint64_t n = pinBlockCount(block);
    for (uint64_t i = 0; i < n; ++i) {
        // Works from the inside out, because the pointers to the innermost arrays are stored in
        // the list freed after them.
        for (size_t k = 0; k < countOf(block[i]); ++k)
            freeList(block[i].begin[k]);
        freeList(block[i]);
    }
    freeBlock(block);
    block = nullptr;
}

void freeBitsBlock(TPinBits*& block)
{
    if (!block)
        return;
    const uint64_t n = pinBlockCount(block);
    for (uint64_t i = 0; i < n; ++i)
        std::free(block[i].begin);
    freeBlock(block);
    block = nullptr;
}

}  // namespace

// Leaves activeParts alone, because publishResult reuses its words. That field must therefore be
// zeroed or valid before a record's first use, as its begin is handed to realloc.
void resetResult(TPinRes& res)
{
    res.contactChains = res.contactStretches = nullptr;
    res.contactLinks = nullptr;
    res.dropFlags = res.spare = nullptr;
    res.pins = nullptr;
    res.supports = nullptr;
    res.supportLinks = nullptr;
    res.pairs = nullptr;
    res.pairCount = 0;
}

void publishResult(const TPinWork& work, TPinRes& res)
{
    if (work.hasActive) {
        // The word storage is kept across calls and clears.
        const size_t bits = work.activeParts.size(), words = (bits + 31) / 32;
        const size_t have = res.activeParts.begin ? size_t(res.activeParts.capacity - res.activeParts.begin) : 0;
        // Storage only grows. 40 parts need 2 words; a later run with 20 parts needs 1 and keeps
        // the 2. On failure begin still points to the old words, so they remain owned by the
        // record.
        if (words > have) {
            void* grown = std::realloc(res.activeParts.begin, words * sizeof(uint32_t));
            if (!grown)
                throw std::bad_alloc();
            res.activeParts.begin = static_cast<uint32_t*>(grown);
            res.activeParts.capacity = res.activeParts.begin + words;
        }
        res.activeParts.end = res.activeParts.begin + words;
        res.activeParts.bitCount = bits;
        // Reused or newly grown words hold old contents, and the loop below only sets bits.
        for (size_t w = 0; w < words; ++w)
            res.activeParts.begin[w] = 0;
        for (size_t i = 0; i < bits; ++i)
            if (work.activeParts[i])
                res.activeParts.begin[i / 32] |= uint32_t(1) << (i % 32);
    }
    // Without pairs the null pointer and zero count from resetResult stay.
    if (work.hasPairs && !work.pairs.empty()) {
        res.pairs = new TPinLink[work.pairs.size()];
        std::copy(work.pairs.begin(), work.pairs.end(), res.pairs);
        res.pairCount = uint32_t(work.pairs.size());
    }
    if (work.hasContacts) {
        // One count serves all three fields, so stretches and links need at least as many entries
        // as chains.
        const size_t n = work.chains.size();
        publishBlock(n, res.contactChains, [&](TPolyVec& l, size_t i) { fillPolys(l, work.chains[i]); });
        publishBlock(n, res.contactStretches, [&](TPolyVec& l, size_t i) { fillPolys(l, work.stretches[i]); });
        publishBlock(n, res.contactLinks, [&](TLinkVec& l, size_t i) { fillList(l, work.links[i]); });
    }
    if (work.hasDropFlags)
        publishBlock(work.dropFlags.size(), res.dropFlags, [&](TPinBits& b, size_t i) { fillBits(b, work.dropFlags[i]); });
    if (work.hasPins)
        publishBlock(work.pins.size(), res.pins, [&](TSegVec& l, size_t i) { fillList(l, work.pins[i]); });
    if (work.hasSupports)
        publishBlock(work.supports.size(), res.supports, [&](TPinVec<TSegVec>& l, size_t i) {
            const auto& in = work.supports[i];
            // The outer list is complete and zeroed before its inner lists are filled, so
            // freeNestedBlock can release it even when an inner allocation throws.
            l.begin = allocArray<TSegVec>(in.size());
            l.end = l.capacity = l.begin + in.size();
            for (size_t k = 0; k < in.size(); ++k)
                fillList(l.begin[k], in[k]);
        });
    if (work.hasSupportLinks)
        publishBlock(work.supportLinks.size(), res.supportLinks, [&](TPinVec<TSupLinkVec>& l, size_t i) {
            const auto& in = work.supportLinks[i];
            l.begin = allocArray<TSupLinkVec>(in.size());
            l.end = l.capacity = l.begin + in.size();
            for (size_t k = 0; k < in.size(); ++k)
                fillList(l.begin[k], in[k]);
        });
}

extern "C" {

// Leaves the block and pair pointers null and the counts 0, so a second call on the same record
// frees nothing more.
QXMILLPINGENERATOR_API int clr_out(TPinRes* res)
{
    // Point arrays of chains and stretches are the caller's (clr_pin).
    freeListBlock(res->contactChains);
    freeListBlock(res->contactStretches);
    freeListBlock(res->contactLinks);
    freeBitsBlock(res->dropFlags);
    freeBitsBlock(res->spare);
    freeListBlock(res->pins);
    freeNestedBlock(res->supports);
    freeNestedBlock(res->supportLinks);
    delete[] res->pairs;
    res->pairs = nullptr;
    // Empties the bit vector but keeps begin and capacity, from which publishResult works out how
    // many words it can reuse.
    res->activeParts.end = res->activeParts.begin;
    res->activeParts.bitCount = 0;
    res->pairCount = 0;
    return 0;
}

// Releases one new[] point array. The caller's pointer is not reset, so it must not be passed
// again.
QXMILLPINGENERATOR_API int clr_edg(void** p)
{
    delete[] static_cast<T2DVECF*>(*p);
    return 0;
}

QXMILLPINGENERATOR_API int clr_pin(void** p) { return clr_edg(p); }

QXMILLPINGENERATOR_API int clr_fnc(void** p)
{
    // A local copy of the pointer: freeListBlock nulls this copy, and the caller's own pointer
    // keeps the freed address. The block must have the count in front, as newBlock lays it out.
    auto* block = static_cast<TPinVec<int32_t>*>(*p);
    freeListBlock(block);
    return 0;
}

QXMILLPINGENERATOR_API int clr_sup(void** p)
{
    auto* block = static_cast<TSegVec*>(*p);
    freeListBlock(block);
    return 0;
}

}  // extern "C"
