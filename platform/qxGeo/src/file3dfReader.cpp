#include <cmath>
#include <cstring>
#include "meshReaders.h"
#include "welder.h"

namespace qxGeo::detail {

namespace {

constexpr unsigned char kMagic[4] = {'3', 'D', 'F', '1'};

struct chunk {
    uint32_t points, triangles;
    const unsigned char* pointData;
    const unsigned char* indexData;
};

// Every chunk header against the bytes left, before anything is allocated.
std::vector<chunk> chunksOf(bytes b) {
    std::vector<chunk> out;
    size_t pos = sizeof kMagic;
    while (pos < b.size) {
        const size_t left = b.size - pos;
        if (left < 8)
            formatError(qx::string::sformat(u"chunk %llu: %llu bytes left, a chunk header needs 8",
                                            (unsigned long long)out.size() + 1, (unsigned long long)left));
        chunk c;
        std::memcpy(&c.points, b.data + pos, 4);
        std::memcpy(&c.triangles, b.data + pos + 4, 4);
        const uint64_t need = 24ull * c.points + 12ull * c.triangles;
        if (need > left - 8)
            formatError(qx::string::sformat(u"chunk %llu: %u points and %u triangles need %llu bytes, %llu are left",
                                            (unsigned long long)out.size() + 1, c.points, c.triangles,
                                            (unsigned long long)need, (unsigned long long)(left - 8)));
        c.pointData = b.data + pos + 8;
        c.indexData = c.pointData + 24ull * c.points;
        out.push_back(c);
        pos += 8 + need;
    }
    return out;
}

point3d pointOf(const chunk& c, size_t chunkNo, uint32_t i) {
    double v[3];
    std::memcpy(v, c.pointData + 24ull * i, 24);
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[2]))
        formatError(qx::string::sformat(u"chunk %llu: point %u is not finite", (unsigned long long)chunkNo, i + 1));
    return {v[0], v[1], v[2]};
}

indexedTrianglePatch3d patchOf(const chunk& c, size_t chunkNo, uint32_t t) {
    indexedTrianglePatch3d p;
    std::memcpy(p.idx, c.indexData + 12ull * t, 12);
    for (uint32_t i : p.idx)
        if (i >= c.points)
            formatError(qx::string::sformat(u"chunk %llu: triangle %u names point %u of %u", (unsigned long long)chunkNo,
                                            t + 1, i, c.points));
    return p;
}

// Appends one chunk to a welder (tolerance >= 0) or verbatim to a mesh.
void addChunk(const chunk& c, size_t chunkNo, welder* w, mesh3d* verbatim, size_t& dropped) {
    if (w) {
        for (uint32_t t = 0; t < c.triangles; ++t) {
            const indexedTrianglePatch3d p = patchOf(c, chunkNo, t);
            double xyz[9];
            for (int k = 0; k < 3; ++k) {
                const point3d q = pointOf(c, chunkNo, p[k]);
                xyz[3 * k] = q.x();
                xyz[3 * k + 1] = q.y();
                xyz[3 * k + 2] = q.z();
            }
            w->addTriangle(xyz);
        }
        return;
    }
    const uint32_t base = static_cast<uint32_t>(verbatim->nrOfPoints());
    for (uint32_t i = 0; i < c.points; ++i) verbatim->addPoint(pointOf(c, chunkNo, i));
    for (uint32_t t = 0; t < c.triangles; ++t) {
        const indexedTrianglePatch3d p = patchOf(c, chunkNo, t);
        if (p[0] == p[1] || p[1] == p[2] || p[0] == p[2]) {
            ++dropped;
            continue;
        }
        verbatim->addPatch({{p[0] + base, p[1] + base, p[2] + base}});
    }
}

mesh3d readChunks(const std::vector<chunk>& chunks, size_t firstNo, double tolerance, meshfactory::meshReadInfo& info) {
    uint64_t points = 0, triangles = 0;
    for (const chunk& c : chunks) {
        points += c.points;
        triangles += c.triangles;
    }
    if (points > UINT32_MAX) formatError(u"more points than a mesh can index");
    info.format = meshfactory::meshFileFormat::file3df;
    info.fileTriangles = triangles;
    info.fileCorners = points;
    info.chunks = chunks.size();
    size_t dropped = 0;
    if (tolerance >= 0) {
        welder w(tolerance, 3 * triangles);
        for (size_t k = 0; k < chunks.size(); ++k) addChunk(chunks[k], firstNo + k, &w, nullptr, dropped);
        info.droppedTriangles = w.droppedTriangles();
        return w.take();
    }
    mesh3d m;
    m.reserve(points, triangles);
    for (size_t k = 0; k < chunks.size(); ++k) addChunk(chunks[k], firstNo + k, nullptr, &m, dropped);
    info.droppedTriangles = dropped;
    return m;
}

} // namespace

bool is3df(bytes b) { return b.size >= sizeof kMagic && std::memcmp(b.data, kMagic, sizeof kMagic) == 0; }

mesh3d read3df(bytes b, double tolerance, meshfactory::meshReadInfo& info) {
    return readChunks(chunksOf(b), 1, tolerance, info);
}

std::vector<mesh3d> read3dfChunks(bytes b, double tolerance) {
    const std::vector<chunk> chunks = chunksOf(b);
    std::vector<mesh3d> out;
    out.reserve(chunks.size());
    for (size_t k = 0; k < chunks.size(); ++k) {
        meshfactory::meshReadInfo info;
        out.push_back(readChunks({chunks[k]}, k + 1, tolerance, info));
    }
    return out;
}

} // namespace qxGeo::detail
