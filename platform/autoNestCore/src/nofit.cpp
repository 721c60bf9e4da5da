#include "nofit.h"
#include <algorithm>
#include <cmath>
#include "request.h"

namespace anc {

using namespace ClipperLib;

namespace {

// Beyond this many parallelograms for one turn, Clipper's union costs more than the grid
// search it would spare.
constexpr size_t kMaxPieces = 2000;
constexpr size_t kKept = 16;  // turned lands whose unions a request keeps
constexpr double kClearance = 4;  // grid steps between a candidate and what it touches

// The parallelogram of edge ab of a fixed contour and edge cd of the land, mirrored.
void addPair(const IntPoint& a, const IntPoint& b, const IntPoint& c, const IntPoint& d, Paths& out)
{
    Path q{{a.X - c.X, a.Y - c.Y}, {b.X - c.X, b.Y - c.Y}, {b.X - d.X, b.Y - d.Y}, {a.X - d.X, a.Y - d.Y}};
    const double twice = (static_cast<double>(b.X - a.X) * static_cast<double>(c.Y - d.Y) -
                          static_cast<double>(b.Y - a.Y) * static_cast<double>(c.X - d.X));
    if (twice == 0) return;  // parallel edges sweep no area
    if (twice < 0) std::reverse(q.begin(), q.end());
    out.push_back(std::move(q));
}

using wide = __int128;

// Whether point k of p is a local extreme of its contour along (nx, ny): its neighbours lie
// on one side of the line through it across that direction.
bool extremeAlong(const Path& p, size_t k, cInt nx, cInt ny)
{
    const size_t n = p.size();
    const IntPoint& v = p[k];
    const IntPoint& a = p[k == 0 ? n - 1 : k - 1];
    const IntPoint& b = p[k + 1 == n ? 0 : k + 1];
    const wide da = static_cast<wide>(nx) * (a.X - v.X) + static_cast<wide>(ny) * (a.Y - v.Y);
    const wide db = static_cast<wide>(nx) * (b.X - v.X) + static_cast<wide>(ny) * (b.Y - v.Y);
    return (da <= 0 && db <= 0) || (da >= 0 && db >= 0);
}

// The edges of the fixed contours swept along the edges of the land's, added to out when it is
// given; returns how many parallelograms that takes. The boundary of the
// sum lies where an edge of one meets a point of the other that is extreme across it, so only
// the pairs with such a point are kept: about as many as both have edges, not their product.
size_t sweep(const Paths& fixed, const Paths& land, Paths* out)
{
    size_t kept = 0;
    for (const Path& f : fixed)
        for (size_t i = 0, n = f.size(); i < n; ++i) {
            const size_t i1 = i + 1 == n ? 0 : i + 1;
            const cInt fx = f[i1].Y - f[i].Y, fy = f[i].X - f[i1].X;  // across edge i
            for (const Path& m : land)
                for (size_t j = 0, k = m.size(); j < k; ++j) {
                    const size_t j1 = j + 1 == k ? 0 : j + 1;
                    const cInt mx = m[j1].Y - m[j].Y, my = m[j].X - m[j1].X;
                    if (!extremeAlong(m, j, fx, fy) && !extremeAlong(m, j1, fx, fy) && !extremeAlong(f, i, mx, my) &&
                        !extremeAlong(f, i1, mx, my))
                        continue;
                    ++kept;
                    if (out) addPair(f[i], f[i1], m[j], m[j1], *out);
                }
        }
    return kept;
}

Paths united(const Paths& parts)
{
    Clipper c;
    c.AddPaths(parts, ptSubject, true);
    Paths out;
    c.Execute(ctUnion, out, pftNonZero, pftNonZero);
    return out;
}

// The sum of an obstacle and the mirrored land: the sweep of the boundaries, plus each shape
// moved whole so that neither one wholly inside the other is missed. United on its own first:
// Clipper's cost grows with how many pieces overlap at once.
void addObstacle(const Paths& fixed, const Paths& land, Paths& out)
{
    if (fixed.empty() || land.empty()) return;
    Paths parts;
    sweep(fixed, land, &parts);
    const IntPoint p0 = land[0][0], q0 = fixed[0][0];
    for (Path f : fixed) {
        for (IntPoint& v : f) { v.X -= p0.X; v.Y -= p0.Y; }
        parts.push_back(std::move(f));
    }
    for (Path m : land) {
        for (IntPoint& v : m) { v.X = q0.X - v.X; v.Y = q0.Y - v.Y; }
        parts.push_back(std::move(m));
    }
    for (Path& p : united(parts)) out.push_back(std::move(p));
}

// Whether the fixed region at index k of greens repeats the red one (a land whose red and
// green are the same, met by a land whose red and green are the same too).
bool sameAsRed(const request& r, size_t k, bool landAlike)
{
    return landAlike && r.fixedReds.size() == r.fixedGreens.size() && r.fixedReds[k].shape.paths == r.fixedGreens[k].shape.paths;
}

} // namespace

bool forbiddenOutline(request& r, const movingRegion& green, const movingRegion& red, Paths& out)
{
    const Paths& g = green.shape.paths;
    const Paths& d = red.shape.paths;
    auto kept = std::find_if(r.nofits.begin(), r.nofits.end(), [&](const nofitUnion& u) { return u.green == g && u.red == d; });
    const bool fresh = kept == r.nofits.end();
    const size_t reds0 = fresh ? 0 : kept->reds, greens0 = fresh ? 0 : kept->greens;
    const bool alike = g == d;
    // The blank's fixture area matters only where it reaches into the area parts may use.
    const Paths none;
    const Paths& blankRed = r.blankRedMeetsGreen ? r.blankRed.shape.paths : none;
    // What has to be added, counted first.
    size_t pieces = fresh ? sweep(r.blankGreen.shape.paths, g, nullptr) + sweep(blankRed, g, nullptr) : 0;
    for (size_t k = reds0; k < r.fixedReds.size() && pieces <= kMaxPieces; ++k) pieces += sweep(r.fixedReds[k].shape.paths, g, nullptr);
    for (size_t k = greens0; k < r.fixedGreens.size() && pieces <= kMaxPieces; ++k)
        if (!sameAsRed(r, k, alike)) pieces += sweep(r.fixedGreens[k].shape.paths, d, nullptr);
    if (pieces > kMaxPieces) return false;

    Paths parts;
    if (fresh) {
        sweep(r.blankGreen.shape.paths, g, &parts);
        addObstacle(blankRed, g, parts);
    } else {
        parts = kept->forbidden;
    }
    for (size_t k = reds0; k < r.fixedReds.size(); ++k) addObstacle(r.fixedReds[k].shape.paths, g, parts);
    for (size_t k = greens0; k < r.fixedGreens.size(); ++k)
        if (!sameAsRed(r, k, alike)) addObstacle(r.fixedGreens[k].shape.paths, d, parts);
    if (fresh) {
        if (r.nofits.size() >= kKept) r.nofits.erase(r.nofits.begin());
        r.nofits.push_back({g, d, 0, 0, {}});
        kept = r.nofits.end() - 1;
    }
    kept->forbidden = united(parts);
    kept->reds = r.fixedReds.size();
    kept->greens = r.fixedGreens.size();
    // A few grid steps out: the union rounds its crossings to the grid, and a place clear of
    // every outline is proven free by the cheap exact tests, without Clipper.
    ClipperOffset grow(2.0);
    grow.AddPaths(kept->forbidden, jtMiter, etClosedPolygon);
    grow.Execute(out, kClearance);
    return true;
}

namespace {

// Whether segment ab meets the closed box (Liang and Barsky's clipping).
bool segmentMeetsBox(const IntPoint& a, const IntPoint& b, double x0, double y0, double x1, double y1)
{
    const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
    const double dx = static_cast<double>(b.X) - ax, dy = static_cast<double>(b.Y) - ay;
    const double p[4] = {-dx, dx, -dy, dy}, q[4] = {ax - x0, x1 - ax, ay - y0, y1 - ay};
    double t0 = 0, t1 = 1;
    for (int k = 0; k < 4; ++k) {
        if (p[k] == 0) {
            if (q[k] < 0) return false;
            continue;
        }
        const double t = q[k] / p[k];
        if (p[k] < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    return true;
}

} // namespace

bool coversBox(const Paths& outline, double x0, double y0, double x1, double y1)
{
    constexpr double kFar = 4e18;  // beyond the integer grid's reach nothing is proven
    if (!(x0 <= x1 && y0 <= y1) || std::fabs(x0) > kFar || std::fabs(x1) > kFar || std::fabs(y0) > kFar || std::fabs(y1) > kFar)
        return false;
    for (const Path& p : outline)
        for (size_t k = 0, n = p.size(); k < n; ++k)
            if (segmentMeetsBox(p[k], p[k + 1 == n ? 0 : k + 1], x0, y0, x1, y1)) return false;
    const IntPoint c{static_cast<cInt>(std::llround((x0 + x1) / 2)), static_cast<cInt>(std::llround((y0 + y1) / 2))};
    int winding = 0;
    for (const Path& p : outline)
        if (PointInPolygon(c, p) != 0) winding += Orientation(p) ? 1 : -1;
    return winding != 0;
}

void touchingPlaces(const Paths& outline, double x, double y, std::vector<IntPoint>& out)
{
    for (const Path& p : outline)
        for (size_t k = 0, n = p.size(); k < n; ++k) {
            const IntPoint& a = p[k];
            const IntPoint& b = p[k + 1 == n ? 0 : k + 1];
            out.push_back(a);
            const double ex = static_cast<double>(b.X - a.X), ey = static_cast<double>(b.Y - a.Y);
            const double t = ((x - static_cast<double>(a.X)) * ex + (y - static_cast<double>(a.Y)) * ey) / (ex * ex + ey * ey);
            if (t > 0 && t < 1)
                out.push_back({static_cast<cInt>(std::llround(static_cast<double>(a.X) + t * ex)),
                               static_cast<cInt>(std::llround(static_cast<double>(a.Y) + t * ey))});
        }
}

} // namespace anc
