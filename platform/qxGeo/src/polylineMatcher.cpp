/*
 * Two polylines match when every vertex of each lies within the tolerance of the other's segments,
 * so differing point counts or directions do not prevent a match.
 */
#include "qxGeo/polylineMatcher.h"
#include <algorithm>
#include <limits>

namespace qxGeo {

namespace {

double distanceToSegment(const point3d& p, const point3d& a, const point3d& b) {
    const vector3d ab = b - a;
    const double len2 = ab.lengthSquared();
    const double t = len2 > 0 ? std::clamp((p - a).dot(ab) / len2, 0.0, 1.0) : 0.0;
    return p.distanceTo(a + ab * t);
}

// One-sided: a short piece lying on a long line passes this way round, so match asks both ways.
bool verticesNear(const polyline3d& from, const polyline3d& to, double tol) {
    const auto& q = to.points();
    for (const point3d& p : from) {
        double best = q.size() == 1 ? p.distanceTo(q[0]) : std::numeric_limits<double>::infinity();
        for (size_t k = 1; k < q.size() && best > tol; ++k) best = std::min(best, distanceToSegment(p, q[k - 1], q[k]));
        // Written negated so that a NaN distance is refused.
        if (!(best <= tol)) return false;
    }
    return true;
}

} // namespace

bool polylineMatcher::match(const polyline3d& a, const polyline3d& b, const double& tol) {
    if (a.empty() || b.empty()) return a.empty() && b.empty();
    return verticesNear(a, b, tol) && verticesNear(b, a, tol);
}

} // namespace qxGeo
