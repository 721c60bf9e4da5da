#include <cmath>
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

// Hands every triangle's corners to use, in blocks read from the file; a coordinate that is not
// finite stops the read.
template <class F>
void forRecords(const byteSource& src, uint32_t n, F&& use) {
    std::vector<unsigned char> block(kRecord * (n < kBlock ? n : kBlock));
    for (uint32_t first = 0; first < n;) {
        const uint32_t count = static_cast<uint32_t>(n - first < kBlock ? n - first : kBlock);
        if (!src.readAt(kHeader + kRecord * static_cast<uint64_t>(first), block.data(), kRecord * count))
            formatError(u"the file ends before its last triangle");
        const unsigned char* rec = block.data();
        for (uint32_t t = first; t < first + count; ++t, rec += kRecord) {
            float f[9];
            std::memcpy(f, rec + 12, sizeof f);
            double c[9];
            bool finite = true;
            for (int k = 0; k < 9; ++k) {
                finite &= std::isfinite(f[k]);
                c[k] = f[k];
            }
            if (!finite)
                formatError(qx::string::sformat(u"triangle %u has a coordinate that is not a finite number", t + 1));
            use(c);
        }
        first += count;
    }
}

// Every corner a point of its own: both tables at their final size, filled in one pass.
mesh3d unwelded(const byteSource& src, uint32_t n) {
    if (3ull * n >= UINT32_MAX) throw qx::unexpectedErrorException(u"%s", u"mesh point table full");
    std::vector<point3d> points;
    std::vector<indexedTrianglePatch3d> patches;
    qx::reserveLarge(points, 3ull * n);
    qx::reserveLarge(patches, n);
    forRecords(src, n, [&](const double c[9]) {
        const uint32_t i = static_cast<uint32_t>(points.size());
        points.emplace_back(c[0], c[1], c[2]);
        points.emplace_back(c[3], c[4], c[5]);
        points.emplace_back(c[6], c[7], c[8]);
        patches.push_back({{i, i + 1, i + 2}});
    });
    return mesh3d(std::move(points), std::move(patches));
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
    forRecords(src, n, [&](const double c[9]) { w.addTriangle(c); });
    info.droppedTriangles = w.droppedTriangles();
    return w.take();
}

} // namespace qxGeo::detail
