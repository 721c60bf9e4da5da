// Fixed-size set of flags indexed by element number (triangles, vertices,
// segments). Bit i lives in byte i / 8 under the mask 0x80 >> (i % 8).
#pragma once

#include <cstdint>

#include "geokernel/gkRecords.h"

class CBitVector
{
public:
    CBitVector() = default;
    CBitVector(const CBitVector& other);
    virtual ~CBitVector();

    // Discards the content; n bits, all clear. False for n = 0 or when the
    // storage cannot be had (the vector is then unusable).
    bool resize(uint64_t n);

    bool set(uint64_t i);
    bool reset(uint64_t i);
    // Inline: region walks test a bit per neighbour of every triangle.
    bool test(uint64_t i) const
    {
        if (!bits_ || capacity_ == 0 || byteCount_ == 0 || bitCount_ == 0 || i >= bitCount_)
            return false;
        return (bits_[i / 8] & maskOf(i)) != 0;
    }
    bool isClear(uint64_t i) const { return !test(i); }

    void setAll();
    void resetAll();
    uint64_t count() const;
    uint64_t size() const { return bitCount_; }
    void clear();

    // Indices at or beyond the size are skipped.
    CBitVector& setList(const TIDXLIST& list);
    CBitVector& resetList(const TIDXLIST& list);
    // Clears here every bit set in other, over the bytes both vectors hold.
    CBitVector& subtract(const CBitVector& other);
    // On a failed allocation the vector is left unusable with size 0.
    CBitVector& operator=(const CBitVector& other);

    const uint8_t* bits() const { return bits_; }
    uint64_t capacity() const { return capacity_; }
    uint64_t byteCount() const { return byteCount_; }
    uint64_t bitCount() const { return bitCount_; }
    bool usable() const { return bits_ != nullptr && byteCount_ != 0; }

private:
    static uint8_t maskOf(uint64_t i) { return static_cast<uint8_t>(0x80u >> (i & 7u)); }

    uint8_t* bits_ = nullptr;
    uint64_t capacity_ = 0;   // bits the storage holds, a multiple of 8
    uint64_t byteCount_ = 0;
    uint64_t bitCount_ = 0;   // valid bits
};
