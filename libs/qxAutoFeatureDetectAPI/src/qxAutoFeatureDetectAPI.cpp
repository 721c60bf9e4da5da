/*
 * Copies the caller's double-precision mesh into the single-precision one the detections work on,
 * leaving out triangles that have no usable area or normal. If that raises a qx::exception, the
 * mesh pointer stays empty, and both find methods then return false. The channel list is allocated
 * empty at construction, so it can be read before any channel search.
 */
#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"

#include <cmath>
#include <limits>
#include <vector>

#include "qx/exception.h"
#include "qx/system.h"
#include "screwChannel.h"
#include "triMesh3.h"

namespace {

// A float normal that would not be a number: the cross product of the float edges vanishes.
bool floatNormalVanishes(const float* a, const float* b, const float* c)
{
    const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]}, w[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const float n[3] = {u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    const float l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The negated test also catches NaN, and the second one catches overflow to infinity.
    return !(l > 0) || !std::isfinite(l);
}

}  // namespace

autoFeatureDetect::autoFeatureDetect(const qxGeo::mesh3d& source)
    : screwChannels(std::make_unique<std::vector<ScrewChannelModule::ScrewChannel>>())
{
    try {
        std::vector<float> coords;
        // Points are copied without filtering, so the patch indices stay valid for coords.
        for (auto p = source.pointsBegin(); p != source.pointsEnd(); ++p)
            coords.insert(coords.end(), {float(p->x()), float(p->y()), float(p->z())});
        const size_t points = source.nrOfPoints();
        std::vector<uint32_t> indices;
        for (auto it = source.patchesBegin(); it != source.patchesEnd(); ++it) {
            const qxGeo::indexedTrianglePatch3d t = *it;
            if (t[0] == t[1] || t[1] == t[2] || t[0] == t[2])
                continue;
            // Must come before coords is indexed below.
            if (t[0] >= points || t[1] >= points || t[2] >= points)
                continue;
            if (qx::dblEq(patchArea(source, t), 0.0, 1e-16))
                continue;
            // A triangle can have area in doubles and lose it in floats: 1000.00001 and 1000.00002
            // both round to 1000.
            if (floatNormalVanishes(&coords[3 * size_t(t[0])], &coords[3 * size_t(t[1])], &coords[3 * size_t(t[2])]))
                continue;
            indices.insert(indices.end(), {t[0], t[1], t[2]});
        }
        mesh = std::make_unique<afd::TriMesh3>(coords, indices);
    } catch (const qx::exception&) {
        mesh.reset();
    }
}

autoFeatureDetect::~autoFeatureDetect()
{
    // The channels hold pointers to the mesh, so they are released first.
    screwChannels.reset();
    mesh.reset();
}

// Half the cross product of the two edges at p1: legs 3 and 4 give 12 / 2 = 6. An index out of
// range gives NaN.
double autoFeatureDetect::patchArea(const qxGeo::mesh3d& source, const qxGeo::indexedTrianglePatch3d& patch)
{
    const size_t n = source.nrOfPoints();
    if (patch[0] >= n || patch[1] >= n || patch[2] >= n)
        return std::numeric_limits<double>::quiet_NaN();
    const qxGeo::point3d &p0 = source.pointAtTableOffset(patch[0]), &p1 = source.pointAtTableOffset(patch[1]),
                         &p2 = source.pointAtTableOffset(patch[2]);
    return (p1 - p0).cross(p1 - p2).length() / 2;
}
