// Decodes fuzz input bytes: single bytes (0 past the end) and coordinates
// with NaN, infinities, huge, tiny and raw-bit values mixed among small ones.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace fuzzbytes {

struct Reader
{
    const uint8_t* p;
    size_t n;
    uint8_t byte() { return n ? (--n, *p++) : 0; }
    double coord()
    {
        const uint8_t kind = byte();
        switch (kind % 8) {
        case 0: return NAN;
        case 1: return (kind & 8) ? INFINITY : -INFINITY;
        case 2: return (kind & 8) ? 1e300 : -1e-300;
        case 3: {
            double d = 0;
            uint8_t raw[8];
            for (uint8_t& b : raw)
                b = byte();
            std::memcpy(&d, raw, 8);
            return d;
        }
        default: return double(int8_t(byte())) / double(1 + (kind >> 4));
        }
    }
};

}  // namespace fuzzbytes
