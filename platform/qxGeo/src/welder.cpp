#include "welder.h"
#include "pointHash.h"
#include <cmath>
#include <cstring>
#include <memory>
#include "qx/exception.h"

namespace qxGeo::detail {

namespace {

constexpr uint32_t kEmpty = UINT32_MAX;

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
        lo = static_cast<int64_t>(std::floor(s - reach - 1e-6));
        hi = static_cast<int64_t>(std::floor(s + reach + 1e-6));
    } else {
        lo = static_cast<int64_t>(std::floor(s - reach)) - 1;
        hi = static_cast<int64_t>(std::floor(s + reach)) + 1;
    }
}

constexpr size_t kKnownSlots = 8192;
// Stand-ins per partition of the search for equal ones, at most: its records and its table
// stay in the second-level cache.
constexpr size_t kPartition = 4096;

inline size_t knownIndex(uint64_t hash) { return (hash >> 20) & (kKnownSlots - 1); }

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

// A stand-in filed in its partition, with the low bits of its hash.
struct filed {
    double x, y, z;
    uint32_t ref, hash;
};

inline bool sameAt(const filed& a, const filed& b) {
    return a.hash == b.hash && a.x == b.x && a.y == b.y && a.z == b.z;
}

} // namespace

welder::welder(double tolerance, size_t expectedCorners) : mTol(tolerance) {
    if (std::isnan(tolerance)) throw qx::unexpectedErrorException(u"%s", u"welding tolerance is not a number");
    for (uint32_t& i : mRecentRef) i = kEmpty;
    if (mTol < 0) {
        qx::reserveLarge(mPoints, expectedCorners);
    } else {
        // Closed meshes have about one point per six corners; the caches miss a few more.
        qx::reserveLarge(mPoints, expectedCorners / 4 + 16);
        qx::reserveLarge(mHashes, expectedCorners / 4 + 16);
        mKnown.assign(kKnownSlots, known{0, 0, 0, kEmpty});
        if (mTol > 0) mCell = kCellSide * mTol;
    }
    qx::reserveLarge(mPatches, expectedCorners / 3);
}

welder::~welder() = default;

void welder::addTriangles(const double* c, size_t n) {
    for (size_t t = 0; t < n; ++t, c += 9) {
        uint32_t ref[3];
        for (int k = 0; k < 3; ++k) ref[k] = mTol < 0 ? newEntry(point3d(c[3 * k], c[3 * k + 1], c[3 * k + 2])) : standIn(c + 3 * k);
        for (int k = 0; k < 3; ++k) {
            mRecent[k] = point3d(c[3 * k], c[3 * k + 1], c[3 * k + 2]);
            mRecentRef[k] = ref[k];
        }
        addPatch(ref[0], ref[1], ref[2]);
    }
}

// Equal coordinates always weld to the same point, so a corner of the previous triangle, or
// one that the small table holds, takes the stand-in it had; any other gets a new one.
uint32_t welder::standIn(const double* c) {
    for (int r = 0; r < 3; ++r)
        if (mRecentRef[r] != kEmpty && mRecent[r].x() == c[0] && mRecent[r].y() == c[1] && mRecent[r].z() == c[2])
            return mRecentRef[r];
    const point3d p(c[0], c[1], c[2]);
    const uint64_t hash = hashPoint(p);
    known& k = mKnown[knownIndex(hash)];
    if (k.ref != kEmpty && k.x == c[0] && k.y == c[1] && k.z == c[2]) return k.ref;
    k = known{c[0], c[1], c[2], newEntry(p)};
    mHashes.push_back(hash);
    return k.ref;
}

uint32_t welder::corner(double x, double y, double z) {
    const double c[3] = {x, y, z};
    return mTol < 0 ? newEntry(point3d(x, y, z)) : standIn(c);
}

void welder::addPatch(uint32_t a, uint32_t b, uint32_t c) {
    mCorners += 3;
    mPatches.push_back({{a, b, c}});
}

size_t welder::droppedTriangles() {
    finish();
    return mDropped;
}

mesh3d welder::take() {
    finish();
    return mesh3d(std::move(mPoints), std::move(mPatches));
}

uint32_t welder::newEntry(const point3d& p) {
    if (mPoints.size() >= (mTol < 0 ? kEmpty : kEmpty - 1))
        throw qx::unexpectedErrorException(u"%s", u"mesh point table full");
    mPoints.push_back(p);
    return static_cast<uint32_t>(mPoints.size() - 1);
}

void welder::finish() {
    if (mFinished) return;
    mFinished = true;
    if (mTol < 0) {
        rewritePatches(nullptr);
        return;
    }
    const std::vector<uint32_t> pointOf = makePoints(firstOfEqual());
    rewritePatches(pointOf.data());
    mHashes = {};
    mKnown = {};
}

// For every stand-in the earliest one with equal coordinates. The stand-ins are filed by hash
// into partitions, in order, and each partition is searched with a table of its own.
std::vector<uint32_t> welder::firstOfEqual() const {
    const size_t n = mPoints.size();
    int bits = 0;
    while ((n >> bits) > kPartition) ++bits;
    const auto partOf = [bits](uint64_t h) { return bits ? static_cast<size_t>(h >> (64 - bits)) : 0; };
    std::vector<size_t> start((size_t(1) << bits) + 1, 0);
    for (uint64_t h : mHashes) ++start[partOf(h) + 1];
    for (size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
    // Written whole before it is read: no zeroing.
    const std::unique_ptr<filed[]> filedAt(new filed[n]);
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t k = 0; k < n; ++k) {
        const point3d& q = mPoints[k];
        filedAt[next[partOf(mHashes[k])]++] =
            filed{q.x(), q.y(), q.z(), static_cast<uint32_t>(k), static_cast<uint32_t>(mHashes[k])};
    }
    std::vector<uint32_t> first(n), table;
    for (size_t p = 0; p + 1 < start.size(); ++p) {
        table.assign(powerOfTwoAtLeast(2 * (start[p + 1] - start[p])), kEmpty);
        const size_t mask = table.size() - 1;
        for (size_t i = start[p]; i < start[p + 1]; ++i) {
            const filed& f = filedAt[i];
            size_t s = f.hash & mask;
            while (table[s] != kEmpty && !sameAt(filedAt[table[s]], f)) s = (s + 1) & mask;
            if (table[s] == kEmpty) table[s] = static_cast<uint32_t>(i);
            first[f.ref] = filedAt[table[s]].ref;
        }
    }
    return first;
}

// The points in first-use order, made in place of the stand-ins: the first stand-in at its
// coordinates becomes a new point or, with a tolerance, joins the earliest point within it;
// the others take their first's point. Gives each stand-in's point.
std::vector<uint32_t> welder::makePoints(std::vector<uint32_t> pointOf) {
    const size_t n = mPoints.size();
    if (mTol > 0) {
        size_t firsts = 0;
        for (size_t k = 0; k < n; ++k) firsts += pointOf[k] == k;
        mCells = zeroedTable<slot>(powerOfTwoAtLeast(2 * firsts));
        qx::reserveLarge(mNext, firsts);
    }
    size_t points = 0;
    for (size_t k = 0; k < n; ++k) {
        if (pointOf[k] != k) {
            pointOf[k] = pointOf[pointOf[k]];
            continue;
        }
        uint32_t index = mTol > 0 ? nearestWithin(mPoints[k]) : kEmpty;
        if (index == kEmpty) {
            index = static_cast<uint32_t>(points);
            mPoints[points++] = mPoints[k];
            if (mTol > 0) insertIntoGrid(index);
        }
        pointOf[k] = index;
    }
    mPoints.resize(points);
    return pointOf;
}

// Triangles on their points (stand-ins through pointOf, unless it is null); a triangle two of
// whose corners became one point is dropped.
void welder::rewritePatches(const uint32_t* pointOf) {
    size_t kept = 0;
    for (const indexedTrianglePatch3d& t : mPatches) {
        const uint32_t a = pointOf ? pointOf[t[0]] : t[0], b = pointOf ? pointOf[t[1]] : t[1],
                       c = pointOf ? pointOf[t[2]] : t[2];
        if (a == b || b == c || a == c)
            ++mDropped;
        else
            mPatches[kept++] = {{a, b, c}};
    }
    mPatches.resize(kept);
}

// The earliest point within the tolerance, searching the cells that the tolerance sphere may
// reach.
uint32_t welder::nearestWithin(point3d p) const {
    int64_t lo[3], hi[3];
    for (int a = 0; a < 3; ++a) cellRange(p[a], mCell, lo[a], hi[a]);
    const size_t mask = mCells.size() - 1;
    const double tol2 = mTol * mTol;
    uint32_t best = kEmpty;
    for (int64_t cx = lo[0]; cx <= hi[0]; ++cx)
        for (int64_t cy = lo[1]; cy <= hi[1]; ++cy)
            for (int64_t cz = lo[2]; cz <= hi[2]; ++cz) {
                const cellPlace at = placeOf(cx, cy, cz);
                for (size_t s = at.start & mask;; s = (s + 1) & mask) {
                    const slot& c = mCells[s];
                    if (c.ref == 0) break;
                    if (c.tag != at.tag) continue;
                    const point3d& head = mPoints[c.ref - 1];
                    if (cellKey(head.x(), mCell) != cx || cellKey(head.y(), mCell) != cy || cellKey(head.z(), mCell) != cz)
                        continue;
                    for (uint32_t i = c.ref - 1; i != kEmpty; i = mNext[i]) {
                        if (i >= best) continue;
                        const vector3d d = mPoints[i] - p;
                        if (d.lengthSquared() <= tol2) best = i;
                    }
                    break;
                }
            }
    return best;
}

// The grid has room for twice the points there can be, so it is never more than half full.
void welder::insertIntoGrid(uint32_t index) {
    const point3d& p = mPoints[index];
    const int64_t cx = cellKey(p.x(), mCell), cy = cellKey(p.y(), mCell), cz = cellKey(p.z(), mCell);
    const cellPlace at = placeOf(cx, cy, cz);
    const size_t mask = mCells.size() - 1;
    mNext.push_back(kEmpty);
    for (size_t s = at.start & mask;; s = (s + 1) & mask) {
        slot& c = mCells[s];
        if (c.ref == 0) {
            c = slot{at.tag, index + 1};
            return;
        }
        if (c.tag != at.tag) continue;
        const point3d& head = mPoints[c.ref - 1];
        if (cellKey(head.x(), mCell) == cx && cellKey(head.y(), mCell) == cy && cellKey(head.z(), mCell) == cz) {
            mNext[index] = c.ref - 1;
            c.ref = index + 1;
            return;
        }
    }
}

} // namespace qxGeo::detail
