#include "qxGeo/mesh3dManipulator.h"

namespace qxGeo {

void mesh3dManipulator::addPatch(const point3d& a, const point3d& b, const point3d& c) {
    // Copied first: the corners may be points of this mesh, which the first new point can move.
    const point3d pa = a, pb = b, pc = c;
    const uint32_t i = mMesh.addPoint(pa), j = mMesh.addPoint(pb), k = mMesh.addPoint(pc);
    mMesh.addPatch({{i, j, k}});
}

} // namespace qxGeo
