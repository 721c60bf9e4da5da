// Whether two polylines run along each other.
#pragma once
#include "qxGeo/polyline3d.h"

namespace qxGeo {

class QXGEO_API polylineMatcher {
public:
    // True when every vertex of a lies within tol of b (its segments, or its one point) and every
    // vertex of b within tol of a. Two empty polylines match; an empty one matches no other.
    static bool match(const polyline3d& a, const polyline3d& b, const double& tol);
};

} // namespace qxGeo
