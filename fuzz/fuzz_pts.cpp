// The point-file reader on arbitrary bytes: the first byte picks the merging tolerance; every
// contour read then goes through the polyline operations the margin files use.
// Anything but a qx::exception, a crash or a hang is a finding.
// Run: ./fuzz_pts -max_total_time=300 corpus/pts
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "qxGeo/polylinefactory.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return -1;
    static const double tolerances[4] = {0.001, 0.0, -1.0, 1e300};
    const double tol = tolerances[data[0] & 3];
    try {
        qxGeo::polyline3dSet set;
        qxGeo::polylinefactory::readPolylinesFromText(
            std::string_view(reinterpret_cast<const char*>(data + 1), size - 1), u"fuzz.pts", tol, set);
        for (const auto& e : set) {
            qxGeo::polyline3d& p = *e.polyline;
            p.close(1e-12);
            const qxGeo::point3d c = p.regioncenter(qxGeo::matrix3d::kIdent);
            qxGeo::matrix3d m;
            m.setTranslation(c.asVector());
            p.transformBy(m);
            p.setZComponent(c.z());
            p.removeLastPoint();
        }
    } catch (const qx::exception&) {
    }
    return 0;
}
