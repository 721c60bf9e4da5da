#include "region.h"
#include <algorithm>
#include <cmath>

namespace anc {

using namespace ClipperLib;

void box::add(double x, double y)
{
    if (empty()) { x0 = x1 = x; y0 = y1 = y; return; }
    x0 = std::min(x0, x); x1 = std::max(x1, x);
    y0 = std::min(y0, y); y1 = std::max(y1, y);
}

void region::updateBounds()
{
    bounds = box();
    for (const Path& p : paths)
        for (const IntPoint& q : p) bounds.add(q.X / kScale, q.Y / kScale);
}

namespace {
bool toGrid(double v, cInt& out)
{
    const double s = std::round(v * kScale);
    if (!std::isfinite(s) || std::fabs(s) > kGridReach) return false;
    out = static_cast<cInt>(s);
    return true;
}
} // namespace

Paths ringsOf(const landRingList& list, bool& whole)
{
    Paths out;
    if (!list.rings || list.count <= 0) return out;
    for (int32_t k = 0; k < list.count; ++k) {
        const landRing& r = list.rings[k];
        Path p;
        for (int32_t j = 0; r.points && j < r.count; ++j) {
            IntPoint q;
            if (!toGrid(r.points[j].x, q.X) || !toGrid(r.points[j].y, q.Y)) {
                p.clear();
                whole = false;
                break;
            }
            if (p.empty() || !(p.back() == q)) p.push_back(q);
        }
        while (p.size() > 1 && p.front() == p.back()) p.pop_back();
        if (p.size() >= 3) out.push_back(std::move(p));
    }
    return out;
}

region regionOf(const nestLand* land, bool& whole)
{
    region r;
    if (!land) return r;
    Paths in = ringsOf(land->in, whole);
    for (Path& p : in)
        if (!Orientation(p)) ReversePath(p);
    Clipper c;
    c.AddPaths(in, ptSubject, true);
    Paths ou = ringsOf(land->ou, whole);
    for (Path& p : ou)
        if (!Orientation(p)) ReversePath(p);
    c.AddPaths(ou, ptClip, true);
    c.Execute(ctDifference, r.paths, pftNonZero, pftNonZero);
    r.updateBounds();
    return r;
}

namespace {
int32_t pointsOf(const landRing& r) { return r.points ? std::max(r.count, 0) : 0; }
int32_t ringCount(const landRingList& l) { return l.rings ? std::max(l.count, 0) : 0; }

bool sameRing(const landRing& a, const landRing& b)
{
    if (pointsOf(a) != pointsOf(b)) return false;
    for (int32_t j = 0; j < pointsOf(a); ++j)
        if (a.points[j].x != b.points[j].x || a.points[j].y != b.points[j].y) return false;
    return true;
}

bool sameList(const landRingList& a, const landRingList& b)
{
    if (ringCount(a) != ringCount(b)) return false;
    for (int32_t k = 0; k < ringCount(a); ++k)
        if (!sameRing(a.rings[k], b.rings[k])) return false;
    return true;
}
} // namespace

bool sameLand(const nestLand* a, const nestLand* b)
{
    if (!a || !b) return a == b;
    return sameList(a->in, b->in) && sameList(a->ou, b->ou);
}

motion motion::of(const placement& p, double px, double py)
{
    motion m;
    const double a = p.angle * M_PI / 180.0;
    m.c = std::cos(a);
    m.s = std::sin(a);
    m.ox = px - m.c * px + m.s * py + p.tx;
    m.oy = py - m.s * px - m.c * py + p.ty;
    return m;
}

void motion::apply(double x, double y, double& x2, double& y2) const
{
    x2 = c * x - s * y + ox;
    y2 = s * x + c * y + oy;
}

region moved(const region& r, const motion& m)
{
    region out;
    out.paths.reserve(r.paths.size());
    const double ox = m.ox * kScale, oy = m.oy * kScale;
    for (const Path& p : r.paths) {
        Path q;
        q.reserve(p.size());
        for (const IntPoint& v : p)
            q.emplace_back(static_cast<cInt>(std::llround(m.c * v.X - m.s * v.Y + ox)),
                           static_cast<cInt>(std::llround(m.s * v.X + m.c * v.Y + oy)));
        out.paths.push_back(std::move(q));
    }
    out.updateBounds();
    return out;
}

region shifted(const region& r, cInt dx, cInt dy)
{
    region out;
    out.paths = r.paths;
    for (Path& p : out.paths)
        for (IntPoint& v : p) { v.X += dx; v.Y += dy; }
    out.bounds = r.bounds;
    if (!out.bounds.empty()) {
        const double ddx = dx / kScale, ddy = dy / kScale;
        out.bounds.x0 += ddx; out.bounds.x1 += ddx;
        out.bounds.y0 += ddy; out.bounds.y1 += ddy;
    }
    return out;
}

double areaOf(const Paths& p)
{
    double s = 0;
    for (const Path& q : p) s += Area(q);
    return s / (kScale * kScale);
}

double differenceArea(const region& a, const region& b)
{
    if (a.empty()) return 0;
    if (b.empty() || !a.bounds.meets(b.bounds)) return areaOf(a.paths);
    Clipper c;
    c.AddPaths(a.paths, ptSubject, true);
    c.AddPaths(b.paths, ptClip, true);
    Paths out;
    c.Execute(ctDifference, out, pftNonZero, pftNonZero);
    return areaOf(out);
}

Paths united(const Paths& parts)
{
    Clipper c;
    c.AddPaths(parts, ptSubject, true);
    Paths out;
    c.Execute(ctUnion, out, pftNonZero, pftNonZero);
    return out;
}

double intersectionArea(const region& a, const Paths& b)
{
    if (a.empty() || b.empty()) return 0;
    Clipper c;
    c.AddPaths(a.paths, ptSubject, true);
    c.AddPaths(b, ptClip, true);
    Paths out;
    c.Execute(ctIntersection, out, pftNonZero, pftNonZero);
    return areaOf(out);
}

} // namespace anc
