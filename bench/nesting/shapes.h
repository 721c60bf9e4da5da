// Outlines for the nesting benchmarks.
#pragma once
#include <cmath>
#include "qxGeo/polyline2d.h"

namespace nestbench {

// A crown seen from above: an oval with a few cusps, n points, counter-clockwise.
inline qxGeo::polyline2d toothOutline(double cx, double cy, double rx, double ry, int lobes, int n, double scale = 1)
{
    qxGeo::polyline2d p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n, r = 1 + 0.08 * std::cos(lobes * a);
        p.addPoint({cx + scale * rx * r * std::cos(a), cy + scale * ry * r * std::sin(a)});
    }
    return p;
}

inline qxGeo::polyline2d disc(double r, int n) { return toothOutline(0, 0, r, r, 0, n); }

} // namespace nestbench
