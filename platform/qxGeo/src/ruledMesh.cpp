/*
 * Spans two polylines of equal point count with a strip of triangles, two between each pair of
 * neighbouring points, split along the diagonal from a to the next point of b. Everything is
 * appended to the mesh, and the count is checked before the mesh is touched.
 */
#include "qx/exception.h"
#include "qxGeo/ruledMesh.h"

namespace qxGeo {

void meshfactory::appendRuledMesh(const polyline3d& a, const polyline3d& b, mesh3d& mesh, bool sharePoints,
                                  bool faceForward) {
    if (a.nrOfPoints() != b.nrOfPoints())
        throw qx::exception(qx::locString(u"Msg_ERuledMeshCounts", u"A ruled mesh needs two polylines of as many points."));
    const size_t n = a.nrOfPoints();
    if (n < 2) return;
    auto add = [&](const point3d& p, const point3d& q, const point3d& r) {
        const uint32_t i = mesh.addPoint(p), j = mesh.addPoint(q), k = mesh.addPoint(r);
        mesh.addPatch(faceForward ? indexedTrianglePatch3d{{i, j, k}} : indexedTrianglePatch3d{{i, k, j}});
    };
    // Unshared, each triangle adds its own three points: 6(n - 1) in all, against 2n when shared.
    if (!sharePoints) {
        for (size_t i = 0; i + 1 < n; ++i) {
            add(a.pointAt(i), a.pointAt(i + 1), b.pointAt(i + 1));
            add(a.pointAt(i), b.pointAt(i + 1), b.pointAt(i));
        }
        return;
    }
    // No reserve: an exact one per call would copy the whole mesh on every append.
    const uint32_t first = static_cast<uint32_t>(mesh.nrOfPoints());
    for (size_t i = 0; i < n; ++i) mesh.addPoint(a.pointAt(i));
    for (size_t i = 0; i < n; ++i) mesh.addPoint(b.pointAt(i));
    auto tri = [&](uint32_t i, uint32_t j, uint32_t k) {
        mesh.addPatch(faceForward ? indexedTrianglePatch3d{{i, j, k}} : indexedTrianglePatch3d{{i, k, j}});
    };
    // Points of b lie m after those of a: with first = 10 and m = 3 the first two triangles are
    // 10, 11, 14 and 10, 14, 13.
    const uint32_t m = static_cast<uint32_t>(n);
    for (uint32_t i = 0; i + 1 < m; ++i) {
        tri(first + i, first + i + 1, first + m + i + 1);
        tri(first + i, first + m + i + 1, first + m + i);
    }
}

} // namespace qxGeo
