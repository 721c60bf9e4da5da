#include "welder.h"
#include "meshReaders.h"
#include "pointHash.h"
#include "vectorClones.h"
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include "qx/bulkIo.h"
#include "qx/exception.h"

namespace qxGeo::detail {

namespace {

constexpr uint32_t kEmpty = UINT32_MAX;
constexpr size_t kKnownSlots = 16384;
// Stand-ins per partition of the search for equal ones, at most: its records and its table
// stay in the second-level cache.
constexpr size_t kPartition = 4096;
// Corners made room for at a time.
constexpr size_t kBatch = 768;
// Searches of the tolerance grid whose memory is asked for ahead of them.
constexpr size_t kAhead = 12;
constexpr size_t kRing = 16;
static_assert(kRing > kAhead && (kRing & (kRing - 1)) == 0);

// The key hashes of n corners of three coordinates each; float corners are hashed several at
// a time where the processor has wide registers.
QXGEO_VECTOR_CLONES void hashCorners(const float* c, size_t n, uint32_t* out) {
    for (size_t i = 0; i < n; ++i) out[i] = hashBits(bitsOf(c[3 * i]), bitsOf(c[3 * i + 1]), bitsOf(c[3 * i + 2]));
}
void hashCorners(const double* c, size_t n, uint32_t* out) {
    for (size_t i = 0; i < n; ++i) out[i] = hashBits(bitsOf(c[3 * i]), bitsOf(c[3 * i + 1]), bitsOf(c[3 * i + 2]));
}

[[noreturn]] void tableFull() { throw qx::unexpectedErrorException(u"%s", u"mesh point table full"); }

// A stand-in filed in its partition, with its key; the hash is made again from the key rather
// than moved along, which keeps float records to 16 bytes.
template <class Bits>
struct filed {
    Bits at[3];
    uint32_t ref;
};

template <class Bits>
inline bool sameAt(const filed<Bits>& a, const filed<Bits>& b) {
    return a.at[0] == b.at[0] && a.at[1] == b.at[1] && a.at[2] == b.at[2];
}

} // namespace

template <class Real>
basicWelder<Real>::basicWelder(double tolerance, size_t expectedCorners) : mTol(tolerance) {
    if (std::isnan(tolerance)) throw qx::unexpectedErrorException(u"%s", u"welding tolerance is not a number");
    if (mTol < 0) {
        qx::reserveToFill(mPoints, expectedCorners);
    } else {
        // Closed meshes have about one point per six corners; the small table misses a few more.
        roomFor(expectedCorners / 4 + kBatch);
        // No finite coordinate has all bits set, so an empty slot never matches.
        mKnown.assign(kKnownSlots, known{{~bits(0), ~bits(0), ~bits(0)}, kEmpty});
    }
    qx::reserveToFill(mPatches, expectedCorners / 3);
}

template <class Real>
basicWelder<Real>::~basicWelder() = default;

template <class Real>
void basicWelder<Real>::addTriangles(const Real* c, size_t n) {
    if (mTol < 0) {
        for (size_t t = 0; t < n; ++t, c += 9) {
            uint32_t ref[3];
            for (int k = 0; k < 3; ++k) ref[k] = corner(c[3 * k], c[3 * k + 1], c[3 * k + 2]);
            addPatch(ref[0], ref[1], ref[2]);
        }
        return;
    }
    while (n > 0) {
        const size_t m = std::min(n, kBatch / 3);
        roomFor(3 * m);
        tables t{mKnown.data(), mCoords.get(), mHashes.get(), mStandIns};
        uint32_t hashes[kBatch];
        hashCorners(c, 3 * m, hashes);
        for (size_t i = 0; i < m; ++i, c += 9) {
            const uint32_t a = standIn(t, c, hashes[3 * i]), b = standIn(t, c + 3, hashes[3 * i + 1]);
            addPatch(a, b, standIn(t, c + 6, hashes[3 * i + 2]));
        }
        mStandIns = t.count;
        n -= m;
    }
}

// Equal coordinates always weld to the same point, so a corner that the small table knows takes
// the stand-in it had; any other gets a new one. Without a branch on which: the corner is
// written as the next stand-in either way and counted only when new. The tables come in
// locals, which the compiler keeps in registers across a batch.
template <class Real>
inline uint32_t basicWelder<Real>::standIn(tables& t, const Real* c, uint32_t hash) {
    const key k{{bitsOf(c[0]), bitsOf(c[1]), bitsOf(c[2])}};
    known& e = t.recent[hash & (kKnownSlots - 1)];
    const bits differ = (e.at[0] ^ k.at[0]) | (e.at[1] ^ k.at[1]) | (e.at[2] ^ k.at[2]);
    const uint32_t fresh = static_cast<uint32_t>(t.count);
    t.at[fresh] = coords{{c[0], c[1], c[2]}};
    t.hashes[fresh] = hash;
    const uint32_t isNew = differ != 0, keep = isNew - 1; // all ones when known
    const uint32_t ref = fresh ^ ((fresh ^ e.ref) & keep);
    t.count += isNew;
    e = known{{k.at[0], k.at[1], k.at[2]}, ref};
    return ref;
}

// Room for more stand-ins; never as many as the empty reference.
template <class Real>
void basicWelder<Real>::roomFor(size_t more) {
    if (mStandIns + more <= mRoom) return;
    if (mStandIns + more >= kEmpty) tableFull();
    const size_t room = std::min<size_t>(std::max(2 * mRoom, mStandIns + more), kEmpty);
    // Written before they are read: no zeroing.
    std::unique_ptr<coords[]> c(new coords[room]);
    std::unique_ptr<uint32_t[]> h(new uint32_t[room]);
    qx::adviseHugePages(c.get(), room * sizeof(coords));
    if (mStandIns) {
        std::memcpy(c.get(), mCoords.get(), mStandIns * sizeof(coords));
        std::memcpy(h.get(), mHashes.get(), mStandIns * sizeof(uint32_t));
    }
    mCoords = std::move(c);
    mHashes = std::move(h);
    mRoom = room;
}

template <class Real>
uint32_t basicWelder<Real>::corner(Real x, Real y, Real z) {
    if (mTol < 0) {
        if (mPoints.size() >= kEmpty) tableFull();
        mPoints.emplace_back(x, y, z);
        return static_cast<uint32_t>(mPoints.size() - 1);
    }
    roomFor(1);
    const Real c[3] = {x, y, z};
    tables t{mKnown.data(), mCoords.get(), mHashes.get(), mStandIns};
    const uint32_t ref = standIn(t, c, hashBits(bitsOf(x), bitsOf(y), bitsOf(z)));
    mStandIns = t.count;
    return ref;
}

template <class Real>
void basicWelder<Real>::addPatch(uint32_t a, uint32_t b, uint32_t c) {
    mCorners += 3;
    mPatches.push_back({{a, b, c}});
}

template <class Real>
size_t basicWelder<Real>::droppedTriangles() {
    finish();
    return mDropped;
}

// Every index is a point made here.
template <class Real>
mesh3d basicWelder<Real>::take() {
    finish();
    return meshTables::take(std::move(mPoints), std::move(mPatches));
}

template <class Real>
void basicWelder<Real>::finish() {
    if (mFinished) return;
    mFinished = true;
    if (mTol < 0) {
        rewritePatches(nullptr);
        return;
    }
    const std::vector<uint32_t> pointOf = makePoints(firstOfEqual());
    rewritePatches(pointOf.data());
    if (mDropped > 0) keepUsedPoints();
    mCoords.reset();
    mHashes.reset();
    mStandIns = mRoom = 0;
    mKnown = {};
    mGrid = {};
}

// For every stand-in the earliest one with equal coordinates. The stand-ins are filed by hash
// into partitions, in order, and each partition is searched with a table of its own.
template <class Real>
std::vector<uint32_t> basicWelder<Real>::firstOfEqual() const {
    const size_t n = mStandIns;
    int shift = 0;
    while ((n >> shift) > kPartition) ++shift;
    const auto partOf = [shift](uint32_t h) { return shift ? static_cast<size_t>(h >> (32 - shift)) : 0; };
    std::vector<size_t> start((size_t(1) << shift) + 1, 0);
    for (size_t k = 0; k < n; ++k) ++start[partOf(mHashes[k]) + 1];
    for (size_t p = 1; p < start.size(); ++p) start[p] += start[p - 1];
    // Written whole before it is read: no zeroing.
    const std::unique_ptr<filed<bits>[]> filedAt(new filed<bits>[n]);
    qx::prepareToFill(filedAt.get(), n * sizeof(filed<bits>));
    std::vector<size_t> next(start.begin(), start.end() - 1);
    for (size_t k = 0; k < n; ++k) {
        const Real* q = mCoords[k].at;
        const uint32_t h = mHashes[k];
        filedAt[next[partOf(h)]++] = filed<bits>{{bitsOf(q[0]), bitsOf(q[1]), bitsOf(q[2])}, static_cast<uint32_t>(k)};
    }
    // Most stand-ins are the first at their coordinates: written in order here, so that only
    // the few repeats are written at random below.
    std::vector<uint32_t> first, table;
    qx::reserveToFill(first, n);
    for (size_t k = 0; k < n; ++k) first.push_back(static_cast<uint32_t>(k));
    for (size_t p = 0; p + 1 < start.size(); ++p) {
        table.assign(std::bit_ceil(std::max<size_t>(64, 2 * (start[p + 1] - start[p]))), kEmpty);
        const size_t mask = table.size() - 1;
        for (size_t i = start[p]; i < start[p + 1]; ++i) {
            const filed<bits>& f = filedAt[i];
            size_t s = hashBits(f.at[0], f.at[1], f.at[2]) & mask;
            while (table[s] != kEmpty && !sameAt(filedAt[table[s]], f)) s = (s + 1) & mask;
            if (table[s] == kEmpty)
                table[s] = static_cast<uint32_t>(i);
            else
                first[f.ref] = filedAt[table[s]].ref;
        }
    }
    return first;
}

// The points in first-use order: the first stand-in at its coordinates becomes a new point or,
// with a tolerance, joins the earliest point within it; the others take their first's point.
// Gives each stand-in's point.
template <class Real>
std::vector<uint32_t> basicWelder<Real>::makePoints(std::vector<uint32_t> pointOf) {
    const size_t n = mStandIns;
    size_t firsts = 0;
    for (size_t k = 0; k < n; ++k) firsts += pointOf[k] == k;
    qx::reserveToFill(mPoints, firsts);
    if (mTol > 0) mGrid = pointGrid(mTol, firsts);
    const auto pointAt = [this](size_t k) {
        const Real* c = mCoords[k].at;
        return point3d(c[0], c[1], c[2]);
    };
    // The grid's slots are asked for kAhead firsts ahead: `ahead` is the next first without a
    // plan, and plans wait in a ring with their points.
    struct planned {
        point3d at;
        pointGrid::plan around;
    };
    planned plans[kRing];
    size_t ahead = 0, made = 0, used = 0;
    const auto planAhead = [&] {
        while (ahead < n && pointOf[ahead] != ahead) ++ahead;
        if (ahead == n) return;
        planned& q = plans[made++ % kRing];
        q.at = pointAt(ahead++);
        mGrid.planFor(q.at, q.around);
    };
    if (mTol > 0)
        for (size_t i = 0; i < kAhead; ++i) planAhead();
    for (size_t k = 0; k < n; ++k) {
        if (pointOf[k] != k) {
            pointOf[k] = pointOf[pointOf[k]];
            continue;
        }
        const uint32_t fresh = static_cast<uint32_t>(mPoints.size());
        if (mTol > 0) {
            planAhead();
            const planned& q = plans[used++ % kRing];
            const uint32_t index = mGrid.pointFor(mPoints.data(), q.at, fresh, q.around);
            if (index == fresh) mPoints.push_back(q.at);
            pointOf[k] = index;
        } else {
            mPoints.push_back(pointAt(k));
            pointOf[k] = fresh;
        }
    }
    return pointOf;
}

// Triangles on their points (stand-ins through pointOf, unless it is null); a triangle two of
// whose corners became one point is dropped.
template <class Real>
void basicWelder<Real>::rewritePatches(const uint32_t* pointOf) {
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

// A dropped triangle may have made points that no kept triangle uses: they would stay in the
// mesh's box and point count, and a file written from the mesh would read back without them.
// The points go, and the others are numbered as the kept triangles first use them.
template <class Real>
void basicWelder<Real>::keepUsedPoints() {
    std::vector<uint32_t> newIndex(mPoints.size(), kEmpty);
    std::vector<point3d> used;
    qx::reserveToFill(used, mPoints.size());
    for (indexedTrianglePatch3d& t : mPatches)
        for (uint32_t& i : t.idx) {
            uint32_t& n = newIndex[i];
            if (n == kEmpty) {
                n = static_cast<uint32_t>(used.size());
                used.push_back(mPoints[i]);
            }
            i = n;
        }
    mPoints = std::move(used);
}

template class basicWelder<float>;
template class basicWelder<double>;

} // namespace qxGeo::detail
