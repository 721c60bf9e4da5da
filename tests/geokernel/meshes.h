// Test and benchmark helper: small generated meshes held in std::vectors and
// viewed as T3DMESH records (the view borrows the vectors' storage).
#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "geokernel/gkRecords.h"

namespace gkb {

struct MeshBuf
{
    std::vector<T3DVECF> v;
    std::vector<uint32_t> t;

    T3DMESH view()
    {
        return T3DMESH{v.data(), uint32_t(v.size()), t.data(), uint32_t(t.size() / 3)};
    }
    void tri(uint32_t a, uint32_t b, uint32_t c) { t.insert(t.end(), {a, b, c}); }
};

// Closed sphere: two poles and m - 1 rings of n vertices; 2 n (m - 1) triangles.
inline MeshBuf uvSphere(uint32_t n, uint32_t m, double r = 1.0, T3DVECF c = {0, 0, 0})
{
    const double pi = std::acos(-1.0);
    MeshBuf b;
    b.v.push_back({c.x, c.y, c.z + r});
    for (uint32_t j = 1; j < m; ++j) {
        const double th = pi * j / m;
        for (uint32_t i = 0; i < n; ++i) {
            const double ph = 2 * pi * i / n;
            b.v.push_back({c.x + r * std::sin(th) * std::cos(ph), c.y + r * std::sin(th) * std::sin(ph),
                           c.z + r * std::cos(th)});
        }
    }
    b.v.push_back({c.x, c.y, c.z - r});
    const uint32_t south = uint32_t(b.v.size() - 1);
    auto ring = [n](uint32_t j, uint32_t i) { return 1 + (j - 1) * n + (i % n); };
    for (uint32_t i = 0; i < n; ++i)
        b.tri(0, ring(1, i), ring(1, i + 1));
    for (uint32_t j = 1; j + 1 < m; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            b.tri(ring(j, i), ring(j + 1, i), ring(j + 1, i + 1));
            b.tri(ring(j, i), ring(j + 1, i + 1), ring(j, i + 1));
        }
    for (uint32_t i = 0; i < n; ++i)
        b.tri(ring(m - 1, i), south, ring(m - 1, i + 1));
    return b;
}

// Open height field over [0, nx - 1] x [0, ny - 1]: 2 (nx - 1)(ny - 1) triangles.
template <class F>
MeshBuf heightField(uint32_t nx, uint32_t ny, F height)
{
    MeshBuf b;
    b.v.reserve(size_t(nx) * ny);
    for (uint32_t y = 0; y < ny; ++y)
        for (uint32_t x = 0; x < nx; ++x)
            b.v.push_back({double(x), double(y), height(double(x), double(y))});
    b.t.reserve(size_t(nx - 1) * (ny - 1) * 6);
    for (uint32_t y = 0; y + 1 < ny; ++y)
        for (uint32_t x = 0; x + 1 < nx; ++x) {
            const uint32_t a = y * nx + x;
            b.tri(a, a + 1, a + nx + 1);
            b.tri(a, a + nx + 1, a + nx);
        }
    return b;
}

// Unconnected random triangles of about the given size inside [0, extent]^3.
inline MeshBuf triangleSoup(uint32_t count, std::mt19937& rng, double extent, double size)
{
    std::uniform_real_distribution<double> pos(0, extent), off(-size, size);
    MeshBuf b;
    for (uint32_t k = 0; k < count; ++k) {
        const T3DVECF p{pos(rng), pos(rng), pos(rng)};
        const uint32_t base = uint32_t(b.v.size());
        b.v.push_back(p);
        b.v.push_back({p.x + off(rng), p.y + off(rng), p.z + off(rng)});
        b.v.push_back({p.x + off(rng), p.y + off(rng), p.z + off(rng)});
        b.tri(base, base + 1, base + 2);
    }
    return b;
}

// A flat grid of n x m squares of side `cell` from `origin`, each split along its
// rising diagonal into two counter-clockwise triangles (2 n m triangles), at height z.
inline MeshBuf squareGrid(uint32_t n, uint32_t m, double cell = 1.0, T2DVECF origin = {0, 0}, double z = 0)
{
    MeshBuf b;
    for (uint32_t j = 0; j <= m; ++j)
        for (uint32_t i = 0; i <= n; ++i)
            b.v.push_back({origin.x + i * cell, origin.y + j * cell, z});
    for (uint32_t j = 0; j < m; ++j)
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t a = j * (n + 1) + i, r = a + 1, u = a + n + 1, d = u + 1;
            b.tri(a, r, d);
            b.tri(a, d, u);
        }
    return b;
}

}  // namespace gkb
