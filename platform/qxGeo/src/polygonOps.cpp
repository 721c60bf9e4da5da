// Region operations and offsets over Clipper.
#include <algorithm>
#include <cmath>
#include "qx/exception.h"
#include "clipperBridge.h"

namespace qxGeo {

namespace {
using namespace ClipperLib;

void boolean(ClipType op, const polyline2dList& a, const polyline2dList* b, polyline2dList& out)
{
    Clipper c;
    c.AddPaths(clip::toPaths(a), ptSubject, true);
    if (b) c.AddPaths(clip::toPaths(*b), ptClip, true);
    Paths result;
    c.Execute(op, result, pftNonZero, pftNonZero);
    clip::toSortedList(result, out);
}
} // namespace

void polyline_difference(const polyline2dList& a, const polyline2dList& b, polyline2dList& out)
{
    boolean(ctDifference, a, &b, out);
}

void polyline_intersection(const polyline2dList& a, const polyline2dList& b, polyline2dList& out)
{
    boolean(ctIntersection, a, &b, out);
}

void polyline_union(const polyline2dList& a, polyline2dList& out) { boolean(ctUnion, a, nullptr, out); }

double polyline_area(const polyline2dList& a)
{
    polyline2dList u;
    polyline_union(a, u);
    double s = 0;
    for (const polyline2d& p : u) s += p.signedArea();
    return s;
}

bool polyline_holds(const polyline2dList& region, const boundBox2d& box)
{
    if (box.isEmpty()) return false;
    const point2d& lo = box.minPoint();
    const point2d& hi = box.maxPoint();
    const Path rect = clip::toPath(polyline2d({lo, point2d(hi.x(), lo.y()), hi, point2d(lo.x(), hi.y())}));
    if (rect.size() < 4) return false;
    Clipper c;
    c.AddPath(rect, ptSubject, true);
    c.AddPaths(clip::toPaths(region), ptClip, true);
    Paths cut;
    c.Execute(ctIntersection, cut, pftNonZero, pftNonZero);
    // Held, the box comes back as itself: its four corners (collinear points are dropped).
    if (cut.size() != 1 || cut[0].size() != 4) return false;
    return std::all_of(cut[0].begin(), cut[0].end(),
                       [&](const IntPoint& q) { return std::find(rect.begin(), rect.end(), q) != rect.end(); });
}

bool polyline2d::getOffset(double distance, double tol, polyline2d& out) const
{
    // Read before out is cleared: out may be this polyline itself.
    Path path = clip::toPath(*this);
    out.clear();
    if (path.size() < 3 || !std::isfinite(distance)) return false;
    const bool ccw = Area(path) > 0;
    if (!ccw) ReversePath(path);
    // Clipper grows a counter-clockwise contour for a positive delta.
    const double delta = (ccw ? -distance : distance) * clip::kScale;
    if (std::fabs(delta) > clip::kMaxScaled)
        throw qx::unexpectedErrorException(u"offset %g cannot take part in a polygon operation", distance);
    // Round joins no finer than a millionth of the distance: a fixed tolerance on a long
    // distance asks for millions of points per corner.
    ClipperOffset off(2.0, std::max({tol, 1e-6, std::fabs(distance) * 1e-6}) * clip::kScale);
    off.AddPath(path, jtRound, etClosedPolygon);
    Paths result;
    off.Execute(result, delta);
    const Path* best = nullptr;
    double bestArea = 0;
    for (const Path& p : result) {
        double a = Area(p);
        if (a > bestArea) { bestArea = a; best = &p; }
    }
    if (!best) return false;
    out = clip::toPolyline(*best);
    out.setOrientation(ccw ? kCounterClockwise : kClockwise);
    return true;
}

} // namespace qxGeo
