// Polylines made from other geometry.
#pragma once
#include "qxGeo/polyline3d.h"
#include "qxGeo/shape.h"

namespace qxGeo::polylinefactory {

// The profile's outline in its XY plane (z 0), closed, counter-clockwise seen from +z,
// starting at its centre's +x side; no chord strays more than tol from the outline. A tolerance at or
// below 0, or not below the radius, is taken as a hundredth of the radius. A radius that is
// not above 0 gives an empty polyline.
QXGEO_API void generateShapePolyline(const shape& profile, double tol, polyline3d& out);

} // namespace qxGeo::polylinefactory
