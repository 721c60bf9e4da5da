// A preparation (margin) line of a part: its polyline in the field "poly", a preparation type,
// an insertion direction and an undercut mark.
#pragma once
#include "qxGeo/polyline3d.h"
#include "qxDentalpart/qxDentalpartApi.h"
#include "qxappBase/domainObject.h"

namespace qxdental {

class QXDENTALPART_API prepLine : public domainObject {
public:
    // The line keeps the polyline it was made from; the flag is the host's and unused here.
    static qx::refPtr<prepLine> create(const qx::const_sharedPtr<qxGeo::polyline3d>& poly, bool flag = false);
    static const qx::metamodel::classInfo& classInformation();

    qx::const_sharedPtr<qxGeo::polyline3d> poly() const;
    int preparationType() const { return mType; }
    void setPreparationType(int t) { mType = t; }
    const qxGeo::vector3d& insertionDirection() const { return mDirection; }
    void setInsertionDirection(const qxGeo::vector3d& d) { mDirection = d; }
    bool undercut() const { return mUndercut; }
    void setUndercut(bool u) { mUndercut = u; }

private:
    prepLine();
    int mType = 0;
    qxGeo::vector3d mDirection;
    bool mUndercut = false;
};

} // namespace qxdental
