#include "pointGrid.h"
#include "pointHash.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include "qx/bulkIo.h"

namespace qxGeo::detail {

namespace {

constexpr uint32_t kNone = UINT32_MAX;

// Cells along one axis. Up to 2^52 cells from the origin a coordinate has a cell number;
// beyond, neighbouring doubles lie more than a tolerance apart, so only identical coordinates
// can weld there and the coordinate's own bits name its cell.
constexpr double kCellLimit = 4503599627370496.0; // 2^52

// floor(s) for |s| below 2^62, inline: std::floor is a library call on the base instruction set.
inline int64_t floorOf(double s) {
    const int64_t i = static_cast<int64_t>(s);
    return i - (s < static_cast<double>(i));
}

inline int64_t cellKey(double v, double cell) {
    const double s = v / cell;
    if (std::fabs(s) <= kCellLimit) return floorOf(s);
    return static_cast<int64_t>((bitsOf(v) >> 1) | (1ull << 62));
}

// A cell's side in tolerances. Wider cells hold more points, narrower ones make a search look
// at more cells; a point's sphere mostly stays inside one cell of four tolerances per axis.
constexpr double kCellSide = 4;

// The cells that a tolerance sphere around v may reach; the margins absorb the rounding of
// the cell numbers (at most four cells).
inline void cellRange(double v, double cell, int64_t& lo, int64_t& hi) {
    constexpr double reach = 1 / kCellSide;
    const double s = v / cell;
    if (!(std::fabs(s) <= kCellLimit)) {
        lo = hi = cellKey(v, cell);
        return;
    }
    if (std::fabs(s) < 4.0e9) {
        lo = floorOf(s - reach - 1e-6);
        hi = floorOf(s + reach + 1e-6);
    } else {
        lo = floorOf(s - reach) - 1;
        hi = floorOf(s + reach) + 1;
    }
}

// Where a cell's probe starts, and its tag. The cells of a block of 4 x 4 x 4 share a run of 64
// slots, 2 x 2 x 2 of them in one cache line, so a search around a point, and the next point
// of the file, mostly read lines already fetched.
struct cellPlace {
    uint64_t start;
    uint32_t tag;
};

inline cellPlace placeOf(int64_t x, int64_t y, int64_t z) {
    const uint64_t block = mix(static_cast<uint64_t>(x >> 2), static_cast<uint64_t>(y >> 2), static_cast<uint64_t>(z >> 2));
    const uint64_t within = ((x & 2) << 4) | ((y & 2) << 3) | ((z & 2) << 2) | ((x & 1) << 2) | ((y & 1) << 1) | (z & 1);
    return {(block << 6) | within, static_cast<uint32_t>(block >> 32) ^ static_cast<uint32_t>(within)};
}

} // namespace

// Twice the slots there can be points, so the grid is never more than half full.
pointGrid::pointGrid(double tolerance, size_t capacity)
    : mTol(tolerance), mCell(kCellSide * tolerance), mCells(std::bit_ceil(std::max<size_t>(64, 2 * capacity))) {
    qx::reserveLarge(mNext, capacity);
}

// The slot of the cell, or the empty slot where the cell would go.
pointGrid::found pointGrid::slotOf(const point3d* pts, const int64_t cell[3]) const {
    const cellPlace at = placeOf(cell[0], cell[1], cell[2]);
    const size_t mask = mCells.size() - 1;
    for (size_t s = at.start & mask;; s = (s + 1) & mask) {
        const slot& c = mCells[s];
        if (c.ref == 0) return {s, at.tag};
        if (c.tag != at.tag) continue;
        const point3d& head = pts[c.ref - 1];
        if (cellKey(head.x(), mCell) == cell[0] && cellKey(head.y(), mCell) == cell[1] && cellKey(head.z(), mCell) == cell[2])
            return {s, at.tag};
    }
}

uint32_t pointGrid::pointFor(const point3d* pts, point3d p, uint32_t fresh, point3d later) {
    int64_t lo[3], hi[3];
    const size_t mask = mCells.size() - 1;
    for (int a = 0; a < 3; ++a) cellRange(later[a], mCell, lo[a], hi[a]);
    for (int64_t cx = lo[0]; cx <= hi[0]; ++cx)
        for (int64_t cy = lo[1]; cy <= hi[1]; ++cy)
            for (int64_t cz = lo[2]; cz <= hi[2]; ++cz) __builtin_prefetch(&mCells[placeOf(cx, cy, cz).start & mask]);
    int64_t own[3];
    for (int a = 0; a < 3; ++a) {
        cellRange(p[a], mCell, lo[a], hi[a]);
        own[a] = cellKey(p[a], mCell);
    }
    const double tol2 = mTol * mTol;
    uint32_t best = kNone;
    found home{};
    for (int64_t cx = lo[0]; cx <= hi[0]; ++cx)
        for (int64_t cy = lo[1]; cy <= hi[1]; ++cy)
            for (int64_t cz = lo[2]; cz <= hi[2]; ++cz) {
                const int64_t cell[3] = {cx, cy, cz};
                const found f = slotOf(pts, cell);
                if (cx == own[0] && cy == own[1] && cz == own[2]) home = f;
                for (uint32_t i = mCells[f.slot].ref - 1; i != kNone; i = mNext[i]) {
                    if (i >= best) continue;
                    const vector3d d = pts[i] - p;
                    if (d.lengthSquared() <= tol2) best = i;
                }
            }
    if (best != kNone) return best;
    // Filed in its own cell, which the search above looked at and left as it found it.
    slot& c = mCells[home.slot];
    mNext.push_back(c.ref - 1);
    c = slot{home.tag, fresh + 1};
    return fresh;
}

} // namespace qxGeo::detail
