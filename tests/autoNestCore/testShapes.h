// Shapes the kernel's tests draw at random.
#pragma once
#include <polyclipping/clipper.hpp>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace testShapes {

// A convex polygon of n corners about (cx, cy), given in either direction from any corner.
inline ClipperLib::Path convex(std::mt19937& g, ClipperLib::cInt cx, ClipperLib::cInt cy, double radius, int n,
                               ClipperLib::cInt grid)
{
    std::uniform_real_distribution<double> turn(0, 2 * M_PI);
    std::vector<double> a(static_cast<size_t>(n));
    for (double& t : a) t = turn(g);
    std::sort(a.begin(), a.end());
    ClipperLib::Path p;
    for (double t : a) {
        const ClipperLib::IntPoint v{cx + std::llround(radius * std::cos(t) / grid) * grid,
                                     cy + std::llround(radius * std::sin(t) / grid) * grid};
        if (p.empty() || !(p.back() == v)) p.push_back(v);
    }
    if (g() % 2) ClipperLib::ReversePath(p);
    std::rotate(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(g() % p.size()), p.end());
    return p;
}

} // namespace testShapes
