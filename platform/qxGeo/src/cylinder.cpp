/*
 * Finds a cylinder's top point and builds a matrix from a plane's normal and centre.
 */
#include "qxGeo/cylinder.h"

namespace qxGeo {

// Normalising makes the axis's stored length irrelevant; a null axis gives the centre itself.
point3d cylinder::topPoint() const { return mCentre + mAxis.normalized() * mHeight; }

matrix3d circleFit::matrixFromPlane(const vector3d& normal, const point3d& centre) {
    matrix3d m;
    m.setFromArbitraryAxis(normal);
    m.setTranslation(centre.asVector());
    return m;
}

} // namespace qxGeo
