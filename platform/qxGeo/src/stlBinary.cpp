#include <algorithm>
#include <cstring>
#include "meshReaders.h"
#include "vectorClones.h"
#include "welder.h"
#include "qx/bulkIo.h"
#include "qx/exception.h"

namespace qxGeo::detail {

namespace {
constexpr size_t kHeader = 84, kRecord = 50;
// Records per read: a block that stays in the cache.
constexpr size_t kBlock = 16384;

uint32_t countOf(const fileHead& h) {
    uint32_t n;
    std::memcpy(&n, h.bytes + 80, 4);
    return n;
}

// Triangles handed on at a time: small enough for the first-level cache.
constexpr uint32_t kHandOn = 256;

// Every exponent bit set: infinite or not a number.
inline bool nonFinite(float v) {
    uint32_t b;
    std::memcpy(&b, &v, 4);
    return (b & 0x7F800000u) == 0x7F800000u;
}

// The corners of m records into f, nine floats a record; answers whether one is not finite.
// The whole batch is checked at once, the triangle to blame looked for only in a bad one.
QXGEO_VECTOR_CLONES bool takeCorners(const unsigned char* rec, uint32_t m, float* f) {
    for (uint32_t t = 0; t < m; ++t) std::memcpy(f + 9 * t, rec + kRecord * t + 12, 9 * sizeof(float));
    unsigned bad = 0;
    for (uint32_t k = 0; k < 9 * m; ++k) bad |= nonFinite(f[k]);
    return bad != 0;
}

// Hands the triangles' corners to use in batches (nine floats a triangle), read from the file
// in blocks; a coordinate that is not finite stops the read.
template <class F>
void forRecords(const byteSource& src, uint32_t n, F&& use) {
    const size_t blockBytes = kRecord * (n < kBlock ? n : kBlock);
    std::vector<unsigned char> block;
    qx::reserveToFill(block, blockBytes);
    block.resize(blockBytes);
    float f[9 * kHandOn];
    for (uint32_t first = 0; first < n;) {
        const uint32_t count = static_cast<uint32_t>(n - first < kBlock ? n - first : kBlock);
        if (!src.readAt(kHeader + kRecord * static_cast<uint64_t>(first), block.data(), kRecord * count))
            formatError(u"the file ends before its last triangle");
        for (uint32_t b = 0; b < count; b += kHandOn) {
            const uint32_t m = count - b < kHandOn ? count - b : kHandOn;
            const bool bad = takeCorners(block.data() + kRecord * size_t(b), m, f);
            for (uint32_t k = 0; bad && k < 9 * m; ++k)
                if (nonFinite(f[k]))
                    formatError(qx::string::sformat(u"triangle %u has a coordinate that is not a finite number",
                                                    first + b + k / 9 + 1));
            use(static_cast<const float*>(f), m);
        }
        first += count;
    }
}

point3d cornerAt(const float* f) { return {f[0], f[1], f[2]}; }
indexedTrianglePatch3d ownCorners(uint32_t i) { return {{i, i + 1, i + 2}}; }

// The corners of m triangles appended to the table, each point made once from its floats. The
// table has room for every corner of the file, so this never allocates and never throws.
QXGEO_VECTOR_CLONES void appendCorners(std::vector<point3d>& points, const float* f, uint32_t m) {
    using corners = madeFrom<const float*, point3d, cornerAt, 3>;
    points.insert(points.end(), corners{f}, corners{f + 9 * m});
}

// Every corner a point of its own: each batch converted in the cache as it is appended.
mesh3d unwelded(const byteSource& src, uint32_t n) {
    if (3ull * n >= UINT32_MAX) throw qx::unexpectedErrorException(u"%s", u"mesh point table full");
    std::vector<point3d> points;
    std::vector<indexedTrianglePatch3d> patches;
    qx::reserveToFill(points, 3ull * n);
    qx::reserveToFill(patches, n);
    forRecords(src, n, [&](const float* f, uint32_t m) { appendCorners(points, f, m); });
    // Triangle t names the corners 3t, 3t + 1 and 3t + 2.
    using triangles = madeFrom<uint32_t, indexedTrianglePatch3d, ownCorners, 3>;
    patches.insert(patches.end(), triangles{0}, triangles{3 * n});
    return meshTables::take(std::move(points), std::move(patches));
}

} // namespace

fileHead headOf(const byteSource& src) {
    fileHead h{};
    h.size = src.size();
    h.length = h.size < sizeof h.bytes ? static_cast<size_t>(h.size) : sizeof h.bytes;
    if (!src.readAt(0, h.bytes, h.length)) formatError(u"the file ends early");
    return h;
}

bool isTextHead(const fileHead& h) {
    if (h.length < kHeader) return false;
    const auto text = [](unsigned char c) { return (c >= ' ' && c <= '~') || (c >= '\t' && c <= '\r'); };
    return std::all_of(h.bytes, h.bytes + h.length, text);
}

bool isBinaryStl(const fileHead& h) {
    return h.size >= kHeader && kHeader + kRecord * static_cast<uint64_t>(countOf(h)) == h.size;
}

mesh3d readStlBinary(const byteSource& src, double tolerance, meshfactory::meshReadInfo& info) {
    const fileHead h = headOf(src);
    if (h.size < kHeader)
        formatError(qx::string::sformat(u"%llu bytes are too short for an STL file", (unsigned long long)h.size));
    const uint32_t n = countOf(h);
    const uint64_t need = kHeader + kRecord * static_cast<uint64_t>(n);
    if (need != h.size)
        formatError(qx::string::sformat(u"the header counts %u triangles (%llu bytes), the file has %llu bytes", n,
                                        (unsigned long long)need, (unsigned long long)h.size));
    info.format = meshfactory::meshFileFormat::stlBinary;
    info.fileTriangles = n;
    info.fileCorners = 3ull * n;
    if (tolerance < 0) return unwelded(src, n);
    floatWelder w(tolerance, 3ull * n);
    forRecords(src, n, [&](const float* f, uint32_t m) { w.addTriangles(f, m); });
    info.droppedTriangles = w.droppedTriangles();
    return w.take();
}

} // namespace qxGeo::detail
