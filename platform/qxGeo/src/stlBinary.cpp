#include <cstring>
#include "meshReaders.h"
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

// Hands the triangles' corners to use in batches (nine floats a triangle), read from the file
// in blocks; a coordinate that is not finite stops the read.
template <class F>
void forRecords(const byteSource& src, uint32_t n, F&& use) {
    std::vector<unsigned char> block(kRecord * (n < kBlock ? n : kBlock));
    float f[9 * kHandOn];
    for (uint32_t first = 0; first < n;) {
        const uint32_t count = static_cast<uint32_t>(n - first < kBlock ? n - first : kBlock);
        if (!src.readAt(kHeader + kRecord * static_cast<uint64_t>(first), block.data(), kRecord * count))
            formatError(u"the file ends before its last triangle");
        for (uint32_t b = 0; b < count; b += kHandOn) {
            const uint32_t m = count - b < kHandOn ? count - b : kHandOn;
            const unsigned char* rec = block.data() + kRecord * size_t(b);
            for (uint32_t t = 0; t < m; ++t) std::memcpy(f + 9 * t, rec + kRecord * t + 12, 9 * sizeof(float));
            // The whole batch at once; the triangle to blame only in a bad one.
            unsigned bad = 0;
            for (uint32_t k = 0; k < 9 * m; ++k) bad |= nonFinite(f[k]);
            for (uint32_t k = 0; bad && k < 9 * m; ++k)
                if (nonFinite(f[k]))
                    formatError(qx::string::sformat(u"triangle %u has a coordinate that is not a finite number",
                                                    first + b + k / 9 + 1));
            use(static_cast<const float*>(f), m);
        }
        first += count;
    }
}

// Every corner a point of its own: each batch converted in the cache, then appended whole.
mesh3d unwelded(const byteSource& src, uint32_t n) {
    if (3ull * n >= UINT32_MAX) throw qx::unexpectedErrorException(u"%s", u"mesh point table full");
    std::vector<point3d> points;
    std::vector<indexedTrianglePatch3d> patches;
    qx::reserveLarge(points, 3ull * n);
    qx::reserveLarge(patches, n);
    indexedTrianglePatch3d tri[kHandOn];
    forRecords(src, n, [&](const float* f, uint32_t m) {
        const size_t at = points.size();
        points.resize(at + 3 * size_t(m));
        point3d* p = points.data() + at;
        for (uint32_t k = 0; k < 3 * m; ++k) p[k].set(f[3 * k], f[3 * k + 1], f[3 * k + 2]);
        for (uint32_t t = 0, i = static_cast<uint32_t>(at); t < m; ++t, i += 3) tri[t] = {{i, i + 1, i + 2}};
        patches.insert(patches.end(), tri, tri + m);
    });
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
    welder w(tolerance, 3ull * n);
    forRecords(src, n, [&](const float* f, uint32_t m) {
        double c[9 * kHandOn];
        for (uint32_t k = 0; k < 9 * m; ++k) c[k] = f[k];
        w.addTriangles(c, m);
    });
    info.droppedTriangles = w.droppedTriangles();
    return w.take();
}

} // namespace qxGeo::detail
