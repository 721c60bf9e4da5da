// What the mesh benchmarks share: a wavy height field as binary STL, and a heap that hands
// freed memory back to the next allocation instead of fresh pages.
#pragma once
#include <malloc.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace benchmeshes {

// First touches of fresh pages cost more than a parse on a virtual machine; the anchors read
// into buffers that stay allocated. CALVORA_BENCH_COLD keeps the allocator's defaults.
inline void keepHeapWarm() {
    if (std::getenv("CALVORA_BENCH_COLD")) return;
    ::mallopt(M_MMAP_THRESHOLD, 64 << 20);
    ::mallopt(M_TRIM_THRESHOLD, 1 << 30);
    ::mallopt(M_MMAP_MAX, 0);
}

// nx x ny cells of two triangles, corners `spacing` apart, heights
// lift + amplitude * sin(0.05 i) * cos(0.07 j).
inline std::string heightFieldStl(int nx, int ny, float spacing, float amplitude, float lift = 0) {
    std::vector<float> z((nx + 1) * (ny + 1));
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i)
            z[j * (nx + 1) + i] = lift + float(amplitude * std::sin(i * 0.05) * std::cos(j * 0.07));
    std::string b(84, ' ');
    const uint32_t n = 2u * nx * ny;
    std::memcpy(b.data() + 80, &n, 4);
    b.reserve(84 + 50ull * n);
    auto corner = [&](float* out, int i, int j) {
        out[0] = i * spacing;
        out[1] = j * spacing;
        out[2] = z[j * (nx + 1) + i];
    };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            float r[12] = {0, 0, 1};
            corner(r + 3, i, j), corner(r + 6, i + 1, j), corner(r + 9, i + 1, j + 1);
            b.append(reinterpret_cast<const char*>(r), 48).append(2, '\0');
            corner(r + 3, i, j), corner(r + 6, i + 1, j + 1), corner(r + 9, i, j + 1);
            b.append(reinterpret_cast<const char*>(r), 48).append(2, '\0');
        }
    return b;
}

} // namespace benchmeshes
