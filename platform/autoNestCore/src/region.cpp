/*
 * Turns the caller's rings into contours on the integer grid, moves them rigidly, and unites or
 * measures them with Clipper. A land enters through ringsOf, which rounds and filters its points,
 * and regionOf, which joins the rings into one region and gives it its box. Moved and shifted
 * copies keep that box in step with their points, because the area functions and callers use it to
 * skip Clipper where regions lie apart. Coordinates and contour boxes are in grid units, region
 * boxes and areas in units; the functions share no state.
 */
#include "region.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iterator>

namespace anc {

using namespace ClipperLib;

void box::add(double x, double y)
{
    // The first point sets both corners; growing the default box instead would keep its zero
    // corner, so a first point (5, 5) would give a box from 0 to 5.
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
// Rounds to the nearest grid step, so 1.2345678 becomes 1234568. The range is tested before the
// cast, which is undefined for NaN or a value too large for the integer; on failure out is not
// written.
bool toGrid(double v, cInt& out)
{
    const double s = std::round(v * kScale);
    if (!std::isfinite(s) || std::fabs(s) > kGridReach) return false;
    out = static_cast<cInt>(s);
    return true;
}
} // namespace

// whole is only ever lowered here, so the caller must set it to true first; one flag can then
// gather the result of several lists.
Paths ringsOf(const landRingList& list, bool& whole)
{
    Paths out;
    if (!list.rings || list.count <= 0) return out;
    out.reserve(static_cast<size_t>(list.count));
    for (int32_t k = 0; k < list.count; ++k) {
        const landRing& r = list.rings[k];
        Path p;
        if (r.points && r.count > 0) p.reserve(static_cast<size_t>(r.count));
        for (int32_t j = 0; r.points && j < r.count; ++j) {
            IntPoint q;
            if (!toGrid(r.points[j].x, q.X) || !toGrid(r.points[j].y, q.Y)) {
                // Dropping the points gathered so far makes the size test below discard the whole
                // ring, not keep a truncated one.
                p.clear();
                whole = false;
                break;
            }
            // Compared after rounding, so distinct points that fall on one grid point count as
            // repeats too.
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
    r.paths = unitedLess(std::move(in), ringsOf(land->ou, whole));
    r.updateBounds();
    return r;
}

namespace {
// A null pointer or a negative count reads as no points, just as ringsOf treats it.
int32_t pointsOf(const landRing& r) { return r.points ? std::max(r.count, 0) : 0; }
int32_t ringCount(const landRingList& l) { return l.rings ? std::max(l.count, 0) : 0; }

// Compares the coordinates before rounding: the same outline begun at another point differs, and
// so does a ring holding NaN, even from itself.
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

// Gathers px + c (x - px) - s (y - py) + tx, and its like for y, into constant offsets. With 90
// degrees about (10, 0) and no translation, ox is 10 and oy is -10, so (11, 0) goes to (10, 1).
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
    // Only the offsets need scaling: the points are in grid units already, and a rotation has no
    // unit.
    const double ox = m.ox * kScale, oy = m.oy * kScale;
    for (const Path& p : r.paths) {
        Path q;
        q.reserve(p.size());
        for (const IntPoint& v : p)
            q.emplace_back(static_cast<cInt>(std::llround(m.c * v.X - m.s * v.Y + ox)),
                           static_cast<cInt>(std::llround(m.s * v.X + m.c * v.Y + oy)));
        out.paths.push_back(std::move(q));
    }
    // The box of a turned shape is not its old box turned, so it is taken from the points again.
    out.updateBounds();
    return out;
}

region shifted(const region& r, cInt dx, cInt dy)
{
    region out;
    out.paths = r.paths;
    for (Path& p : out.paths)
        for (IntPoint& v : p) { v.X += dx; v.Y += dy; }
    // The points move exactly, but this box is a sum of rounded numbers and can differ by a
    // rounding from one taken from the points.
    out.bounds = r.bounds;
    if (!out.bounds.empty()) {
        const double ddx = dx / kScale, ddy = dy / kScale;
        out.bounds.x0 += ddx; out.bounds.x1 += ddx;
        out.bounds.y0 += ddy; out.bounds.y1 += ddy;
    }
    return out;
}

// Area is signed, so clockwise holes subtract: a 10 by 10 square with a 2 by 2 hole gives 96.
// Contours that overlap would be counted twice.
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

IntRect joined(const IntRect& a, const IntRect& b)
{
    if (b.right < b.left) return a;
    if (a.right < a.left) return b;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

IntRect boxOfAll(const Paths& paths)
{
    // Starts empty, so that the first point replaces it; a box at the origin would draw the origin
    // in.
    IntRect b{0, 0, -1, -1};
    for (const Path& p : paths)
        for (const IntPoint& v : p) b = joined(b, {v.X, v.Y, v.X, v.Y});
    return b;
}

Paths united(const Paths& parts)
{
    Clipper c;
    c.AddPaths(parts, ptSubject, true);
    Paths out;
    c.Execute(ctUnion, out, pftNonZero, pftNonZero);
    return out;
}

namespace {

// Interleaved bits of x and y (each below 2^16): groups near in the plane lie near in this order.
uint64_t zOrder(uint32_t x, uint32_t y)
{
    uint64_t z = 0;
    // Bits of x go to the even places, those of y to the odd ones: x = 3, y = 1 gives 5 + 2 = 7.
    for (int b = 0; b < 16; ++b) z |= (uint64_t((x >> b) & 1) << (2 * b)) | (uint64_t((y >> b) & 1) << (2 * b + 1));
    return z;
}

} // namespace

Paths unitedGroups(std::vector<Paths> groups)
{
    constexpr size_t kRun = 8;
    if (groups.empty()) return {};
    std::vector<IntRect> boxes;
    IntRect all{0, 0, -1, -1};
    for (const Paths& g : groups) {
        boxes.push_back(boxOfAll(g));
        all = joined(all, boxes.back());
    }
    // The groups in z-order of their boxes' centres, so that each run unites neighbours.
    const double w = std::max<double>(1, static_cast<double>(all.right - all.left));
    // At least 1, as the centres are divided by it and all groups may lie on one line.
    const double h = std::max<double>(1, static_cast<double>(all.bottom - all.top));
    std::vector<std::pair<uint64_t, size_t>> order;
    for (size_t k = 0; k < groups.size(); ++k) {
        const IntRect& b = boxes[k];
        // A group without points has no centre to rank, and adds nothing to the union.
        if (b.right < b.left) continue;
        const double cx = (static_cast<double>(b.left) / 2 + static_cast<double>(b.right) / 2 - static_cast<double>(all.left)) / w;
        const double cy = (static_cast<double>(b.top) / 2 + static_cast<double>(b.bottom) / 2 - static_cast<double>(all.top)) / h;
        order.emplace_back(zOrder(static_cast<uint32_t>(std::clamp(cx, 0.0, 1.0) * 65535), static_cast<uint32_t>(std::clamp(cy, 0.0, 1.0) * 65535)), k);
    }
    // Stable, so groups of equal rank keep their given order and the runs do not vary between
    // calls.
    std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Paths> level;
    for (const auto& [z, k] : order) level.push_back(std::move(groups[k]));
    // Each round leaves an eighth of the groups, rounded up: 20 become 3, then 1. A single group
    // skips the loop and is returned as it came, not united.
    while (level.size() > 1) {
        std::vector<Paths> next;
        for (size_t k = 0; k < level.size(); k += kRun) {
            Paths run;
            for (size_t j = k; j < std::min(level.size(), k + kRun); ++j)
                run.insert(run.end(), std::make_move_iterator(level[j].begin()), std::make_move_iterator(level[j].end()));
            next.push_back(united(run));
        }
        level = std::move(next);
    }
    return level.empty() ? Paths{} : std::move(level.front());
}

double intersectionArea(const region& a, const Paths& b)
{
    if (a.empty() || b.empty()) return 0;
    Clipper c;
    c.AddPaths(a.paths, ptSubject, true);
    c.AddPaths(b, ptClip, true);
    Paths out;
    // The non-zero rule counts a part of a once, however many contours of b cover it.
    c.Execute(ctIntersection, out, pftNonZero, pftNonZero);
    return areaOf(out);
}

} // namespace anc
