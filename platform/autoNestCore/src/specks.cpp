// Specks gathered on a grid of cells (the centres of a cell's specks lie less than the debris
// size apart); the cells with near specks each give the convex hull of their specks, and the
// hulls are closed by an octagon as wide as the debris size: summed with it, united, and shrunk
// back by the sum of what lies outside and the octagon; then the notches of the outline with a
// mouth narrower than the size are filled. A cloud of thousands of specks costs a few hundred
// small convex polygons, where closing each speck by a disc cost thousands of round offsets.
// None of it reaches into a strip as wide as the size that the specks leave free, whatever its
// direction, but for a film of a few units that keeps the hulls whole through the roundings;
// boxes closed by a square on the axes reached into a diagonal one from both sides.
#include "specks.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>
#include "contact.h"
#include "nofit.h"
#include "qxGeo/polyline2d.h"

namespace anc {

using namespace ClipperLib;

namespace {

constexpr cInt kReach = 3;  // cells of side size / sqrt 2 that two near specks can lie apart

struct speck {
    cInt cx, cy;  // its cell
    size_t path;
    IntRect box;
};

// Whether a contour is a speck: an outer one whose box is narrower than size (units) both ways.
bool isSpeck(const Path& p, const IntRect& b, double size)
{
    return static_cast<double>(b.right - b.left) < size && static_cast<double>(b.bottom - b.top) < size && Orientation(p);
}

bool cellBefore(const speck& a, const speck& b)
{
    return a.cy != b.cy ? a.cy < b.cy : a.cx != b.cx ? a.cx < b.cx : a.path < b.path;
}

// Squared gap between two boxes, in units squared.
double gapSquared(const IntRect& a, const IntRect& b)
{
    const double dx = static_cast<double>(std::max<cInt>({0, a.left - b.right, b.left - a.right}));
    const double dy = static_cast<double>(std::max<cInt>({0, a.top - b.bottom, b.top - a.bottom}));
    return dx * dx + dy * dy;
}

// The specks in cell order; a run of one cell is a group.
class specksByCell {
public:
    specksByCell(const region& r, double size) : mSize(size * kScale)
    {
        const cInt cell = std::max<cInt>(1, static_cast<cInt>(mSize / std::sqrt(2.0)));
        // The cell of a box's centre: two specks in one cell lie less than the size apart.
        auto cellOf = [&](cInt lo, cInt hi) {
            const cInt c = lo / 2 + hi / 2;
            return c >= 0 ? c / cell : -((-c + cell - 1) / cell);
        };
        for (size_t k = 0; k < r.paths.size(); ++k) {
            const IntRect b = boxOf(r.paths[k]);
            if (isSpeck(r.paths[k], b, mSize)) mSpecks.push_back({cellOf(b.left, b.right), cellOf(b.top, b.bottom), k, b});
        }
        std::sort(mSpecks.begin(), mSpecks.end(), cellBefore);
        for (size_t k = 0; k < mSpecks.size(); ++k)
            if (k == 0 || mSpecks[k].cx != mSpecks[k - 1].cx || mSpecks[k].cy != mSpecks[k - 1].cy) mFirst.push_back(k);
        mFirst.push_back(mSpecks.size());
    }

    size_t groups() const { return mFirst.size() - 1; }
    size_t first(size_t g) const { return mFirst[g]; }
    size_t end(size_t g) const { return mFirst[g + 1]; }
    const speck& at(size_t k) const { return mSpecks[k]; }

    // The group of cell (cx, cy), or groups() when it holds no speck.
    size_t groupOf(cInt cx, cInt cy) const
    {
        const speck probe{cx, cy, 0, {}};
        const auto it = std::lower_bound(mFirst.begin(), mFirst.end() - 1, probe, [&](size_t k, const speck& p) {
            return cellBefore(mSpecks[k], p);
        });
        const size_t g = static_cast<size_t>(it - mFirst.begin());
        return g < groups() && mSpecks[mFirst[g]].cx == cx && mSpecks[mFirst[g]].cy == cy ? g : groups();
    }

    // Whether some speck of group a lies less than the size from some speck of group b.
    bool near(size_t a, size_t b) const
    {
        const double limit = mSize * mSize;
        for (size_t i = first(a); i < end(a); ++i)
            for (size_t j = first(b); j < end(b); ++j)
                if (gapSquared(mSpecks[i].box, mSpecks[j].box) < limit) return true;
        return false;
    }

private:
    double mSize;  // in units
    std::vector<speck> mSpecks;
    std::vector<size_t> mFirst;  // where each group starts, and the end
};

// Whether group g is covered: two specks of one cell lie less than the size apart, and a lone
// speck is covered when another lies less than the size from it.
bool coveredGroup(const specksByCell& s, size_t g)
{
    if (s.end(g) - s.first(g) > 1) return true;
    const speck& c = s.at(s.first(g));
    for (cInt dy = -kReach; dy <= kReach; ++dy)
        for (cInt dx = -kReach; dx <= kReach; ++dx) {
            const size_t h = s.groupOf(c.cx + dx, c.cy + dy);
            if (h != g && h != s.groups() && s.near(g, h)) return true;
        }
    return false;
}

// Coordinates of a group's points measured from one of them stay below this, so that the hull's
// turn tests in doubles are exact (each product of two differences is below 2^52).
constexpr cInt kExactReach = cInt(1) << 25;

// The convex hull of a group's specks, counter-clockwise; empty when they span no area or lie
// too far apart for an exact hull (the group then stays as given).
Path hullOf(const region& r, const specksByCell& s, size_t g)
{
    const IntPoint base = r.paths[s.at(s.first(g)).path].front();
    qxGeo::polyline2d points;
    for (size_t k = s.first(g); k < s.end(g); ++k)
        for (const IntPoint& v : r.paths[s.at(k).path]) {
            if (std::max(std::abs(v.X - base.X), std::abs(v.Y - base.Y)) >= kExactReach) return {};
            points.addPoint({static_cast<double>(v.X - base.X), static_cast<double>(v.Y - base.Y)});
        }
    qxGeo::polyline2d hull;
    points.getConvexHull(hull);
    if (hull.nrOfPoints() < 3) return {};
    Path out;
    for (const qxGeo::point2d& p : hull) out.push_back({base.X + std::llround(p.x()), base.Y + std::llround(p.y())});
    return out;
}

// A regular octagon inscribed in the circle of the given radius (units) about the origin,
// corners on the axes and diagonals, each rounded toward the centre: its own mirror image
// through the centre.
Path octagon(cInt radius)
{
    const cInt d = static_cast<cInt>(static_cast<double>(radius) * std::numbers::sqrt2 / 2);
    return {{radius, 0}, {d, d}, {0, radius}, {-d, d}, {-radius, 0}, {-d, -d}, {0, -radius}, {d, -d}};
}

// The closing of the hulls with an octagon as wide as size: what no copy of it moved clear of
// the hulls can reach. The hulls are summed with the octagon (grown), and what the octagon
// reaches from outside that is taken away (shrunk back). The hulls are summed and united in runs
// of neighbours (they come in cell order) before all are: Clipper's cost grows with how many
// edges a sweep line meets at once.
Paths closing(const Paths& hulls, double size)
{
    constexpr size_t kRun = 16;
    // Where the sum of the outside and the octagon crosses itself at a slant, a rounded crossing
    // can leave a sliver of a unit or so out of it: growing it by this closes them.
    constexpr double kSliver = 2;  // units
    const Path shape = octagon(static_cast<cInt>(size * kScale / 2));
    Paths runs;
    for (size_t k = 0; k < hulls.size(); k += kRun) {
        // Each hull's sum is convex: its edges merged with the octagon's (which is its own
        // mirror image), as the general sum would give it at the cost of a union.
        std::vector<Paths> sums;
        for (size_t j = k; j < std::min(hulls.size(), k + kRun); ++j) {
            Path sum = convexSum(hulls[j], shape);
            // An octagon of a few units rounds to a point or a line: summed the general way.
            sums.push_back(sum.empty() ? obstacleRegion({hulls[j]}, {shape}) : Paths{std::move(sum)});
        }
        for (Path& p : unitedGroups(std::move(sums))) runs.push_back(std::move(p));
    }
    region grown;
    grown.paths = united(runs);
    grown.updateBounds();
    ClipperOffset reach;
    reach.AddPaths(outsideRegion(grown, {shape}), jtMiter, etClosedPolygon);
    Paths reached;
    reach.Execute(reached, kSliver);
    Clipper c;
    c.AddPaths(grown.paths, ptSubject, true);
    c.AddPaths(reached, ptClip, true);
    Paths out;
    c.Execute(ctDifference, out, pftNonZero, pftNonZero);
    return out;
}

// The hulls, each grown by a few units: the closing keeps to their edges only up to the
// roundings of its sums and unions, and a union of edges that nearly coincide can cut a sliver
// off either. Grown clear of that, every hull is held whole.
Paths heldHulls(const Paths& hulls)
{
    constexpr double kClear = 4;  // units; a corner reaches at most three times as far
    ClipperOffset o(3);
    o.AddPaths(hulls, jtMiter, etClosedPolygon);
    Paths out;
    o.Execute(out, kClear);
    return out;
}

// The notches of the outer contours whose mouth is narrower than size and whose rim runs no
// longer than twice size, each as its rim closed by its mouth (under the non-zero rule that
// covers the notch, and whatever of the contour's inside the rim encloses). A strip at least
// size wide that meets no contour enters no such notch, as it would have to pass through the
// mouth; and none holds an octagon as wide as size, whose rim is longer than the notch's.
Paths notches(const Paths& contours, double size)
{
    const double mouth = size * kScale, longest = 2 * size * kScale;
    auto apart = [](const IntPoint& a, const IntPoint& b) {
        return std::hypot(static_cast<double>(a.X - b.X), static_cast<double>(a.Y - b.Y));
    };
    Paths out;
    std::vector<double> edge;  // edge[k]: from point k to the next, measured once per contour
    for (const Path& p : contours) {
        if (!Orientation(p)) continue;  // a hole is room where the octagon fits: it stays
        const size_t n = p.size();
        edge.resize(n);
        for (size_t k = 0; k < n; ++k) edge[k] = apart(p[k], p[(k + 1) % n]);
        size_t reached = 0;  // how far the notches taken reach, counted from point 0
        for (size_t i = 0; i < n; ++i) {
            size_t last = 0;
            double rim = 0;
            for (size_t k = 1; k + 1 < n; ++k) {
                rim += edge[(i + k - 1) % n];
                if (rim > longest) break;
                if (k >= 2 && apart(p[i], p[(i + k) % n]) < mouth) last = k;
            }
            if (last == 0 || i + last <= reached) continue;
            reached = i + last;
            Path notch;
            for (size_t k = 0; k <= last; ++k) notch.push_back(p[(i + k) % n]);
            out.push_back(std::move(notch));
        }
    }
    return out;
}

} // namespace

region coveredSpecks(region r, double size)
{
    // A size the grid cannot hold in its sums leaves the region as it is.
    if (!(size > 0) || size * kScale > kGridReach / 8) return r;
    const specksByCell s(r, size);
    // Each covered group is taken as the convex hull of its specks. No strip as wide as the size
    // passes between two specks of a cell, so a hull reaches into none that the specks leave
    // free; the closing by an octagon no wider than the size fills none either.
    Paths hulls;
    std::vector<bool> covered(r.paths.size(), false);
    for (size_t g = 0; g < s.groups(); ++g) {
        if (!coveredGroup(s, g)) continue;
        Path hull = hullOf(r, s, g);
        if (hull.empty()) continue;
        hulls.push_back(std::move(hull));
        for (size_t k = s.first(g); k < s.end(g); ++k) covered[s.at(k).path] = true;
    }
    if (hulls.empty()) return r;
    // The region less its covered specks, under the positive rule: a hole of a covered speck
    // is left without its outer contour and so fills nothing, however the cover and it wind.
    // Whatever that drops lies inside its group's hull, which the cover holds.
    Paths rest;
    for (size_t k = 0; k < r.paths.size(); ++k)
        if (!covered[k]) rest.push_back(std::move(r.paths[k]));
    // The closing leaves the outline jagged between the hulls; its narrow notches are filled,
    // which spares the searches many edges.
    Paths cover = heldHulls(hulls);
    for (Path& p : closing(hulls, size)) cover.push_back(std::move(p));
    cover = united(cover);
    for (Path& p : notches(cover, size)) cover.push_back(std::move(p));
    Clipper c;
    c.AddPaths(rest, ptSubject, true);
    c.AddPaths(cover, ptClip, true);
    c.Execute(ctUnion, r.paths, pftPositive, pftNonZero);
    r.updateBounds();
    return r;
}

namespace {

constexpr double kPerOctave = 8;  // debris sizes are the grid step made smaller by eighths of an octave
constexpr int kFinest = 80;       // eighths below the step at most: ten octaves

// The region offset by delta (units, negative shrinks) with round joins: what a disc of radius
// |delta| sweeps, or what it can reach inside.
Paths offsetRound(const Paths& paths, double delta)
{
    ClipperOffset o(2.0, std::max(1.0, std::fabs(delta) / 16));
    o.AddPaths(paths, jtRound, etClosedPolygon);
    Paths out;
    o.Execute(out, delta);
    return out;
}

// Whether every wall of the region is at least size (units) thick: a disc of that width, moved
// inside the region, reaches every point of it but for the tips of its corners (a corner of 60
// degrees or more lies within the disc's radius of where it reaches). A thinner wall, an arm or
// a spike the disc cannot enter, leaves points out of its reach: that piece passes through gaps
// narrower than size.
bool wallsAtLeast(const region& r, double size)
{
    const double radius = size / 2;
    // Points closer than an eighth of the radius are dropped first: a shrink by more than an
    // edge's length crosses itself at every vertex, and a fine outline has thousands.
    Paths simple = r.paths;
    CleanPolygons(simple, radius / 8);
    const Paths inner = offsetRound(simple, -radius);
    if (inner.empty()) return false;
    constexpr double kCorner = 1.25;  // a corner of 60 degrees reaches one radius beyond the disc
    Clipper c;
    c.AddPaths(r.paths, ptSubject, true);
    c.AddPaths(offsetRound(inner, radius * (1 + kCorner)), ptClip, true);
    Paths out;
    c.Execute(ctDifference, out, pftNonZero, pftNonZero);
    // What is left of a wall the disc cannot enter is at least as wide as the rounding's film.
    const double film = radius * radius * 1e-6;
    return std::none_of(out.begin(), out.end(), [&](const Path& p) { return std::fabs(Area(p)) > film; });
}

// The finest of k and the eighths below the step of the thinnest wall of the contours given
// (a region under the non-zero rule): finer by halves of what is left while a wall is thinner.
int finerForWalls(const Paths& contours, double step, int k)
{
    // No wall is thicker than the box is narrow: the sizes above it are not tried (nor offset by).
    const IntRect b = boxOfAll(contours);
    const double narrow = static_cast<double>(std::min(b.right - b.left, b.bottom - b.top)) / kScale;
    if (!(narrow > 0)) return kFinest;
    const double below = std::ceil(kPerOctave * std::log2(step / narrow) - 1e-9);
    k = std::max<int>(k, static_cast<int>(std::clamp(below, 0.0, static_cast<double>(kFinest))));
    auto fits = [&](int e) {
        region r;
        r.paths = contours;
        return wallsAtLeast(r, step * std::exp2(-e / kPerOctave) * kScale);
    };
    if (fits(k)) return k;
    int lo = k, hi = kFinest;  // fits(lo) fails; hi is taken when nothing finer is tried
    while (hi - lo > 1) {
        const int mid = (lo + hi) / 2;
        if (fits(mid)) hi = mid;
        else lo = mid;
    }
    return hi;
}

// How many eighths of an octave below the step the debris size of a region lies: the largest
// size on that ladder no thicker than the region's thinnest wall, which passes through no gap
// narrower than that; -1 for a region without area. Each outer contour is taken with the holes
// it holds, one family after another, each tried once at the size found so far (scan debris
// gives thousands of them, and their union holes): a wall belongs to one family, and a family
// narrower than the whole is never offset by sizes above its own width. Islands in holes are
// taken together.
int eighthsBelow(const region& r, double step)
{
    if (r.empty()) return 0;
    if (!(areaOf(r.paths) > 0)) return -1;
    std::vector<std::vector<size_t>> families;
    std::vector<size_t> tangled;
    familyIndices(r.paths, families, tangled);
    int k = tangled.empty() ? 0 : finerForWalls(contoursAt(r.paths, tangled), step, 0);
    // Nothing is finer than the finest: the families left cannot change the answer (nor are
    // they copied out).
    for (size_t i = 0; i < families.size() && k < kFinest; ++i) k = finerForWalls(contoursAt(r.paths, families[i]), step, k);
    return k;
}

} // namespace

double debrisSize(const region& red, const region& green, double step)
{
    int k = 0;
    const region* both[] = {&red, &green};
    // One outline for both is measured once.
    const size_t n = &red == &green || red.paths == green.paths ? 1 : 2;
    for (size_t i = 0; i < n; ++i) {
        const int e = eighthsBelow(*both[i], step);
        if (e < 0) return 0;
        k = std::max(k, e);
    }
    return step * std::exp2(-k / kPerOctave);
}

bool holdsSpecks(const region& r, double size)
{
    size_t n = 0;
    for (const Path& p : r.paths)
        if (isSpeck(p, boxOf(p), size * kScale) && ++n == 2) return true;
    return false;
}

} // namespace anc
