// The outlines of a blank type: the whole blank and the part of it where parts may be nested.
#pragma once
#include "qxDental/blankGeometrySizeType.h"
#include "qx/refcount.h"
#include "qxDental/qxDentalApi.h"
#include "qxGeo/polyline2d.h"

namespace qxdental {

class QXDENTAL_API blankGeometry : public qx::refObj, public qx::iRefObj {
public:
    // The outlines moved by the planar form of m.
    void getOutline(qxGeo::polyline2d& out, eBlankGeometrySizeType size, const qxGeo::matrix3d& m) const;
    void getNestingOutline(qxGeo::polyline2d& out, eBlankGeometrySizeType size, const qxGeo::matrix3d& m) const;
    void setOutline(const qxGeo::polyline2d& p) { mOutline = p; }
    void setNestingOutline(const qxGeo::polyline2d& p) { mNesting = p; }

private:
    qxGeo::polyline2d mOutline, mNesting;
};

class QXDENTAL_API blankType : public qx::refObj, public qx::iRefObj {
public:
    qx::refPtr<blankGeometry> geometry() const { return mGeometry; }
    void setGeometry(qx::refPtr<blankGeometry> g) { mGeometry = g; }

private:
    qx::refPtr<blankGeometry> mGeometry;
};

} // namespace qxdental
