/*
 * Measures and compares space vectors; angles come from cross and dot products together, so
 * neither vector needs unit length.
 */
#include "qxGeo/vector3d.h"
#include <cmath>
#include <numbers>

namespace qxGeo {

const vector3d vector3d::kNull{0, 0, 0};
const vector3d vector3d::kXAxis{1, 0, 0};
const vector3d vector3d::kYAxis{0, 1, 0};
const vector3d vector3d::kZAxis{0, 0, 1};

double vector3d::length() const { return std::hypot(mX, mY, mZ); }

// On false the vector is unchanged: a zero, infinite or NaN length cannot be divided out.
bool vector3d::normIt() {
    double l = length();
    if (!(l > 0) || !std::isfinite(l)) return false;
    mX /= l;
    mY /= l;
    mZ /= l;
    return true;
}

// atan2 of sine and cosine keeps small angles exact where acos would lose them.
double vector3d::angleTo(const vector3d& v) const {
    return std::atan2(cross(v).length(), dot(v));
}

// Turns counter-clockwise about ref: from x to -y about z the atan2 gives -pi/2, returned as 3
// pi/2. A ref that normalises to zero falls back to the unsigned angle.
double vector3d::angleTo(const vector3d& v, const vector3d& ref) const {
    vector3d r = ref.normalized();
    if (r.lengthSquared() == 0) return angleTo(v);
    double a = std::atan2(cross(v).dot(r), dot(v));
    return a < 0 ? a + 2 * std::numbers::pi : a;
}

bool vector3d::isDegAngleEqualTo(const vector3d& v, double tolDeg) const {
    return angleTo(v) * (180.0 / std::numbers::pi) <= tolDeg;
}

bool vector3d::isEqualTo(const vector3d& v, double tol) const {
    return std::fabs(mX - v.mX) <= tol && std::fabs(mY - v.mY) <= tol && std::fabs(mZ - v.mZ) <= tol;
}

} // namespace qxGeo
