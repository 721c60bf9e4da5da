// A cylinder: a cross-section shape swept along an axis through a centre.
#pragma once
#include "qx/refcount.h"
#include "qxGeo/matrix3d.h"
#include "qxGeo/shape.h"

namespace qxGeo {

class QXGEO_API cylinder {
public:
    // The section lies in the plane through centre across axis, its x direction along xDir;
    // height is the extent along the axis.
    // taper: the half angle in degrees by which the wall opens along the axis (0: a true
    // cylinder).
    cylinder(const point3d& centre, const vector3d& axis, double height, const vector3d& xDir,
             const qx::const_sharedPtr<shape>& section, double taper = 0.0)
        : mCentre(centre), mAxis(axis), mHeight(height), mXDir(xDir), mSection(section), mTaper(taper) {}

    const point3d& centre() const { return mCentre; }
    const vector3d& axis() const { return mAxis; }
    double height() const { return mHeight; }
    const vector3d& xDirection() const { return mXDir; }
    const qx::const_sharedPtr<shape>& section() const { return mSection; }
    double taper() const { return mTaper; }
    // The section's radius; 0 without a section.
    double radius() const { return mSection ? mSection->radius() : 0.0; }
    // The other end of the axis: centre + unit axis * height.
    point3d topPoint() const;

    void setCentre(const point3d& p) { mCentre = p; }
    void setHeight(double h) { mHeight = h; }

private:
    point3d mCentre;
    vector3d mAxis;
    double mHeight;
    vector3d mXDir;
    qx::const_sharedPtr<shape> mSection;
    double mTaper = 0.0;
};

class QXGEO_API circleFit {
public:
    // The frame of a circle's plane: z along the normal (x by the arbitrary-axis rule), origin
    // at the centre.
    static matrix3d matrixFromPlane(const vector3d& normal, const point3d& centre);
};

} // namespace qxGeo
