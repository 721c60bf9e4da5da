// Plane outlines: the cross-sections of cylinders.
#pragma once
#include "qxGeo/point2d.h"

namespace qxGeo {

class QXGEO_API shape {
public:
    virtual ~shape() = default;
};

class QXGEO_API circle2d : public shape {
public:
    circle2d(const point2d& centre, double radius) : mCentre(centre), mRadius(radius) {}
    const point2d& centre() const { return mCentre; }
    double radius() const { return mRadius; }

private:
    point2d mCentre;
    double mRadius;
};

} // namespace qxGeo
