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

// A cell's side in tolerances. Wider cells hold more points, narrower ones make a search look
// at more cells; a point's sphere mostly stays inside one cell of four tolerances per axis.
constexpr double kCellSide = 4;

// Along one axis: the cells that a tolerance sphere around v may reach, `count` of them from
// `lo` on, and which of them holds v. The margins absorb the rounding of the cell numbers; up
// to 4e9 cells from the origin it is small enough that a sphere reaches at most two.
struct axisCells {
    int64_t lo;
    int count, own;
};

inline axisCells cellsAround(double v, double cell) {
    constexpr double reach = 1 / kCellSide;
    constexpr double margin = 1e-6;
    const double s = v / cell;
    if (!(std::fabs(s) <= kCellLimit)) return {static_cast<int64_t>((bitsOf(v) >> 1) | (1ull << 62)), 1, 0};
    const int64_t own = floorOf(s);
    if (std::fabs(s) < 4.0e9) {
        const double in = s - static_cast<double>(own);
        const int below = in < reach + margin, above = in > 1 - reach - margin;
        return {own - below, 1 + below + above, below};
    }
    const int64_t lo = floorOf(s - reach) - 1, hi = floorOf(s + reach) + 1;
    return {lo, static_cast<int>(hi - lo + 1), static_cast<int>(own - lo)};
}

// Where a cell's probe starts, and its tag. The cells of a block of 4 x 4 x 4 share a run of 64
// slots, 2 x 2 x 2 of them in one cache line, so a search around a point, and the next point
// of the file, mostly read lines already fetched. The block's hash folds one product per
// axis, so the cells of a search share the axes' work.
struct axisPart {
    uint64_t block;  // the block number's product
    uint32_t within; // the cell's bits in its block's run
};

constexpr uint64_t kAxisFactor[3] = {0x9E3779B97F4A7C15ull, 0xC2B2AE3D27D4EB4Full, 0x165667B19E3779F9ull};

inline axisPart partOf(int a, int64_t c) {
    const uint32_t low = static_cast<uint32_t>(c & 3);
    return {static_cast<uint64_t>(c >> 2) * kAxisFactor[a], (((low & 2) << 4) | ((low & 1) << 2)) >> a};
}

inline uint64_t blockHash(uint64_t parts) {
    uint64_t h = parts ^ (parts >> 29);
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

} // namespace

// Twice the slots there can be points, so the grid is never more than half full.
pointGrid::pointGrid(double tolerance, size_t capacity)
    : mTol(tolerance), mCell(kCellSide * tolerance), mCells(std::bit_ceil(std::max<size_t>(64, 2 * capacity))) {
    qx::reserveLarge(mNext, capacity);
}

// The slot of the cell with this place, or the empty slot where it would go.
size_t pointGrid::slotOf(size_t s, uint32_t tag) const {
    const size_t mask = mCells.size() - 1;
    while (mCells[s].ref != 0 && mCells[s].tag != tag) s = (s + 1) & mask;
    return s;
}

void pointGrid::planFor(const point3d& p, plan& r) const {
    axisPart part[3][kMaxAxisCells];
    int count[3], own[3];
    for (int a = 0; a < 3; ++a) {
        const axisCells c = cellsAround(p[a], mCell);
        count[a] = c.count;
        own[a] = c.own;
        for (int k = 0; k < c.count; ++k) part[a][k] = partOf(a, c.lo + k);
    }
    const size_t mask = mCells.size() - 1;
    uint32_t i = 0;
    for (int x = 0; x < count[0]; ++x)
        for (int y = 0; y < count[1]; ++y)
            for (int z = 0; z < count[2]; ++z, ++i) {
                const uint64_t block = blockHash(part[0][x].block ^ part[1][y].block ^ part[2][z].block);
                const uint32_t within = part[0][x].within | part[1][y].within | part[2][z].within;
                r.start[i] = ((block << 6) | within) & mask;
                r.tag[i] = static_cast<uint32_t>(block >> 32) ^ within;
                __builtin_prefetch(&mCells[r.start[i]]);
            }
    r.cells = i;
    r.own = static_cast<uint32_t>((own[0] * count[1] + own[1]) * count[2] + own[2]);
}

uint32_t pointGrid::pointFor(const point3d* pts, const point3d& p, uint32_t fresh, const plan& around) {
    const double tol2 = mTol * mTol;
    uint32_t best = kNone;
    size_t home = 0;
    for (uint32_t k = 0; k < around.cells; ++k) {
        const size_t s = slotOf(around.start[k], around.tag[k]);
        if (k == around.own) home = s;
        for (uint32_t i = mCells[s].ref - 1; i != kNone; i = mNext[i]) {
            if (i >= best) continue;
            const vector3d d = pts[i] - p;
            if (d.lengthSquared() <= tol2) best = i;
        }
    }
    if (best != kNone) return best;
    // Filed in its own cell, which the search above looked at and left as it found it.
    slot& c = mCells[home];
    mNext.push_back(c.ref - 1);
    c = slot{around.tag[around.own], fresh + 1};
    return fresh;
}

} // namespace qxGeo::detail
