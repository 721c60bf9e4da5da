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
    if (!found || best < n) {
        vector3d along; // from the first point to the point farthest from it
        for (const point3d& p : pts)
            if ((p - pts[0]).lengthSquared() > along.lengthSquared()) along = p - pts[0];
        const bool line = along.normIt();
        if (!found) {
            // Every triple on one line (or one spot): a plane across the line through its points.
            if (!line) return false;
            const vector3d helper = std::fabs(along.x()) < 0.9 ? vector3d::kXAxis : vector3d::kYAxis;
            consider(pts[0], along.cross(helper));
            if (!found) return false;
        }
        // Triples that lie on a line, or nearly, leave no plane or one that rounding tilted: six
        // coplanar points zigzagging between two parallel lines have only such triples and no
        // area. The plane through that line and the point farthest off it holds points that lie
        // in one plane; it is taken only when it holds them all, so other fits stay as they were.
        if (line && best < n) {
            vector3d off;
            for (const point3d& p : pts) {
                const vector3d d = p - pts[0];
                const vector3d across = d - along * d.dot(along);
                if (across.lengthSquared() > off.lengthSquared()) off = across;
            }
            vector3d normal = along.cross(off);
            if (normal.normIt() && pointsIn(pts, pts[0], normal, tol) == n) {
                best = n;
                plane = plane3d(pts[0], normal);
            }
        }
    }
    count = best;
    return true;
}

} // namespace qxGeo
