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

// How far ahead, in corners, a slot is fetched before it is looked at: enough to cover a
// memory access, few enough to stay in the cache.
constexpr size_t kAhead = 24;
// Triangles per batch of hashes.
constexpr size_t kHashBatch = 128;
constexpr size_t kKnownSlots = 8192;

inline void prefetch(const void* p) { __builtin_prefetch(p, 1, 3); }
inline size_t knownIndex(uint64_t hash) { return (hash >> 20) & (kKnownSlots - 1); }
inline uint32_t tagOf(uint64_t hash) { return static_cast<uint32_t>(hash >> 32); }

inline uint64_t hashCell(int64_t x, int64_t y, int64_t z) {
    return mix(static_cast<uint64_t>(x), static_cast<uint64_t>(y), static_cast<uint64_t>(z));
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
        mExactSlots.assign(slots, slot{0, kEmpty});
        mKnown.assign(kKnownSlots, known{0, 0, 0, kEmpty});
        if (mTol > 0) {
            mCell = 2 * mTol;
            qx::reserveLarge(mExact, expectedCorners / 5 + 16);
            qx::reserveLarge(mExactToPoint, expectedCorners / 5 + 16);
            qx::reserveLarge(mCells, slots);
            mCells.assign(slots, slot{0, kEmpty});
            qx::reserveLarge(mNext, expectedCorners / 5 + 16);
        }
    }
    qx::reserveLarge(mPatches, expectedCorners / 3);
}

welder::~welder() = default;

void welder::addTriangles(const double* c, size_t n) {
    uint64_t hash[3 * kHashBatch];
    for (size_t first = 0; first < n; first += kHashBatch) {
        const size_t count = n - first < kHashBatch ? n - first : kHashBatch;
        const double* b = c + 9 * first;
        if (mTol >= 0)
            for (size_t k = 0; k < 3 * count; ++k) {
                hash[k] = hashPoint(point3d(b[3 * k], b[3 * k + 1], b[3 * k + 2]));
                if (k < kAhead) fetchAhead(b + 3 * k, hash[k]);
            }
        for (size_t t = 0; t < count; ++t) {
            const double* tc = b + 9 * t;
            uint32_t idx[3];
            for (size_t k = 0; k < 3; ++k) {
                const size_t q = 3 * t + k;
                if (mTol >= 0 && q + kAhead < 3 * count) fetchAhead(b + 3 * (q + kAhead), hash[q + kAhead]);
                idx[k] = recentOrNew(tc + 3 * k, mTol >= 0 ? hash[q] : 0);
            }
            for (size_t k = 0; k < 3; ++k) {
                mRecent[k] = point3d(tc[3 * k], tc[3 * k + 1], tc[3 * k + 2]);
                mRecentIndex[k] = idx[k];
            }
            addPatch(idx[0], idx[1], idx[2]);
        }
    }
}

// A corner that the small table does not hold will be looked up in the big one: its slot is
// fetched now.
void welder::fetchAhead(const double* c, uint64_t hash) {
    const known& k = mKnown[knownIndex(hash)];
    if (k.point == kEmpty || k.x != c[0] || k.y != c[1] || k.z != c[2])
        prefetch(&mExactSlots[hash & (mExactSlots.size() - 1)]);
}

// Equal coordinates always weld to the same point, so a corner of the previous triangle, or
// one that the small table holds, answers without the big table. Without welding every corner
// is a point of its own.
uint32_t welder::recentOrNew(const double* c, uint64_t hash) {
    if (mTol < 0) return newPoint(point3d(c[0], c[1], c[2]));
    for (int r = 0; r < 3; ++r)
        if (mRecentIndex[r] != kEmpty && mRecent[r].x() == c[0] && mRecent[r].y() == c[1] && mRecent[r].z() == c[2])
            return mRecentIndex[r];
    known& k = mKnown[knownIndex(hash)];
    if (k.point != kEmpty && k.x == c[0] && k.y == c[1] && k.z == c[2]) return k.point;
    const point3d p(c[0], c[1], c[2]);
    const uint32_t index = pointFor(p, hash);
    k = known{p.x(), p.y(), p.z(), index};
    return index;
}

uint32_t welder::corner(double x, double y, double z) {
    const point3d p(x, y, z);
    return mTol < 0 ? newPoint(p) : pointFor(p, hashPoint(p));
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

uint32_t welder::newPoint(const point3d& p) {
    if (mPoints.size() >= (mTol < 0 ? kEmpty : kEmpty - 1))
        throw qx::unexpectedErrorException(u"%s", u"mesh point table full");
    mPoints.push_back(p);
    return static_cast<uint32_t>(mPoints.size() - 1);
}

// The point of an exact coordinate: the one it became before, else the one it welds to now.
uint32_t welder::pointFor(const point3d& p, uint64_t hash) {
    const std::vector<point3d>& keys = mTol > 0 ? mExact : mPoints;
    const size_t mask = mExactSlots.size() - 1;
    const uint32_t tag = tagOf(hash);
    size_t s = hash & mask;
    for (;; s = (s + 1) & mask) {
        const slot& e = mExactSlots[s];
        if (e.key == kEmpty) break;
        if (e.tag != tag) continue;
        const point3d& k = keys[e.key];
        if (k.x() == p.x() && k.y() == p.y() && k.z() == p.z()) return mTol > 0 ? mExactToPoint[e.key] : e.key;
    }
    uint32_t index = mTol > 0 ? nearestWithin(p) : kEmpty;
    if (index == kEmpty) {
        index = newPoint(p);
        if (mTol > 0) insertIntoGrid(index);
    }
    if (mTol > 0) {
        mExactSlots[s] = slot{tag, static_cast<uint32_t>(mExact.size())};
        mExact.push_back(p);
        mExactToPoint.push_back(index);
    } else {
        mExactSlots[s] = slot{tag, index};
    }
    if (++mExactUsed * 2 > mExactSlots.size()) growExact();
    return index;
}

void welder::growExact() {
    const std::vector<point3d>& keys = mTol > 0 ? mExact : mPoints;
    std::vector<slot> slots(mExactSlots.size() * 2, slot{0, kEmpty});
    const size_t mask = slots.size() - 1;
    for (const slot& e : mExactSlots) {
        if (e.key == kEmpty) continue;
        size_t s = hashPoint(keys[e.key]) & mask;
        while (slots[s].key != kEmpty) s = (s + 1) & mask;
        slots[s] = e;
    }
    mExactSlots.swap(slots);
}

// The earliest welded point within the tolerance, searching the cells that the tolerance
// sphere may reach; the first cells' slots are fetched together before any is looked at.
uint32_t welder::nearestWithin(const point3d& p) {
    int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) cellRange(p[a], mCell, lo[a], hi[a]);
    const size_t mask = mCells.size() - 1;
    constexpr int kNear = 8;
    uint64_t hashes[kNear];
    int n = 0;
    for (int64_t cx = lo[0]; cx <= hi[0]; ++cx)
        for (int64_t cy = lo[1]; cy <= hi[1]; ++cy)
            for (int64_t cz = lo[2]; cz <= hi[2] && n < kNear; ++cz, ++n) {
                hashes[n] = hashCell(cx, cy, cz);
                prefetch(&mCells[hashes[n] & mask]);
            }
    const double tol2 = mTol * mTol;
    uint32_t best = kEmpty;
    int k = 0;
    for (int64_t cx = lo[0]; cx <= hi[0]; ++cx)
        for (int64_t cy = lo[1]; cy <= hi[1]; ++cy)
            for (int64_t cz = lo[2]; cz <= hi[2]; ++cz, ++k) {
                const uint64_t h = k < kNear ? hashes[k] : hashCell(cx, cy, cz);
                for (size_t s = h & mask;; s = (s + 1) & mask) {
                    const slot& c = mCells[s];
                    if (c.key == kEmpty) break;
                    if (c.tag != tagOf(h)) continue;
                    const point3d& head = mPoints[c.key];
                    if (cellKey(head.x(), mCell) != cx || cellKey(head.y(), mCell) != cy || cellKey(head.z(), mCell) != cz)
                        continue;
                    for (uint32_t i = c.key; i != kEmpty; i = mNext[i]) {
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
    const uint64_t h = hashCell(cx, cy, cz);
    const size_t mask = mCells.size() - 1;
    mNext.push_back(kEmpty);
    for (size_t s = h & mask;; s = (s + 1) & mask) {
        slot& c = mCells[s];
        if (c.key == kEmpty) {
            c = slot{tagOf(h), index};
            break;
        }
        if (c.tag != tagOf(h)) continue;
        const point3d& head = mPoints[c.key];
        if (cellKey(head.x(), mCell) == cx && cellKey(head.y(), mCell) == cy && cellKey(head.z(), mCell) == cz) {
            mNext[index] = c.key;
            c.key = index;
            return;
        }
    }
    if (++mCellsUsed * 2 > mCells.size()) growGrid();
}

void welder::growGrid() {
    std::vector<slot> cells(mCells.size() * 2, slot{0, kEmpty});
    const size_t mask = cells.size() - 1;
    for (const slot& c : mCells) {
        if (c.key == kEmpty) continue;
        const point3d& head = mPoints[c.key];
        size_t s = hashCell(cellKey(head.x(), mCell), cellKey(head.y(), mCell), cellKey(head.z(), mCell)) & mask;
        while (cells[s].key != kEmpty) s = (s + 1) & mask;
        cells[s] = c;
    }
    mCells.swap(cells);
}

} // namespace qxGeo::detail
