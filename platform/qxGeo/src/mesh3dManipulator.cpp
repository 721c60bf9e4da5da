#include "qxGeo/mesh3dManipulator.h"

namespace qxGeo {

void mesh3dManipulator::addPatch(const point3d& a, const point3d& b, const point3d& c) {
    const uint32_t i = mMesh.addPoint(a), j = mMesh.addPoint(b), k = mMesh.addPoint(c);
    mMesh.addPatch({{i, j, k}});
}

} // namespace qxGeo
