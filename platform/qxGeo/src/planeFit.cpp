#include <cmath>
#include "qxGeo/polyline3d.h"

namespace qxGeo {

namespace {

size_t pointsIn(const std::vector<point3d>& pts, const point3d& origin, const vector3d& unitNormal, double tol) {
    size_t n = 0;
    for (const point3d& p : pts)
        if (std::fabs((p - origin).dot(unitNormal)) <= tol) ++n;
    return n;
}

} // namespace

bool polyline3d::mostRepresentedPlane(double tol, plane3d& plane, size_t& count) const {
    const std::vector<point3d>& pts = mPoints;
    const size_t n = pts.size();
    if (n < 3) return false;
    vector3d sum, newell;
    for (size_t i = 0; i < n; ++i) {
        const point3d& a = pts[i];
        const point3d& b = pts[(i + 1) % n];
        sum += a.asVector();
        newell += vector3d((a.y() - b.y()) * (a.z() + b.z()), (a.z() - b.z()) * (a.x() + b.x()),
                           (a.x() - b.x()) * (a.y() + b.y()));
    }
    const point3d centroid(sum / double(n));

    bool found = false;
    size_t best = 0;
    auto consider = [&](const point3d& origin, vector3d normal) {
        if (!normal.normIt()) return;
        const size_t c = pointsIn(pts, origin, normal, tol);
        if (found && c <= best) return;
        found = true;
        best = c;
        plane = plane3d(origin, normal);
    };
    consider(centroid, newell);
    for (size_t i = 0; i < n; ++i) {
        const point3d& a = pts[i];
        const point3d& b = pts[(i + n / 3) % n];
        const point3d& c = pts[(i + 2 * n / 3) % n];
        consider(a, (b - a).cross(c - a));
    }
    if (!found) {
        // Every triple on one line (or one spot): a plane across the line through its points.
        vector3d along;
        for (const point3d& p : pts)
            if ((p - pts[0]).lengthSquared() > along.lengthSquared()) along = p - pts[0];
        if (!along.normIt()) return false;
        const vector3d helper = std::fabs(along.x()) < 0.9 ? vector3d::kXAxis : vector3d::kYAxis;
        consider(pts[0], along.cross(helper));
        if (!found) return false;
        // Every candidate triple on a line does not make the points collinear: a zigzag between
        // two parallel lines has no area and only such triples. The plane through the line and
        // the point farthest off it then holds them.
        if (best < n) {
            vector3d off;
            for (const point3d& p : pts) {
                const vector3d d = p - pts[0];
                const vector3d across = d - along * d.dot(along);
                if (across.lengthSquared() > off.lengthSquared()) off = across;
            }
            consider(pts[0], along.cross(off));
        }
    }
    count = best;
    return true;
}

} // namespace qxGeo
