/*
 * Defines the origin constants and the distances between points and to a plane. Equality is a
 * distance test, so points exactly tol apart still count as equal.
 */
#include "qxGeo/point3d.h"
#include <cmath>
#include "qxGeo/plane3d.h"
#include "qxGeo/point2d.h"

namespace qxGeo {

const point3d point3d::kOrigin{0, 0, 0};
const point2d point2d::kOrigin{0, 0};

double point3d::distanceTo(const point3d& p) const { return (*this - p).length(); }
double point3d::distanceTo(const plane3d& plane) const { return plane.distanceTo(*this); }
bool point3d::isEqualTo(const point3d& p, double tol) const { return distanceTo(p) <= tol; }

double point2d::distanceTo(const point2d& p) const { return std::hypot(mX - p.mX, mY - p.mY); }

} // namespace qxGeo
