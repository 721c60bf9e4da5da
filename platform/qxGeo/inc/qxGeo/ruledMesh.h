// Meshes between polylines.
#pragma once
#include "qxGeo/mesh3d.h"
#include "qxGeo/polyline3d.h"

namespace qxGeo::meshfactory {

// Appends the ruled surface between two polylines of as many points: two triangles between
// the segments i, i+1 of a and b. faceForward orients them towards (a[i+1] - a[i]) x
// (b[i] - a[i]) (outwards for a counter-clockwise ring a below a ring b), else the other way.
// sharePoints adds each point of a and b once; otherwise every triangle gets its own three.
// Polylines of different point counts throw qx::exception; fewer than two points add nothing.
QXGEO_API void appendRuledMesh(const polyline3d& a, const polyline3d& b, mesh3d& mesh, bool sharePoints,
                               bool faceForward);

} // namespace qxGeo::meshfactory
