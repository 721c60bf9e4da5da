// A blank: its type, heights and exclude areas. World and blank coordinates coincide here.
#pragma once
#include <vector>
#include "qxDental/blankGeometry.h"

namespace qxdental {

class QXDENTAL_API blank : public qx::refObj, public qx::iRefObj {
public:
    qx::refPtr<blankType> type() const { return mType; }
    void setType(qx::refPtr<blankType> t) { mType = t; }

    double minZ(eBlankGeometrySizeType) const { return mMinZ; }
    double maxZ(eBlankGeometrySizeType) const { return mMaxZ; }
    void setHeights(double minZ, double maxZ) { mMinZ = minZ; mMaxZ = maxZ; }

    // The blank type's outline; empty when the blank has no type geometry.
    void getOutline(qxGeo::polyline2d& out, bool world, eBlankGeometrySizeType size) const;

    int countExcludeAreas() const { return static_cast<int>(mExclude.size()); }
    // False for an index out of range or an area whose outline is not available.
    bool getExcludeArea(int index, qxGeo::polyline2d& out, bool world) const;
    void addExcludeArea(const qxGeo::polyline2d& outline, bool available = true);

private:
    struct area {
        qxGeo::polyline2d outline;
        bool available = true;
    };
    qx::refPtr<blankType> mType;
    double mMinZ = 0, mMaxZ = 0;
    std::vector<area> mExclude;
};

} // namespace qxdental
