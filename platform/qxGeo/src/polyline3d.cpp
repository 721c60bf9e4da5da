#include "qxGeo/polyline3d.h"

namespace qxGeo {

bool polyline3d::isClosed(double tol) const {
    return mPoints.size() >= 2 && mPoints.front().isEqualTo(mPoints.back(), tol);
}

void polyline3d::close(double tol) {
    if (mPoints.size() < 2 || isClosed(tol)) return;
    mPoints.push_back(mPoints.front());
}

double polyline3d::length() const {
    double l = 0;
    for (size_t i = 1; i < mPoints.size(); ++i) l += mPoints[i].distanceTo(mPoints[i - 1]);
    return l;
}

void polyline3d::transformBy(const matrix3d& m) {
    for (auto& p : mPoints) p = m * p;
}

point3d polyline3d::barycenter(const matrix3d& m) const {
    if (mPoints.empty()) return point3d::kOrigin;
    vector3d sum;
    for (const auto& p : mPoints) sum += (m * p).asVector();
    return point3d(sum / double(mPoints.size()));
}

} // namespace qxGeo
