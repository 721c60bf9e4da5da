#include <cmath>
#include <cstring>
#include "meshReaders.h"
#include "welder.h"
#include "qx/bulkIo.h"

namespace qxGeo::detail {

namespace {

constexpr unsigned char kMagic[4] = {'3', 'D', 'F', '1'};
// Points or triangles per read.
constexpr uint32_t kBlock = 32768;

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

// Appends the chunk's points, read in place and each checked to be finite.
void readPoints(const byteSource& src, const chunk& c, std::vector<point3d>& out) {
    static_assert(sizeof(point3d) == 24, "points are stored as three doubles");
    const size_t at = out.size();
    out.resize(at + c.points);
    if (!src.readAt(c.pointOffset, out.data() + at, 24ull * c.points)) formatError(u"the file ends early");
    for (uint32_t i = 0; i < c.points; ++i) {
        const point3d& p = out[at + i];
        if (!std::isfinite(p.x()) || !std::isfinite(p.y()) || !std::isfinite(p.z()))
            formatError(qx::string::sformat(u"chunk %llu: point %u is not finite", (unsigned long long)c.number, i + 1));
    }
}

[[noreturn]] void badIndex(const chunk& c, uint32_t triangle, uint32_t index) {
    formatError(qx::string::sformat(u"chunk %llu: triangle %u names point %u of %u", (unsigned long long)c.number,
                                    triangle + 1, index, c.points));
}

// Hands the chunk's triangles to f in blocks, each index checked against the chunk's points.
template <class F>
void forTriangles(const byteSource& src, const chunk& c, F&& f) {
    std::vector<indexedTrianglePatch3d> block(c.triangles < kBlock ? c.triangles : kBlock);
    for (uint32_t first = 0; first < c.triangles;) {
        const uint32_t n = c.triangles - first < kBlock ? c.triangles - first : kBlock;
        if (!src.readAt(c.indexOffset + 12ull * first, block.data(), 12ull * n)) formatError(u"the file ends early");
        for (uint32_t t = 0; t < n; ++t) {
            for (uint32_t i : block[t].idx)
                if (i >= c.points) badIndex(c, first + t, i);
            f(block[t]);
        }
        first += n;
    }
}

bool collapsed(const indexedTrianglePatch3d& p) { return p[0] == p[1] || p[1] == p[2] || p[0] == p[2]; }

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
    if (tolerance >= 0) {
        welder w(tolerance, 3 * triangles);
        // A stored point welds to the same point at every corner that names it: each is
        // looked up once, at its first corner, which keeps the points in first-use order.
        std::vector<point3d> pts;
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
    // Verbatim: the points as stored, the triangles shifted past the earlier chunks' points.
    std::vector<point3d> pts;
    std::vector<indexedTrianglePatch3d> tris;
    qx::reserveLarge(pts, points);
    qx::reserveLarge(tris, triangles);
    size_t dropped = 0;
    for (const chunk& c : chunks) {
        const uint32_t base = static_cast<uint32_t>(pts.size());
        readPoints(src, c, pts);
        // Read in place, then checked, shifted and closed up over the collapsed ones.
        const size_t at = tris.size();
        tris.resize(at + c.triangles);
        if (!src.readAt(c.indexOffset, tris.data() + at, 12ull * c.triangles)) formatError(u"the file ends early");
        size_t kept = at;
        for (uint32_t k = 0; k < c.triangles; ++k) {
            const indexedTrianglePatch3d t = tris[at + k];
            for (uint32_t i : t.idx)
                if (i >= c.points) badIndex(c, k, i);
            if (collapsed(t)) ++dropped;
            else tris[kept++] = {{t[0] + base, t[1] + base, t[2] + base}};
        }
        tris.resize(kept);
    }
    info.droppedTriangles = dropped;
    return mesh3d(std::move(pts), std::move(tris));
}

} // namespace

bool is3df(const fileHead& h) { return h.length >= sizeof kMagic && std::memcmp(h.bytes, kMagic, sizeof kMagic) == 0; }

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
