/*
 * Carries polylines onto Clipper's integer grid and brings its results back. Going in, coordinates
 * are scaled and range-checked, and contours too short to bound an area are dropped. Coming out,
 * the sign of each path's area tells boundaries from holes.
 */
#include "clipperBridge.h"
#include <algorithm>
#include <cmath>
#include "qx/exception.h"

namespace qxGeo::clip {

namespace {
ClipperLib::cInt scaled(double v)
{
    double s = std::round(v * kScale);
    // Checked before the cast, since converting a double that the integer type cannot hold is
    // undefined. At this scale the limit is 4.0e9 units either way.
    if (!std::isfinite(s) || std::fabs(s) > kMaxScaled)
        throw qx::unexpectedErrorException(u"coordinate %g cannot take part in a polygon operation", v);
    return static_cast<ClipperLib::cInt>(s);
}
} // namespace

ClipperLib::Path toPath(const polyline2d& p)
{
    ClipperLib::Path path;
    path.reserve(p.nrOfPoints());
    for (const point2d& q : p) {
        ClipperLib::IntPoint ip(scaled(q.x()), scaled(q.y()));
        // Distinct points can round to one grid point: 0.1234561 and 0.1234564 both become 123456,
        // and only the first is kept.
        if (path.empty() || !(path.back() == ip)) path.push_back(ip);
    }
    while (path.size() > 1 && path.front() == path.back()) path.pop_back();
    return path;
}

ClipperLib::Paths toPaths(const polyline2dList& list)
{
    ClipperLib::Paths paths;
    paths.reserve(list.size());
    for (const polyline2d& p : list) {
        ClipperLib::Path path = toPath(p);
        if (path.size() >= 3) paths.push_back(std::move(path));
    }
    return paths;
}

polyline2d toPolyline(const ClipperLib::Path& p)
{
    polyline2d out;
    out.reserve(p.size());
    for (const ClipperLib::IntPoint& q : p)
        out.addPoint(point2d(static_cast<double>(q.X) / kScale, static_cast<double>(q.Y) / kScale));
    return out;
}

void toSortedList(const ClipperLib::Paths& paths, polyline2dList& out)
{
    std::vector<std::pair<double, const ClipperLib::Path*>> outer, holes;
    // The lists point into paths, so sorting moves no contour; a path of zero area goes into
    // neither.
    for (const ClipperLib::Path& p : paths) {
        double a = ClipperLib::Area(p);
        if (a > 0) outer.emplace_back(a, &p);
        else if (a < 0) holes.emplace_back(-a, &p);
    }
    auto byArea = [](const auto& x, const auto& y) { return x.first > y.first; };
    std::stable_sort(outer.begin(), outer.end(), byArea);
    std::stable_sort(holes.begin(), holes.end(), byArea);
    out.clear();
    for (const auto& o : outer) out.push_back(toPolyline(*o.second));
    for (const auto& h : holes) out.push_back(toPolyline(*h.second));
}

} // namespace qxGeo::clip
