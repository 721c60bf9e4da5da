#pragma once
#include "qx/refcount.h"
#include "qxDental/qxDentalApi.h"
#include "qxGeo/matrix3d.h"

namespace qxdental {

// A connector of a nested part: its end in connector coordinates, moved to the world.
class QXDENTAL_API connector : public qx::refObj, public qx::iRefObj {
public:
    connector(const qxGeo::point3d& endPos, const qxGeo::matrix3d& toWorld, double diameter)
        : mEnd(endPos), mToWorld(toWorld), mDiameter(diameter) {}
    const qxGeo::point3d& endPos() const { return mEnd; }
    const qxGeo::matrix3d& connectorToWorldTransformation() const { return mToWorld; }
    double diameter() const { return mDiameter; }

private:
    qxGeo::point3d mEnd;
    qxGeo::matrix3d mToWorld;
    double mDiameter;
};

} // namespace qxdental
