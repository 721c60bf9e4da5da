// Changes to a mesh made from outside: the mesh stays the owner of its tables.
#pragma once
#include "qxGeo/mesh3d.h"

namespace qxGeo {

class QXGEO_API mesh3dManipulator {
public:
    explicit mesh3dManipulator(mesh3d& mesh) : mMesh(mesh) {}
    void reserve(size_t points, size_t patches) { mMesh.reserve(points, patches); }
    uint32_t addPoint(const point3d& p) { return mMesh.addPoint(p); }
    // Indices must name existing points (qx::exception otherwise).
    void addPatch(const indexedTrianglePatch3d& t) { mMesh.addPatch(t); }
    // A triangle of three new points.
    void addPatch(const point3d& a, const point3d& b, const point3d& c);
    void addMesh(const mesh3d& m) { mMesh.addMesh(m); }
    void clear() { mMesh.clear(); }
    mesh3d& mesh() { return mMesh; }

private:
    mesh3d& mMesh;
};

} // namespace qxGeo
