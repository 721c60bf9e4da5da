// An axis-parallel rectangle; empty until the first point is added.
#pragma once
#include <algorithm>
#include "qxGeo/point2d.h"

namespace qxGeo {

// Keeps the smallest and largest x and y of the points added; check isEmpty() before using the
// corners or the centre.
class boundBox2d {
public:
    bool isEmpty() const { return mEmpty; }
    void add(const point2d& p) {
        // The first point becomes both corners, so the members' initial values never enter the min
        // and max below.
        if (mEmpty) { mMin = mMax = p; mEmpty = false; return; }
        mMin.set(std::min(mMin.x(), p.x()), std::min(mMin.y(), p.y()));
        mMax.set(std::max(mMax.x(), p.x()), std::max(mMax.y(), p.y()));
    }
    const point2d& minPoint() const { return mMin; }
    const point2d& maxPoint() const { return mMax; }
    point2d center() const { return {(mMin.x() + mMax.x()) / 2, (mMin.y() + mMax.y()) / 2}; }

private:
    point2d mMin, mMax;
    bool mEmpty = true;
};

} // namespace qxGeo
