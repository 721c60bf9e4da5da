#include <cmath>
#include <cstring>
#include "meshReaders.h"
#include "welder.h"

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
    welder w(tolerance, 3ull * n);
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
            for (int k = 0; k < 9; ++k) {
                if (!std::isfinite(f[k]))
                    formatError(qx::string::sformat(u"triangle %u has a coordinate that is not a finite number", t + 1));
                c[k] = f[k];
            }
            w.addTriangle(c);
        }
        first += count;
    }
    info.droppedTriangles = w.droppedTriangles();
    return w.take();
}

} // namespace qxGeo::detail
