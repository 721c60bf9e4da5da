// The hashes of exact coordinates, for the tables that find equal points.
#pragma once
#include <cstdint>
#include <cstring>
#include "qxGeo/point3d.h"

namespace qxGeo::detail {

// A coordinate's bits; -0 and +0 are the same coordinate.
inline uint64_t bitsOf(double d) {
    d += 0.0;
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}
inline uint32_t bitsOf(float f) {
    f += 0.0f;
    uint32_t b;
    std::memcpy(&b, &f, 4);
    return b;
}

inline uint64_t mix(uint64_t a, uint64_t b, uint64_t c) {
    uint64_t h = a * 0x9E3779B97F4A7C15ull;
    h ^= (b * 0xC2B2AE3D27D4EB4Full) + (h << 6) + (h >> 2);
    h ^= (c * 0x165667B19E3779F9ull) + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

inline uint64_t hashPoint(const point3d& p) { return mix(bitsOf(p.x()), bitsOf(p.y()), bitsOf(p.z())); }

// 32-bit hashes of three coordinates' bits. Floats fit two to a word, so two independent
// products and one to fold them do.
inline uint32_t hashBits(uint64_t x, uint64_t y, uint64_t z) { return static_cast<uint32_t>(mix(x, y, z)); }
inline uint32_t hashBits(uint32_t x, uint32_t y, uint32_t z) {
    uint64_t h = ((uint64_t(x) << 32) | y) * 0x9E3779B97F4A7C15ull ^ uint64_t(z) * 0xC2B2AE3D27D4EB4Full;
    h ^= h >> 29;
    h *= 0xD6E8FEB86659FD93ull;
    return static_cast<uint32_t>(h >> 32);
}

} // namespace qxGeo::detail
