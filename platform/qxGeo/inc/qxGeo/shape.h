// Plane outlines: the cross-sections of cylinders.
#pragma once
#include "qx/refcount.h"
#include "qxGeo/point2d.h"

namespace qxGeo {

class QXGEO_API shape {
public:
    virtual ~shape() = default;
    virtual qx::sharedPtr<shape> clone() const = 0;
    // The radius of the smallest circle about the outline's centre that holds it.
    virtual double radius() const = 0;
};

class QXGEO_API circle2d : public shape {
public:
    circle2d(const point2d& centre, double radius) : mCentre(centre), mRadius(radius) {}
    const point2d& centre() const { return mCentre; }
    double radius() const override { return mRadius; }
    qx::sharedPtr<shape> clone() const override;

private:
    point2d mCentre;
    double mRadius;
};

} // namespace qxGeo
