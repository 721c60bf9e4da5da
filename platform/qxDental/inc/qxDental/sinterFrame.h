/*
 * Holds a sinter frame's contours together with the transformation that takes them to the world.
 * The getters return the contours unmoved, so a caller that needs world coordinates applies
 * frameToWorldTransformation() itself.
 */
#pragma once
#include "qx/refcount.h"
#include "qxDental/qxDentalApi.h"
#include "qxGeo/polyline2d.h"

namespace qxdental {

// The sinter frame around a part: three planar contours in frame coordinates.
class QXDENTAL_API sinterFrame : public qx::refObj, public qx::iRefObj {
public:
    const qxGeo::matrix3d& frameToWorldTransformation() const { return mToWorld; }
    // Empty until setPolylines() has supplied it, as are the other two contours.
    qx::sharedPtr<qxGeo::polyline2d> frameCompletePolyline() const { return mComplete; }
    qx::sharedPtr<qxGeo::polyline2d> baseCompletePolyline() const { return mBase; }
    qx::sharedPtr<qxGeo::polyline2d> frameInnerPolyline() const { return mInner; }
    bool usesSupportPlate() const { return mSupportPlate; }

    void setToWorld(const qxGeo::matrix3d& m) { mToWorld = m; }
    // The three arguments share one type, so a swapped order compiles without complaint and mixes
    // up the contours.
    void setPolylines(qx::sharedPtr<qxGeo::polyline2d> complete, qx::sharedPtr<qxGeo::polyline2d> base,
                      qx::sharedPtr<qxGeo::polyline2d> inner)
    {
        mComplete = complete;
        mBase = base;
        mInner = inner;
    }
    void setUsesSupportPlate(bool on) { mSupportPlate = on; }

private:
    qxGeo::matrix3d mToWorld;
    qx::sharedPtr<qxGeo::polyline2d> mComplete, mBase, mInner;
    bool mSupportPlate = false;
};

} // namespace qxdental
