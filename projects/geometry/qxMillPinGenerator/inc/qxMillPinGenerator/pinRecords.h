// Plain records of the pin generator's interface: dynamic arrays and bit
// vectors in the caller's layout, segments, per-part settings, links and
// the output record.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flatRecords/flatRecords.h"

// A dynamic array: elements in [begin, end), storage up to capacity.
template <class T>
struct TPinVec
{
    T* begin;
    T* end;
    T* capacity;
};
static_assert(sizeof(TPinVec<int32_t>) == 24 && offsetof(TPinVec<int32_t>, capacity) == 16);

// A bit vector of 32-bit words: bit i lives in word i / 32 under the mask
// 1u << (i % 32); `bitCount` bits are valid.
struct TPinBits
{
    uint32_t* begin;
    uint32_t* end;
    uint32_t* capacity;
    uint64_t bitCount;
};
static_assert(sizeof(TPinBits) == 32 && offsetof(TPinBits, bitCount) == 24);

struct T2DSEG
{
    T2DVECF a, b;
};
static_assert(sizeof(T2DSEG) == 32);

// Per-part settings: pin count, target angle between pins (degrees) and
// whether supports count as pins (1 also makes them anchors of the arc
// choice). Bytes 4 to 11 and 20 are not read.
#pragma pack(push, 1)
struct TPinPartSet
{
    int32_t pinCount;
    uint8_t spare1[8];
    double pinAngle;
    uint8_t spare2;
    uint8_t supportsArePins;
};
#pragma pack(pop)
static_assert(sizeof(TPinPartSet) == 22 && offsetof(TPinPartSet, pinAngle) == 12 &&
              offsetof(TPinPartSet, supportsArePins) == 21);

struct TPinLink
{
    int32_t part;
    int32_t index;
};
static_assert(sizeof(TPinLink) == 8);

struct TSupLink
{
    int32_t part;
    int32_t contact;
    int32_t index;
};
static_assert(sizeof(TSupLink) == 12);

using TPolyVec = TPinVec<T2DPOLY>;
using TSegVec = TPinVec<T2DSEG>;
using TLinkVec = TPinVec<TPinLink>;
using TSupLinkVec = TPinVec<TSupLink>;

// Count-prefixed block: one allocation of a 64-bit element count followed by
// the elements; the pointer addresses the first element. Its count is
// pinBlockCount(p).
inline uint64_t pinBlockCount(const void* first) { return first ? static_cast<const uint64_t*>(first)[-1] : 0; }

struct TPinRes
{
    TPinBits activeParts;                    // parts of an all-parts run
    TPolyVec* contactChains;                 // per part, per contact
    TPolyVec* contactStretches;              // per part, per contact
    TLinkVec* contactLinks;                  // per part, per contact: partner part and its contact index
    TPinBits* dropFlags;                     // per part, one bit per given pin
    TPinBits* spare;                         // never set; freed by clr_out when set
    TSegVec* pins;                           // per part
    TPinVec<TSegVec>* supports;              // per part, per contact: support halves
    TPinVec<TSupLinkVec>* supportLinks;      // per part, per contact: partner half of each
    TPinLink* pairs;                         // overlapping part pairs (new[])
    uint32_t pairCount;
};
static_assert(offsetof(TPinRes, contactChains) == 32 && offsetof(TPinRes, contactStretches) == 40 &&
              offsetof(TPinRes, contactLinks) == 48 && offsetof(TPinRes, dropFlags) == 56 &&
              offsetof(TPinRes, spare) == 64 && offsetof(TPinRes, pins) == 72 && offsetof(TPinRes, supports) == 80 &&
              offsetof(TPinRes, supportLinks) == 88 && offsetof(TPinRes, pairs) == 96 &&
              offsetof(TPinRes, pairCount) == 104 && sizeof(TPinRes) == 112);

