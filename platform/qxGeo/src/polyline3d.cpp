/*
 * Closure is stored here, not implied: a closed polyline repeats its first point at the end, so
 * length counts the closing edge only when that point is there.
 */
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

namespace {
point3d meanOf(const std::vector<point3d>& points, size_t n, const matrix3d& m) {
    if (n == 0) return point3d::kOrigin;
    vector3d sum;
    for (size_t i = 0; i < n; ++i) sum += (m * points[i]).asVector();
    return point3d(sum / double(n));
}
} // namespace

point3d polyline3d::barycenter(const matrix3d& m) const { return meanOf(mPoints, mPoints.size(), m); }

// The repeated end point would weigh the start twice, so it is left out: a square stored as five
// points is averaged over four. Only an exact repeat counts, hence the tolerance 0.
point3d polyline3d::regioncenter(const matrix3d& m) const {
    return meanOf(mPoints, isClosed(0) ? mPoints.size() - 1 : mPoints.size(), m);
}

void polyline3d::setZComponent(double z) {
    for (auto& p : mPoints) p.setZComponent(z);
}

} // namespace qxGeo
