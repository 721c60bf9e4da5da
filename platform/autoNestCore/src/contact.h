// Exact, cheap proofs that an overlap term is zero, so that Clipper runs only where two
// outlines meet. Every test is in the integer grid, with 128-bit products; "no" never
// means "overlaps", it means "not proven free" and the caller measures.
#pragma once
#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>
#include "insideIndex.h"
#include "region.h"

namespace anc {

// Grid units squared: a solid contour's least area, a thousand times what counts as no overlap.
constexpr double kSolidArea = 1e6;

// A region with its edges bucketed on a uniform grid and its contours' boxes,
// built once for each region that stays in place (the blank, the fixed set). A region of the
// fixed set is indexed when it is first searched: a cloud of specks is often added at a size
// no land is searched at.
struct indexedRegion {
    region shape;
    std::vector<ClipperLib::IntRect> ringBox;
    ClipperLib::IntRect box{0, 0, -1, -1};
    // Edge grid: cells of side cell from (gx, gy), nx by ny, edges of cell c at
    // edges[start[c] .. start[c + 1]), each with its points at hand.
    struct gridEdge {
        ClipperLib::IntPoint u, v;
        uint32_t ring, index;  // contour, index of u in it
    };
    ClipperLib::cInt gx = 0, gy = 0, cell = 1;
    double perCell = 1;  // 1 / cell
    int nx = 0, ny = 0;
    std::vector<uint32_t> start;
    std::vector<gridEdge> edges;
    // Edges listed in the cells below row y and left of column x, at filled[y * (nx + 1) + x].
    std::vector<uint32_t> filled;
    // Per contour, whether it is solid: an outer one of at least kSolidArea whose box's cells list
    // no edge of another contour, so that the region holds all that it encloses.
    std::vector<uint8_t> solid;
    // The contours by the cell of their first point, ascending in each cell, with that point.
    struct firstPoint {
        ClipperLib::IntPoint at;
        uint32_t ring;
    };
    std::vector<uint32_t> firstStart;
    std::vector<firstPoint> firsts;
    insideIndex inside;  // which points lie strictly inside, band by band

    bool indexed = true;  // false while it holds its shape alone

    indexedRegion() = default;
    explicit indexedRegion(region r);
    // The shape alone, indexed by index().
    static indexedRegion unindexed(region r);
    void index();
    bool empty() const { return shape.empty(); }
    // The contours whose first point lies in the closed box b, ascending, into out.
    void ringsStartingIn(const ClipperLib::IntRect& b, std::vector<uint32_t>& out) const;
    // Calls visit(contour) for each of them, in the grid's order, until it returns true;
    // returns whether it did.
    template <class Visit> bool anyRingStartingIn(const ClipperLib::IntRect& b, Visit visit) const;
    // Whether any edge is listed in the cells of columns x0..x1 and rows y0..y1.
    bool edgesIn(int x0, int y0, int x1, int y1) const;

private:
    void build();
    void markSolid();
};

template <class Visit> bool indexedRegion::anyRingStartingIn(const ClipperLib::IntRect& b, Visit visit) const
{
    if (b.left > b.right || box.left > box.right || b.left > box.right || box.left > b.right || b.top > box.bottom ||
        box.top > b.bottom)
        return false;
    using ClipperLib::cInt;
    const int cx0 = static_cast<int>(std::max<cInt>(0, (b.left - gx) / cell));
    const int cx1 = static_cast<int>(std::min<cInt>(nx - 1, (b.right - gx) / cell));
    const int cy0 = static_cast<int>(std::max<cInt>(0, (b.top - gy) / cell));
    const int cy1 = static_cast<int>(std::min<cInt>(ny - 1, (b.bottom - gy) / cell));
    for (int cy = cy0; cy <= cy1; ++cy)
        for (int cx = cx0; cx <= cx1; ++cx) {
            const size_t c = static_cast<size_t>(cy) * static_cast<size_t>(nx) + static_cast<size_t>(cx);
            for (uint32_t j = firstStart[c]; j < firstStart[c + 1]; ++j) {
                const ClipperLib::IntPoint& q = firsts[j].at;
                if (q.X >= b.left && q.X <= b.right && q.Y >= b.top && q.Y <= b.bottom && visit(firsts[j].ring)) return true;
            }
        }
    return false;
}

// A region of the fixed set, shared by a green region that is its red one's twin.
using fixedItem = std::shared_ptr<indexedRegion>;

// The box of a contour's points (empty, right < left, for none).
ClipperLib::IntRect boxOf(const ClipperLib::Path& p);
// Whether the closed boxes share a point (an empty box, right < left, meets nothing).
bool meets(const ClipperLib::IntRect& a, const ClipperLib::IntRect& b);

// A region moving by integer shifts, with its contours' boxes computed once.
struct movingRegion {
    region shape;
    std::vector<ClipperLib::IntRect> ringBox;
    // The edges of each contour in runs of a few, in order, each with the box of its points: a
    // run whose cells in a fixed region's grid list no edge meets none of them.
    struct edgeRun {
        uint32_t ring, first, end;  // edges first .. end - 1 of the contour
        ClipperLib::IntRect box;
    };
    std::vector<edgeRun> runs;
    ClipperLib::IntRect box{0, 0, -1, -1};
    double area = 0;  // grid units squared
    insideIndex inside;  // in its own place: ask at q - (dx, dy)
    movingRegion() = default;
    explicit movingRegion(region r);
};

// True when the interiors of m shifted by (dx, dy) and of f are proven disjoint.
bool provenApart(const movingRegion& m, ClipperLib::cInt dx, ClipperLib::cInt dy, const indexedRegion& f);
// True when m shifted by (dx, dy) is proven to lie inside f (nothing of it outside).
bool provenInside(const movingRegion& m, ClipperLib::cInt dx, ClipperLib::cInt dy, const indexedRegion& f);
// True when the box of m shifted by (dx, dy) lies within the box of f, touching it or not.
bool boxWithin(const movingRegion& m, ClipperLib::cInt dx, ClipperLib::cInt dy, const indexedRegion& f);

// True when a solid contour of f lies wholly inside m shifted by (dx, dy), and no edge of m or
// of the others comes into its box: Clipper then measures all of its area as overlap, with
// nothing to round. self among others is passed over.
bool solidContourInside(const movingRegion& m, ClipperLib::cInt dx, ClipperLib::cInt dy, const indexedRegion& f,
                        const std::vector<const indexedRegion*>& others);

// The area of m shifted by (dx, dy) and f in common, in grid units squared, from the pieces of
// each boundary inside the other region, with the slack within which Clipper's area of the
// same intersection lies. False when the boundaries touch without crossing cleanly.
bool crossArea(const movingRegion& m, ClipperLib::cInt dx, ClipperLib::cInt dy, const indexedRegion& f, double& area,
               double& slack);

} // namespace anc
