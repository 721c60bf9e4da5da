#include <algorithm>
#include <cstring>
#include <type_traits>
#include "meshReaders.h"
#include "pointHash.h"
#include "vectorClones.h"
#include "welder.h"
#include "zeroedTable.h"
#include "qx/bulkIo.h"
#include "qxGeo/geoException.h"

namespace qxGeo::detail {

namespace {

constexpr unsigned char kMagic[4] = {'3', 'D', 'F', '1'};
// Points or triangles per read: blocks of 384 KiB, which stay in the cache and keep the
// number of reads low.
constexpr uint32_t kPointsPerRead = 16384, kTrianglesPerRead = 32768;

struct chunk {
    size_t number; // from 1
    uint32_t points, triangles;
    uint64_t pointOffset, indexOffset;
};

// Every chunk header against the bytes left, before anything is allocated.
std::vector<chunk> chunksOf(const byteSource& src) {
    std::vector<chunk> out;
    const uint64_t size = src.size();
    uint64_t pos = sizeof kMagic;
    while (pos < size) {
        const uint64_t left = size - pos;
        const size_t number = out.size() + 1;
        if (left < 8)
            formatError(qx::string::sformat(u"chunk %llu: %llu bytes left, a chunk header needs 8",
                                            (unsigned long long)number, (unsigned long long)left));
        uint32_t counts[2];
        if (!src.readAt(pos, counts, 8)) formatError(u"the file ends early");
        chunk c{number, counts[0], counts[1], pos + 8, pos + 8 + 24ull * counts[0]};
        const uint64_t need = 24ull * c.points + 12ull * c.triangles;
        if (need > left - 8)
            formatError(qx::string::sformat(u"chunk %llu: %u points and %u triangles need %llu bytes, %llu are left",
                                            (unsigned long long)number, c.points, c.triangles,
                                            (unsigned long long)need, (unsigned long long)(left - 8)));
        out.push_back(c);
        pos += 8 + need;
    }
    return out;
}

// The checks of a block of stored data answer for the whole block, a vector of lanes at a time,
// so the record to blame is looked for only in a bad block. Wider lanes where the machine has
// them. The file's numbers are little-endian, as are the machines that read them in place.
using lanes = uint32_t __attribute__((vector_size(32)));

inline bool anyLane(const lanes& v) {
    uint32_t r = 0;
    for (int i = 0; i < 8; ++i) r |= v[i];
    return r != 0;
}

// Every exponent bit set: infinite or not a number.
inline bool nonFinite(double d) {
    uint64_t b;
    std::memcpy(&b, &d, 8);
    return (b & 0x7FF0000000000000ull) == 0x7FF0000000000000ull;
}

// Whether one of n doubles is not finite.
QXGEO_VECTOR_CLONES bool anyNonFinite(const double* p, size_t n) {
    // The exponent is in the upper half of a double, the lower halves are masked out: the
    // largest exponent seen is all ones only where a number is not finite. Two running maxima,
    // so consecutive loads do not wait on each other.
    constexpr uint32_t e = 0x7FF00000u;
    const lanes mask = {0, e, 0, e, 0, e, 0, e};
    lanes top[2] = {};
    const auto take = [&mask](lanes& t, const void* q) {
        lanes d;
        std::memcpy(&d, q, sizeof d);
        d &= mask;
        t = t > d ? t : d;
    };
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        take(top[0], p + i);
        take(top[1], p + i + 4);
    }
    take(top[0], &top[1]);
    bool any = anyLane((lanes)(top[0] == e));
    for (; i < n; ++i) any |= nonFinite(p[i]);
    return any;
}

struct indexVerdict {
    bool outside;   // an index names no point
    bool collapsed; // a triangle has two equal indices
};

// Over n triangles of three indices from v on. A vector holds two triangles and two indices of
// the third: turned within each triangle, every index meets the next of its triangle and the
// last the first, so one comparison covers a triangle's three pairs; the two lanes of the third
// triangle are left out at the end. Four vectors a step, each with a largest index and
// equalities of its own, so they stay in registers and do not wait on each other. A load reaches
// into the third triangle, so the vectors stop while that one is in the range; the last ones are
// looked at one by one.
QXGEO_VECTOR_CLONES indexVerdict checkTriangles(const uint32_t* v, size_t n, uint32_t points) {
    lanes top0 = {}, top1 = {}, top2 = {}, top3 = {}, equal0 = {}, equal1 = {}, equal2 = {}, equal3 = {};
    const auto step = [](const uint32_t* p, lanes& top, lanes& equal) {
        lanes a;
        std::memcpy(&a, p, sizeof a);
        top = top > a ? top : a;
        // Each triangle turned within itself; the form both g++ and clang take.
        equal |= (lanes)(a == __builtin_shufflevector(a, a, 1, 2, 0, 4, 5, 3, 6, 7));
    };
    size_t k = 0;
    for (; k + 9 <= n; k += 8, v += 24) {
        step(v, top0, equal0);
        step(v + 6, top1, equal1);
        step(v + 12, top2, equal2);
        step(v + 18, top3, equal3);
    }
    for (; k + 3 <= n; k += 2, v += 6) step(v, top0, equal0);
    top0 = top0 > top1 ? top0 : top1;
    top2 = top2 > top3 ? top2 : top3;
    top0 = top0 > top2 ? top0 : top2;
    constexpr uint32_t y = ~0u;
    const lanes ownTriangles = {y, y, y, y, y, y, 0, 0};
    indexVerdict r{anyLane((lanes)(top0 >= points)), anyLane((equal0 | equal1 | equal2 | equal3) & ownTriangles)};
    for (; k < n; ++k, v += 3) {
        r.outside |= (v[0] >= points) | (v[1] >= points) | (v[2] >= points);
        r.collapsed |= (v[0] == v[1]) | (v[1] == v[2]) | (v[0] == v[2]);
    }
    return r;
}

// Appends the chunk's points as stored, each checked to be finite. The table grows a block at a
// time and the block is read into its new points: their zero-fill stays in the cache for the
// read to write over, where reading into spare room and taking the block in afterwards would
// copy each point once more (a point is no trivial type, so the copy goes point by point).
void readPoints(const byteSource& src, const chunk& c, std::vector<point3d>& out) {
    static_assert(sizeof(point3d) == 24 && std::is_trivially_copyable_v<point3d>, "points are stored as three doubles");
    out.reserve(out.size() + c.points);
    for (uint32_t first = 0; first < c.points;) {
        const uint32_t n = std::min(c.points - first, kPointsPerRead);
        out.resize(out.size() + n);
        point3d* block = out.data() + out.size() - n;
        if (!src.readAt(c.pointOffset + 24ull * first, block, 24ull * n)) formatError(u"the file ends early");
        if (anyNonFinite(reinterpret_cast<const double*>(block), 3 * size_t(n)))
            for (uint32_t i = 0; i < n; ++i)
                if (nonFinite(block[i].x()) || nonFinite(block[i].y()) || nonFinite(block[i].z()))
                    formatError(qx::string::sformat(u"chunk %llu: point %u is not finite", (unsigned long long)c.number,
                                                    first + i + 1));
        first += n;
    }
}

// The chunk's triangles first + 1 to first + n into dst.
void readTriangleBlock(const byteSource& src, const chunk& c, uint32_t first, uint32_t n, indexedTrianglePatch3d* dst) {
    if (!src.readAt(c.indexOffset + 12ull * first, dst, 12ull * n)) formatError(u"the file ends early");
}

// The indices of m triangles from t on, the chunk's triangles first + 1 on, checked against the
// chunk's points; answers whether one of them is collapsed.
bool checkIndices(const chunk& c, const indexedTrianglePatch3d* t, uint32_t first, uint32_t m) {
    const indexVerdict v = checkTriangles(t->idx, m, c.points);
    if (v.outside)
        for (uint32_t k = 0; k < m; ++k)
            for (uint32_t i : t[k].idx)
                if (i >= c.points)
                    formatError(qx::string::sformat(u"chunk %llu: triangle %u names point %u of %u",
                                                    (unsigned long long)c.number, first + k + 1, i, c.points));
    return v.collapsed;
}

// Hands the chunk's triangles to f in blocks, each index checked against the chunk's points.
template <class F>
void forTriangles(const byteSource& src, const chunk& c, F&& f) {
    std::vector<indexedTrianglePatch3d> block(std::min(c.triangles, kTrianglesPerRead));
    for (uint32_t first = 0; first < c.triangles;) {
        const uint32_t n = std::min(c.triangles - first, kTrianglesPerRead);
        readTriangleBlock(src, c, first, n, block.data());
        checkIndices(c, block.data(), first, n);
        for (uint32_t k = 0; k < n; ++k) f(block[k]);
        first += n;
    }
}

bool collapsed(const indexedTrianglePatch3d& p) { return p[0] == p[1] || p[1] == p[2] || p[0] == p[2]; }

// Appends the chunk's triangles, shifted past the earlier chunks' base points, each index
// checked and the collapsed ones left out; answers how many were.
size_t readTriangles(const byteSource& src, const chunk& c, uint32_t base, std::vector<indexedTrianglePatch3d>& out) {
    // A block is read into the table's spare room, then checked and taken in a piece at a time
    // while the piece is in the first-level cache.
    constexpr uint32_t kPiece = 1024;
    size_t dropped = 0;
    for (uint32_t first = 0; first < c.triangles;) {
        const uint32_t n = std::min(c.triangles - first, kTrianglesPerRead);
        indexedTrianglePatch3d* block = spareRoom(out, n);
        readTriangleBlock(src, c, first, n, block);
        for (uint32_t from = 0; from < n; from += kPiece) {
            const uint32_t m = std::min(n - from, kPiece);
            indexedTrianglePatch3d* t = block + from;
            uint32_t kept = m;
            if (checkIndices(c, t, first + from, m)) {
                kept = 0;
                for (uint32_t k = 0; k < m; ++k)
                    if (collapsed(t[k])) ++dropped;
                    else t[kept++] = t[k];
            }
            if (base)
                for (uint32_t k = 0; k < kept; ++k) t[k] = {{t[k][0] + base, t[k][1] + base, t[k][2] + base}};
            takeIn(out, t, kept);
        }
        first += n;
    }
    return dropped;
}

// Whether the triangles use every point, each first in the points' own order.
bool inFirstUseOrder(const std::vector<indexedTrianglePatch3d>& tris, size_t points) {
    uint32_t next = 0;
    for (const indexedTrianglePatch3d& t : tris)
        for (uint32_t i : t.idx) {
            if (i > next) return false;
            next += i == next;
        }
    return next == points;
}

// Whether no two points have equal coordinates. A slot holds a hash tag and an index from 1;
// a batch of slots is fetched before any of them is looked at.
bool allDistinct(const std::vector<point3d>& pts) {
    size_t size = 64;
    while (size < 2 * pts.size()) size <<= 1;
    zeroedTable<uint64_t> slots(size);
    const size_t mask = size - 1;
    constexpr size_t kBatch = 32;
    uint64_t hash[kBatch];
    for (size_t first = 0; first < pts.size(); first += kBatch) {
        const size_t n = std::min(kBatch, pts.size() - first);
        for (size_t k = 0; k < n; ++k) {
            hash[k] = hashPoint(pts[first + k]);
            __builtin_prefetch(&slots[hash[k] & mask], 1);
        }
        for (size_t k = 0; k < n; ++k) {
            const uint64_t tag = hash[k] >> 32;
            size_t s = hash[k] & mask;
            for (; slots[s]; s = (s + 1) & mask)
                if (slots[s] >> 32 == tag && pts[(slots[s] & UINT32_MAX) - 1] == pts[first + k]) return false;
            slots[s] = tag << 32 | (first + k + 1);
        }
    }
    return true;
}

// The points as stored and the triangles shifted past the earlier chunks' points, the collapsed
// ones left out; answers how many were.
size_t readVerbatim(const byteSource& src, const std::vector<chunk>& chunks, std::vector<point3d>& pts,
                    std::vector<indexedTrianglePatch3d>& tris) {
    size_t dropped = 0;
    for (const chunk& c : chunks) {
        const uint32_t base = static_cast<uint32_t>(pts.size());
        readPoints(src, c, pts);
        dropped += readTriangles(src, c, base, tris);
    }
    return dropped;
}

mesh3d readChunks(const byteSource& src, const std::vector<chunk>& chunks, double tolerance,
                  meshfactory::meshReadInfo& info) {
    uint64_t points = 0, triangles = 0;
    for (const chunk& c : chunks) {
        points += c.points;
        triangles += c.triangles;
    }
    if (points > UINT32_MAX - 1) formatError(u"more points than a mesh can index");
    info.format = meshfactory::meshFileFormat::file3df;
    info.fileTriangles = triangles;
    info.fileCorners = points;
    info.chunks = chunks.size();
    std::vector<point3d> pts;
    std::vector<indexedTrianglePatch3d> tris;
    const bool verbatim = !(tolerance >= 0);
    if (verbatim || tolerance == 0) {
        qx::reserveToFill(pts, points);
        qx::reserveToFill(tris, triangles);
        info.droppedTriangles = readVerbatim(src, chunks, pts, tris);
        // Shared points as a 3DF usually holds them (distinct, numbered in the order the
        // triangles first use them, no collapsed triangle) stay as they are at tolerance 0.
        if (verbatim || (info.droppedTriangles == 0 && inFirstUseOrder(tris, pts.size()) && allDistinct(pts)))
            return meshTables::take(std::move(pts), std::move(tris));
        pts = {};
        tris = {};
    }
    welder w(tolerance, 3 * triangles);
    // A stored point welds to the same point at every corner that names it: each is looked up
    // once, at its first corner, which keeps the points in first-use order.
    std::vector<uint32_t> welded;
    for (const chunk& c : chunks) {
        pts.clear();
        readPoints(src, c, pts);
        welded.assign(pts.size(), UINT32_MAX);
        forTriangles(src, c, [&](const indexedTrianglePatch3d& t) {
            uint32_t idx[3];
            for (int k = 0; k < 3; ++k) {
                uint32_t& v = welded[t[k]];
                if (v == UINT32_MAX) v = w.corner(pts[t[k]].x(), pts[t[k]].y(), pts[t[k]].z());
                idx[k] = v;
            }
            w.addPatch(idx[0], idx[1], idx[2]);
        });
    }
    info.droppedTriangles = w.droppedTriangles();
    return w.take();
}

} // namespace

bool is3df(const fileHead& h) { return h.length >= sizeof kMagic && std::memcmp(h.bytes, kMagic, sizeof kMagic) == 0; }

bool is3dfFile(const byteSource& src, const fileHead& h) {
    if (!is3df(h)) return false;
    if (!isBinaryStl(h)) return true;
    try {
        chunksOf(src);
        return true;
    } catch (const meshFormatError&) {
        return false;
    }
}

mesh3d read3df(const byteSource& src, double tolerance, meshfactory::meshReadInfo& info) {
    return readChunks(src, chunksOf(src), tolerance, info);
}

std::vector<mesh3d> read3dfChunks(const byteSource& src, double tolerance) {
    const std::vector<chunk> chunks = chunksOf(src);
    std::vector<mesh3d> out;
    out.reserve(chunks.size());
    for (const chunk& c : chunks) {
        meshfactory::meshReadInfo info;
        out.push_back(readChunks(src, {c}, tolerance, info));
    }
    return out;
}

} // namespace qxGeo::detail
