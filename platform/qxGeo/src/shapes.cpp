#include <algorithm>
#include <cmath>
#include <numbers>
#include "qxGeo/shape.h"
#include "qxGeo/polylinefactory.h"

namespace qxGeo {

qx::sharedPtr<shape> circle2d::clone() const { return qx::makeShared<circle2d>(mCentre, mRadius); }

void polylinefactory::generateShapePolyline(const shape& profile, double tol, polyline3d& out) {
    out.clear();
    const double r = profile.radius();
    const auto* c = dynamic_cast<const circle2d*>(&profile);
    const point2d centre = c ? c->centre() : point2d::kOrigin;
    if (!(r > 0) || !std::isfinite(r)) return;
    if (!(tol > 0) || tol >= r) tol = r / 100;
    // No finer than a millionth of the radius: a radius far beyond any part's asked for
    // millions of points, and from about 1e15 on the step came out 0.
    tol = std::max(tol, r * 1e-6);
    // A chord of angle a strays r (1 - cos(a / 2)) from the arc.
    const double step = 2 * std::acos(1 - tol / r);
    const int n = std::max(3, int(std::ceil(2 * std::numbers::pi / step)));
    out.reserve(size_t(n) + 1);
    for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * k / n;
        out.addPoint({centre.x() + r * std::cos(a), centre.y() + r * std::sin(a), 0});
    }
    out.addPoint(out.pointAt(0));
}

} // namespace qxGeo
