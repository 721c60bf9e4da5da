// A mesh seen from above the plain way, for tests and benchmarks to compare with: every
// triangle with area, counter-clockwise, united in runs of `run` triangles, the runs' results
// then pairwise; its outer boundaries, or the largest one. One run of all triangles is the
// brute-force union; runs of 64 are the anchor the benchmark measures the silhouette against.
#pragma once
#include <cstddef>
#include <limits>
#include <vector>
#include "qxGeo/mesh3d.h"
#include "qxGeo/polyline2d.h"

namespace triangleUnion {

inline qxGeo::polyline2dList unitedRuns(const qxGeo::polyline2dList& triangles, size_t from, size_t to, size_t run)
{
    qxGeo::polyline2dList out;
    if (to - from <= run) {
        qxGeo::polyline_union(qxGeo::polyline2dList(triangles.begin() + static_cast<std::ptrdiff_t>(from),
                                                     triangles.begin() + static_cast<std::ptrdiff_t>(to)),
                              out);
        return out;
    }
    const size_t mid = from + (to - from) / 2;
    qxGeo::polyline2dList both = unitedRuns(triangles, from, mid, run);
    const qxGeo::polyline2dList right = unitedRuns(triangles, mid, to, run);
    both.insert(both.end(), right.begin(), right.end());
    qxGeo::polyline_union(both, out);
    return out;
}

// Every outer boundary of the union (its holes left out), largest first.
inline qxGeo::polyline2dList outerRings(const qxGeo::mesh3d& mesh, const qxGeo::matrix3d& m,
                                        size_t run = std::numeric_limits<size_t>::max())
{
    qxGeo::polyline2dList triangles;
    for (const qxGeo::indexedTrianglePatch3d& t : mesh.patches()) {
        std::vector<qxGeo::point2d> corners;
        for (int k = 0; k < 3; ++k) {
            const qxGeo::point3d q = m * mesh.pointAtTableOffset(t[k]);
            corners.emplace_back(q.x(), q.y());
        }
        qxGeo::polyline2d tri(std::move(corners));
        if (tri.signedArea() == 0) continue;
        tri.setOrientation(qxGeo::kCounterClockwise);
        triangles.push_back(std::move(tri));
    }
    qxGeo::polyline2dList united = unitedRuns(triangles, 0, triangles.size(), run);
    while (!united.empty() && united.back().signedArea() <= 0) united.pop_back();
    return united;
}

inline qxGeo::polyline2d outline(const qxGeo::mesh3d& mesh, const qxGeo::matrix3d& m,
                                 size_t run = std::numeric_limits<size_t>::max())
{
    const qxGeo::polyline2dList rings = outerRings(mesh, m, run);
    return rings.empty() ? qxGeo::polyline2d() : rings.front();
}

}  // namespace triangleUnion
