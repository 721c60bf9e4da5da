#include <cmath>
#include <cstring>
#include "meshReaders.h"
#include "welder.h"

namespace qxGeo::detail {

namespace {
constexpr size_t kHeader = 84, kRecord = 50;

uint32_t countOf(bytes b) {
    uint32_t n;
    std::memcpy(&n, b.data + 80, 4);
    return n;
}
} // namespace

bool isBinaryStl(bytes b) {
    return b.size >= kHeader && kHeader + kRecord * static_cast<uint64_t>(countOf(b)) == b.size;
}

mesh3d readStlBinary(bytes b, double tolerance, meshfactory::meshReadInfo& info) {
    if (b.size < kHeader)
        formatError(qx::string::sformat(u"%llu bytes are too short for an STL file", (unsigned long long)b.size));
    const uint32_t n = countOf(b);
    const uint64_t need = kHeader + kRecord * static_cast<uint64_t>(n);
    if (need != b.size)
        formatError(qx::string::sformat(u"the header counts %u triangles (%llu bytes), the file has %llu bytes", n,
                                        (unsigned long long)need, (unsigned long long)b.size));
    info.format = meshfactory::meshFileFormat::stlBinary;
    info.fileTriangles = n;
    info.fileCorners = 3ull * n;
    welder w(tolerance, 3ull * n);
    const unsigned char* rec = b.data + kHeader;
    for (uint32_t t = 0; t < n; ++t, rec += kRecord) {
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
    info.droppedTriangles = w.droppedTriangles();
    return w.take();
}

} // namespace qxGeo::detail
