// Binary STL bytes of a mesh into any sink with write(const void*, size_t).
#pragma once
#include <cmath>
#include <cstring>
#include "qxGeo/mesh3d.h"

namespace qxGeo::detail {

// Answers whether every corner fits a float: one beyond the float range goes out as infinite,
// and no reader takes the file.
template <class Sink>
bool writeStl(const mesh3d& mesh, Sink& out) {
    unsigned char header[84] = {};
    static const char tag[] = "binary STL, calvora";
    std::memcpy(header, tag, sizeof tag - 1);
    const uint32_t n = static_cast<uint32_t>(mesh.nrOfPatches());
    std::memcpy(header + 80, &n, 4);
    out.write(header, sizeof header);
    bool fits = true;
    for (const auto& t : mesh.patches()) {
        const point3d& a = mesh.pointAtTableOffset(t[0]);
        const point3d& b = mesh.pointAtTableOffset(t[1]);
        const point3d& c = mesh.pointAtTableOffset(t[2]);
        vector3d nrm = (b - a).cross(c - a);
        if (!nrm.normIt()) nrm = vector3d::kNull;
        const float rec[12] = {float(nrm.x()), float(nrm.y()), float(nrm.z()), float(a.x()), float(a.y()), float(a.z()),
                               float(b.x()),   float(b.y()),   float(b.z()),   float(c.x()), float(c.y()), float(c.z())};
        for (int k = 3; k < 12; ++k) fits &= std::isfinite(rec[k]);
        unsigned char buf[50] = {};
        std::memcpy(buf, rec, 48);
        out.write(buf, sizeof buf);
    }
    return fits;
}

} // namespace qxGeo::detail
