// Point tests of a region (strictly inside, winding number) from the edges of the one
// horizontal band that holds the point instead of every edge of every contour.
#pragma once
#include <cstdint>
#include <polyclipping/clipper.hpp>
#include <utility>
#include <vector>

namespace anc {

// The side of line ab on which c lies: 1 left, -1 right, 0 on it; exact, in 128-bit products.
inline int orient(const ClipperLib::IntPoint& a, const ClipperLib::IntPoint& b, const ClipperLib::IntPoint& c)
{
    using wide = __int128;
    const wide v = static_cast<wide>(b.X - a.X) * (c.Y - a.Y) - static_cast<wide>(b.Y - a.Y) * (c.X - a.X);
    return (v > 0) - (v < 0);
}

class insideIndex {
public:
    insideIndex() = default;
    explicit insideIndex(const ClipperLib::Paths& paths);

    // Each contour counted as Clipper's PointInPolygon counts it (even-odd along its own
    // edges), signed by its orientation; true when the sum is not 0 and q lies on no edge.
    bool strictlyInside(const ClipperLib::IntPoint& q) const;
    // The winding number of all the contours around q, which lies on none of them.
    int windingAround(const ClipperLib::IntPoint& q) const;

private:
    // The edges of the band that holds q (none when q lies above or below every band).
    std::pair<uint32_t, uint32_t> bandOf(const ClipperLib::IntPoint& q) const;
    struct edge {
        ClipperLib::IntPoint a, b;
        uint32_t ring;
    };
    ClipperLib::cInt y0 = 0, height = 1;  // band k holds y in [y0 + k height, y0 + (k + 1) height)
    std::vector<uint32_t> start;          // edges of band k at edges[start[k] .. start[k + 1]), by ring
    std::vector<edge> edges;
    std::vector<int8_t> sign;             // +1 for a counter-clockwise contour, -1 otherwise
};

} // namespace anc
