// A plane through a point with a unit normal.
#pragma once
#include "qxGeo/point3d.h"

namespace qxGeo {

class QXGEO_API plane3d {
public:
    // The XY plane through the origin.
    plane3d() = default;
    // The normal is normalised; a null or non-finite normal throws qx::exception.
    plane3d(const point3d& origin, const vector3d& normal);

    const point3d& origin() const { return mOrigin; }
    const vector3d& normal() const { return mNormal; }
    // Signed: positive on the side the normal points to.
    double distanceTo(const point3d& p) const { return (p - mOrigin).dot(mNormal); }
    point3d project(const point3d& p) const { return p - mNormal * distanceTo(p); }

private:
    point3d mOrigin;
    vector3d mNormal = vector3d::kZAxis;
};

} // namespace qxGeo
