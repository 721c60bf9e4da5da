#include "welder.h"
#include <cmath>
#include <cstring>
#include "qx/exception.h"

namespace qxGeo::detail {

namespace {

constexpr uint32_t kEmpty = UINT32_MAX;

// -0 and +0 are the same coordinate.
inline uint64_t bitsOf(double d) {
    d += 0.0;
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return b;
}

inline uint64_t mix(uint64_t a, uint64_t b, uint64_t c) {
    uint64_t h = a * 0x9E3779B97F4A7C15ull;
    h ^= (b * 0xC2B2AE3D27D4EB4Full) + (h << 6) + (h >> 2);
    h ^= (c * 0x165667B19E3779F9ull) + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xD6E8FEB86659FD93ull;
    return h ^ (h >> 32);
}

inline uint64_t hashPoint(const point3d& p) { return mix(bitsOf(p.x()), bitsOf(p.y()), bitsOf(p.z())); }

size_t powerOfTwoAtLeast(size_t n) {
    size_t c = 64;
    while (c < n) c <<= 1;
    return c;
}

// Cells along one axis. Up to 2^52 cells from the origin a coordinate has a cell number;
// beyond, neighbouring doubles lie more than a tolerance apart, so only identical coordinates
// can weld there and the coordinate's own bits name its cell.
constexpr double kCellLimit = 4503599627370496.0; // 2^52

inline int64_t cellKey(double v, double cell) {
    const double s = v / cell;
    if (std::fabs(s) <= kCellLimit) return static_cast<int64_t>(std::floor(s));
    return static_cast<int64_t>((bitsOf(v) >> 1) | (1ull << 62));
}

// The cells that a tolerance sphere around v may reach; the margins absorb the rounding of
// the cell numbers (at most four cells).
inline void cellRange(double v, double cell, int64_t& lo, int64_t& hi) {
    const double s = v / cell;
    if (!(std::fabs(s) <= kCellLimit)) {
        lo = hi = cellKey(v, cell);
        return;
    }
    if (std::fabs(s) < 4.0e9) {
        lo = static_cast<int64_t>(std::floor(s - 0.5 - 1e-6));
        hi = static_cast<int64_t>(std::floor(s + 0.5 + 1e-6));
    } else {
        lo = static_cast<int64_t>(std::floor(s - 0.5)) - 1;
        hi = static_cast<int64_t>(std::floor(s + 0.5)) + 1;
    }
}

} // namespace

welder::welder(double tolerance, size_t expectedCorners) : mTol(tolerance) {
    if (std::isnan(tolerance)) throw qx::unexpectedErrorException(u"%s", u"welding tolerance is not a number");
    for (uint32_t& i : mRecentIndex) i = kEmpty;
    if (mTol < 0) {
        qx::reserveLarge(mPoints, expectedCorners);
    } else {
        // Closed meshes have about one point per six corners.
        qx::reserveLarge(mPoints, expectedCorners / 5 + 16);
        // Distinct corners are about a sixth of all: tables of a third stay half empty.
        const size_t slots = powerOfTwoAtLeast(expectedCorners / 3);
        qx::reserveLarge(mExactSlots, slots);
        mExactSlots.assign(slots, kEmpty);
        if (mTol > 0) {
            mCell = 2 * mTol;
            qx::reserveLarge(mExact, expectedCorners / 5 + 16);
            qx::reserveLarge(mExactToPoint, expectedCorners / 5 + 16);
            qx::reserveLarge(mCells, slots);
            mCells.assign(slots, cell{0, 0, 0, kEmpty});
            qx::reserveLarge(mNext, expectedCorners / 5 + 16);
        }
    }
    qx::reserveLarge(mPatches, expectedCorners / 3);
}

welder::~welder() = default;

void welder::addTriangle(const double c[9]) {
    uint32_t idx[3];
    for (int k = 0; k < 3; ++k) idx[k] = recentOrNew(c + 3 * k);
    for (int k = 0; k < 3; ++k) {
        mRecent[k] = point3d(c[3 * k], c[3 * k + 1], c[3 * k + 2]);
        mRecentIndex[k] = idx[k];
    }
    addPatch(idx[0], idx[1], idx[2]);
}

// Equal coordinates always weld to the same point, so a corner of the previous triangle
// answers without the hash. Without welding every corner is a point of its own.
uint32_t welder::recentOrNew(const double* c) {
    if (mTol >= 0)
        for (int r = 0; r < 3; ++r)
            if (mRecentIndex[r] != kEmpty && mRecent[r].x() == c[0] && mRecent[r].y() == c[1] && mRecent[r].z() == c[2])
                return mRecentIndex[r];
    return pointFor(c[0], c[1], c[2]);
}

void welder::addPatch(uint32_t a, uint32_t b, uint32_t c) {
    mCorners += 3;
    if (a == b || b == c || a == c) {
        ++mDropped;
        return;
    }
    mPatches.push_back({{a, b, c}});
}

mesh3d welder::take() { return mesh3d(std::move(mPoints), std::move(mPatches)); }

uint32_t welder::pointFor(double x, double y, double z) {
    const point3d p(x, y, z);
    if (mTol < 0) {
        if (mPoints.size() >= kEmpty) throw qx::unexpectedErrorException(u"%s", u"mesh point table full");
        mPoints.push_back(p);
        return static_cast<uint32_t>(mPoints.size() - 1);
    }
    bool found;
    const uint32_t slot = exactSlot(p, found);
    if (found) return mTol > 0 ? mExactToPoint[mExactSlots[slot]] : mExactSlots[slot];

    if (mPoints.size() >= kEmpty - 1) throw qx::unexpectedErrorException(u"%s", u"mesh point table full");
    uint32_t index;
    if (mTol > 0) {
        index = nearestWithin(p);
        if (index == kEmpty) {
            index = static_cast<uint32_t>(mPoints.size());
            mPoints.push_back(p);
            insertIntoGrid(index);
        }
        mExactSlots[slot] = static_cast<uint32_t>(mExact.size());
        mExact.push_back(p);
        mExactToPoint.push_back(index);
    } else {
        index = static_cast<uint32_t>(mPoints.size());
        mPoints.push_back(p);
        mExactSlots[slot] = index;
    }
    if (++mExactUsed * 2 > mExactSlots.size()) growExact();
    return index;
}

uint32_t welder::exactSlot(const point3d& p, bool& found) {
    const std::vector<point3d>& keys = mTol > 0 ? mExact : mPoints;
    const size_t mask = mExactSlots.size() - 1;
    for (size_t s = hashPoint(p) & mask;; s = (s + 1) & mask) {
        const uint32_t v = mExactSlots[s];
        if (v == kEmpty) { found = false; return static_cast<uint32_t>(s); }
        const point3d& k = keys[v];
        if (k.x() == p.x() && k.y() == p.y() && k.z() == p.z()) { found = true; return static_cast<uint32_t>(s); }
    }
}

void welder::growExact() {
    const std::vector<point3d>& keys = mTol > 0 ? mExact : mPoints;
    std::vector<uint32_t> slots(mExactSlots.size() * 2, kEmpty);
    const size_t mask = slots.size() - 1;
    for (uint32_t v : mExactSlots) {
        if (v == kEmpty) continue;
        size_t s = hashPoint(keys[v]) & mask;
        while (slots[s] != kEmpty) s = (s + 1) & mask;
        slots[s] = v;
    }
    mExactSlots.swap(slots);
}

// The earliest welded point within the tolerance, searching the cells that the tolerance
// sphere may reach.
uint32_t welder::nearestWithin(const point3d& p) {
    int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) cellRange(p[a], mCell, lo[a], hi[a]);
    const double tol2 = mTol * mTol;
    const size_t mask = mCells.size() - 1;
    uint32_t best = kEmpty;
    for (int64_t cx = lo[0]; cx <= hi[0]; ++cx)
        for (int64_t cy = lo[1]; cy <= hi[1]; ++cy)
            for (int64_t cz = lo[2]; cz <= hi[2]; ++cz) {
                size_t s = mix(static_cast<uint64_t>(cx), static_cast<uint64_t>(cy), static_cast<uint64_t>(cz)) & mask;
                for (;; s = (s + 1) & mask) {
                    const cell& c = mCells[s];
                    if (c.head == kEmpty) break;
                    if (c.x != cx || c.y != cy || c.z != cz) continue;
                    for (uint32_t i = c.head; i != kEmpty; i = mNext[i]) {
                        if (i >= best) continue;
                        const vector3d d = mPoints[i] - p;
                        if (d.lengthSquared() <= tol2) best = i;
                    }
                    break;
                }
            }
    return best;
}

void welder::insertIntoGrid(uint32_t index) {
    const point3d& p = mPoints[index];
    const int64_t cx = cellKey(p.x(), mCell), cy = cellKey(p.y(), mCell), cz = cellKey(p.z(), mCell);
    const size_t mask = mCells.size() - 1;
    mNext.push_back(kEmpty);
    for (size_t s = mix(static_cast<uint64_t>(cx), static_cast<uint64_t>(cy), static_cast<uint64_t>(cz)) & mask;;
         s = (s + 1) & mask) {
        cell& c = mCells[s];
        if (c.head == kEmpty) {
            c = cell{cx, cy, cz, index};
            break;
        }
        if (c.x == cx && c.y == cy && c.z == cz) {
            mNext[index] = c.head;
            c.head = index;
            return;
        }
    }
    if (++mCellsUsed * 2 > mCells.size()) growGrid();
}

void welder::growGrid() {
    std::vector<cell> cells(mCells.size() * 2, cell{0, 0, 0, kEmpty});
    const size_t mask = cells.size() - 1;
    for (const cell& c : mCells) {
        if (c.head == kEmpty) continue;
        size_t s = mix(static_cast<uint64_t>(c.x), static_cast<uint64_t>(c.y), static_cast<uint64_t>(c.z)) & mask;
        while (cells[s].head != kEmpty) s = (s + 1) & mask;
        cells[s] = c;
    }
    mCells.swap(cells);
}

} // namespace qxGeo::detail
