/*
 * Treats the vertex list as a closed polygon: the last vertex joins back to the first by index, so
 * no closing point is needed. The sign of the shoelace area gives the orientation, and reversing
 * the list is how it is changed. Transforming and reorienting rewrite the points in place, while
 * hull, projection and circle fill new lists.
 */
#include "qxGeo/polyline2d.h"
#include <algorithm>
#include <cmath>
#include <numbers>

namespace qxGeo {

double vector2d::length() const { return std::hypot(mX, mY); }

// Shoelace sum, positive for counter-clockwise: (0,0), (1,0), (1,1) adds 0 + 1 + 0 and halves to
// 0.5.
double polyline2d::signedArea() const
{
    const size_t n = mPoints.size();
    double s = 0;
    for (size_t k = 0; k < n; ++k) {
        const point2d& a = mPoints[k];
        const point2d& b = mPoints[(k + 1) % n];
        s += a.x() * b.y() - b.x() * a.y();
    }
    return s / 2;
}

// Zero area, as of an empty or collinear list, reports clockwise.
eCurveOrientation polyline2d::orientation() const
{
    return signedArea() > 0 ? kCounterClockwise : kClockwise;
}

void polyline2d::setOrientation(eCurveOrientation o)
{
    const double a = signedArea();
    // With zero area neither test holds, so the order stays whatever was asked for.
    if ((o == kCounterClockwise && a < 0) || (o == kClockwise && a > 0)) std::reverse(mPoints.begin(), mPoints.end());
}

boundBox2d polyline2d::boundingBox() const
{
    boundBox2d b;
    for (const point2d& p : mPoints) b.add(p);
    return b;
}

void polyline2d::transformBy(const matrix2d& m)
{
    for (point2d& p : mPoints) p = m * p;
}

void polyline2d::getConvexHull(polyline2d& out) const
{
    std::vector<point2d> p(mPoints);
    std::sort(p.begin(), p.end(), [](const point2d& a, const point2d& b) {
        return a.x() < b.x() || (a.x() == b.x() && a.y() < b.y());
    });
    p.erase(std::unique(p.begin(), p.end()), p.end());
    if (p.size() < 3) { out = polyline2d(p); return; }
    std::vector<point2d> h(2 * p.size());
    size_t k = 0;
    auto turn = [](const point2d& o, const point2d& a, const point2d& b) { return (a - o).cross(b - o); };
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && turn(h[k - 2], h[k - 1], p[i]) <= 0) --k;
        h[k++] = p[i];
    }
    // The upper chain runs back from right to left; t keeps it from popping the lower chain. It
    // ends on the starting point again, which the resize drops. Collinear input leaves its two end
    // points.
    for (size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && turn(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
        h[k++] = p[i - 1];
    }
    h.resize(k - 1);
    out = polyline2d(std::move(h));
}

// The ray is moved by m into the polygon's coordinates, and hit is given there. The parameter
// counts lengths of the moved direction: 2 means two of them. On failure hit and parameter stay
// untouched.
bool polyline2d::calculateNextIntersectionPoint(const ray& r, point2d& hit, const matrix2d& m, double* parameter,
                                                double) const
{
    const point2d o = m * r.origin();
    const point2d tip = m * (r.origin() + r.direction());
    const vector2d d = tip - o;
    const size_t n = mPoints.size();
    if (n < 2 || d.dot(d) == 0 || !std::isfinite(d.x()) || !std::isfinite(d.y())) return false;
    double best = INFINITY;
    for (size_t k = 0; k < n; ++k) {
        const point2d& a = mPoints[k];
        const point2d& b = mPoints[(k + 1) % n];
        const vector2d e = b - a;
        const double den = d.cross(e);
        if (den == 0) continue;  // parallel: a touching collinear segment is met at its ends
        // Solves o + t d = a + s e: crossing with e removes s, crossing with d removes t.
        const vector2d w = a - o;
        const double t = w.cross(e) / den;
        const double s = w.cross(d) / den;
        if (t >= 0 && s >= 0 && s <= 1 && t < best) best = t;
    }
    if (!std::isfinite(best)) return false;
    hit = point2d(o.x() + best * d.x(), o.y() + best * d.y());
    if (parameter) *parameter = best;
    return true;
}

polyline2d polyline2d::projected(const polyline3d& p)
{
    polyline2d out;
    out.reserve(p.nrOfPoints());
    for (const point3d& q : p) out.addPoint(point2d(q.x(), q.y()));
    return out;
}

namespace polylinefactory {
polyline2d generateCircularPolyline(double radius, double tol, const point2d& centre)
{
    const double r = std::fabs(radius);
    constexpr int kMost = 1 << 16;
    int n = 8;
    if (r > 0 && tol > 0 && tol < r) {
        // Capped before the conversion: where 1 - tol / r rounds to 1 the count is infinite.
        const double chords = std::ceil(std::numbers::pi / std::acos(1 - tol / r));
        n = chords < kMost ? std::max(n, static_cast<int>(chords)) : kMost;
    }
    polyline2d out;
    out.reserve(n);
    for (int k = 0; k < n; ++k) {
        const double a = 2 * std::numbers::pi * k / n;
        out.addPoint(point2d(centre.x() + r * std::cos(a), centre.y() + r * std::sin(a)));
    }
    return out;
}
} // namespace polylinefactory

} // namespace qxGeo
