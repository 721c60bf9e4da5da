/*
 * Grows an axis-aligned box over points and other boxes and answers queries about it. The empty
 * flag, not the corner values, tells whether the box holds anything.
 */
#include "qxGeo/boundBox3d.h"
#include <algorithm>

namespace qxGeo {

void boundBox3d::add(const point3d& p) {
    // The first point sets both corners, so whatever they held before has no part in the box.
    if (mEmpty) {
        mMin = mMax = p;
        mEmpty = false;
        return;
    }
    mMin.set(std::min(mMin.x(), p.x()), std::min(mMin.y(), p.y()), std::min(mMin.z(), p.z()));
    mMax.set(std::max(mMax.x(), p.x()), std::max(mMax.y(), p.y()), std::max(mMax.z(), p.z()));
}

void boundBox3d::add(const boundBox3d& b) {
    if (b.mEmpty) return;
    add(b.mMin);
    add(b.mMax);
}

point3d boundBox3d::center() const {
    return {(mMin.x() + mMax.x()) / 2, (mMin.y() + mMax.y()) / 2, (mMin.z() + mMax.z()) / 2};
}

vector3d boundBox3d::extent() const { return mEmpty ? vector3d() : mMax - mMin; }

bool boundBox3d::contains(const point3d& p, double tol) const {
    if (mEmpty) return false;
    for (int i = 0; i < 3; ++i)
        if (p[i] < mMin[i] - tol || p[i] > mMax[i] + tol) return false;
    return true;
}

} // namespace qxGeo
