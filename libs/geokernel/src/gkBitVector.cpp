/*
 * Keeps a packed array of bits in a heap buffer owned by the object. resize() must succeed before
 * bits can be changed; until then the setters return false or do nothing. The logical length and
 * the buffer size are held apart, since the last byte may contain padding bits that bulk
 * operations touch and count() masks out.
 */
#include "geokernel/gkBitVector.h"

#include <bit>
#include <cstdlib>
#include <cstring>

// Assignment starts by freeing bits_, so the member must already hold its initial null value here.
CBitVector::CBitVector(const CBitVector& other) { *this = other; }

CBitVector::~CBitVector() { std::free(bits_); }

bool CBitVector::resize(uint64_t n)
{
    // Old contents are dropped, not carried over. A length of 0 also returns false, with no
    // buffer.
    clear();
    bitCount_ = n;
    if (n == 0)
        return false;
    // Rounds up without forming n + 7, which could wrap for huge n. For n = 13 this gives 2 bytes
    // and a capacity of 16 bits.
    const uint64_t bytes = n / 8 + (n % 8 != 0);
    bits_ = static_cast<uint8_t*>(std::calloc(bytes, 1));
    if (!bits_)
        return false;
    byteCount_ = bytes;
    capacity_ = bytes * 8;
    return true;
}

bool CBitVector::set(uint64_t i)
{
    if (!usable() || i >= bitCount_)
        return false;
    bits_[i / 8] |= maskOf(i);
    return true;
}

bool CBitVector::reset(uint64_t i)
{
    if (!usable() || i >= bitCount_)
        return false;
    bits_[i / 8] &= static_cast<uint8_t>(~maskOf(i));
    return true;
}

void CBitVector::setAll()
{
    if (usable())
        std::memset(bits_, 0xFF, byteCount_);
}

void CBitVector::resetAll()
{
    if (usable())
        std::memset(bits_, 0, byteCount_);
}

uint64_t CBitVector::count() const
{
    if (!bits_ || byteCount_ == 0 || capacity_ == 0 || bitCount_ == 0)
        return 0;
    // Padding bits of the last byte are never counted, also after setAll.
    const uint64_t full = bitCount_ / 8;
    uint64_t n = 0;
    for (uint64_t k = 0; k < full; ++k)
        n += static_cast<uint64_t>(std::popcount(bits_[k]));
    if (const unsigned rest = static_cast<unsigned>(bitCount_ % 8); rest != 0) {
        // Used bits sit at the high end of the byte, and maskOf must number them that way. For 13
        // bits, rest is 5 and keep is 0xF8.
        const uint8_t keep = static_cast<uint8_t>(0xFFu << (8 - rest));
        n += static_cast<uint64_t>(std::popcount(static_cast<uint8_t>(bits_[full] & keep)));
    }
    return n;
}

void CBitVector::clear()
{
    // bitCount_ is left alone, so resize() and assignment set it themselves after calling this.
    std::free(bits_);
    bits_ = nullptr;
    capacity_ = 0;
    byteCount_ = 0;
}

CBitVector& CBitVector::setList(const TIDXLIST& list)
{
    if (!usable() || !list.items)
        return *this;
    for (uint32_t k = 0; k < list.count; ++k)
        set(list.items[k]);
    return *this;
}

CBitVector& CBitVector::resetList(const TIDXLIST& list)
{
    if (!usable() || !list.items)
        return *this;
    for (uint32_t k = 0; k < list.count; ++k)
        reset(list.items[k]);
    return *this;
}

CBitVector& CBitVector::subtract(const CBitVector& other)
{
    if (!usable() || !other.usable())
        return *this;
    // Only the bytes both vectors have are changed; bits of this one beyond the other's buffer
    // keep their value.
    const uint64_t n = byteCount_ < other.byteCount_ ? byteCount_ : other.byteCount_;
    uint8_t* dst = bits_;
    const uint8_t* src = other.bits_;
    // Byte loop; the compiler vectorises it, and self-subtraction stays correct.
    for (uint64_t k = 0; k < n; ++k)
        dst[k] = static_cast<uint8_t>(dst[k] & ~src[k]);
    return *this;
}

CBitVector& CBitVector::operator=(const CBitVector& other)
{
    // Without this test clear() would free the very buffer about to be copied.
    if (this == &other)
        return *this;
    clear();
    bitCount_ = 0;
    // A source without a usable buffer passes on its length alone. If malloc fails below, the
    // length stays 0 instead.
    if (!other.usable()) {
        bitCount_ = other.bitCount_;
        return *this;
    }
    bits_ = static_cast<uint8_t*>(std::malloc(other.byteCount_));
    if (!bits_)
        return *this;
    std::memcpy(bits_, other.bits_, other.byteCount_);
    byteCount_ = other.byteCount_;
    capacity_ = other.capacity_;
    bitCount_ = other.bitCount_;
    return *this;
}
