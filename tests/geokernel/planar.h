// Test helper: planar straight-line graphs held in std::vectors and viewed as
// T2DPSLG records (the view borrows the vectors' storage), and sectors.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <random>
#include <vector>

#include "geokernel/gkRecords.h"

namespace gkb {

struct Graph
{
    std::vector<T2DVECF> p;
    std::vector<uint32_t> s;

    T2DPSLG view() { return T2DPSLG{p.data(), uint32_t(p.size()), s.data(), uint32_t(s.size() / 2)}; }
    // Adds a segment with two points of its own.
    void seg(T2DVECF a, T2DVECF b)
    {
        const uint32_t k = uint32_t(p.size());
        p.push_back(a);
        p.push_back(b);
        s.insert(s.end(), {k, k + 1});
    }
};

// Random points in [0, extent]^2 and segments between random pairs of them.
inline Graph randomGraph(std::mt19937& rng, uint32_t points, uint32_t segments, double extent)
{
    std::uniform_real_distribution<double> d(0, extent);
    Graph g;
    for (uint32_t i = 0; i < points; ++i) g.p.push_back({d(rng), d(rng)});
    for (uint32_t i = 0; i < segments; ++i) g.s.insert(g.s.end(), {uint32_t(rng() % points), uint32_t(rng() % points)});
    return g;
}

// Sector from `from` to `to` degrees with its apex at (ax, ay); other fields zero.
inline TSECTOR sector(double from, double to, double ax = 0.0, double ay = 0.0)
{
    TSECTOR s{};
    s.from = from;
    s.to = to;
    s.apex = {ax, ay, 0.0};
    return s;
}

}  // namespace gkb
