// A feature curve of a part: its polyline in the field "poly" and a curve type.
#pragma once
#include "qxGeo/polyline3d.h"
#include "qxDentalpart/qxDentalpartApi.h"
#include "qxappBase/domainObject.h"

namespace qxdental {

class QXDENTALPART_API featureCurve : public domainObject {
public:
    static qx::refPtr<featureCurve> create(const qx::const_sharedPtr<qxGeo::polyline3d>& poly);
    static const qx::metamodel::classInfo& classInformation();

    qx::const_sharedPtr<qxGeo::polyline3d> poly() const;
    int featureCurveType() const { return mType; }
    void setFeatureCurveType(int t) { mType = t; }

private:
    featureCurve();
    int mType = 0;
};

// A pontic position: the centre of a tooth that the part bridges.
class QXDENTALPART_API ponticPos : public qx::refObj {
public:
    static qx::refPtr<ponticPos> create(const qxGeo::point3d& p);
    const qxGeo::point3d& position() const { return mPosition; }

private:
    explicit ponticPos(const qxGeo::point3d& p) : mPosition(p) {}
    qxGeo::point3d mPosition;
};

} // namespace qxdental
