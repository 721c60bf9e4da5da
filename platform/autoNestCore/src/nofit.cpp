#include "nofit.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include "contact.h"
#include "request.h"

namespace anc {

using namespace ClipperLib;

namespace {

// Beyond this many pieces (cycle edges or parallelograms) for one turn, Clipper's union costs
// more than the grid search it would spare.
constexpr size_t kMaxPieces = 2000;
constexpr size_t kKept = 256;  // turned lands whose unions a request keeps: a few shapes at every angle and size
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
size_t sweepEdges(const Path& f, size_t i0, size_t i1, const Paths& land, Paths* out)
{
    size_t kept = 0;
    for (size_t i = i0, n = f.size(); i < i1; ++i) {
        const size_t i1n = i + 1 == n ? 0 : i + 1;
        const cInt fx = f[i1n].Y - f[i].Y, fy = f[i].X - f[i1n].X;  // across edge i
        for (const Path& m : land)
            for (size_t j = 0, k = m.size(); j < k; ++j) {
                const size_t j1 = j + 1 == k ? 0 : j + 1;
                const cInt mx = m[j1].Y - m[j].Y, my = m[j].X - m[j1].X;
                if (!extremeAlong(m, j, fx, fy) && !extremeAlong(m, j1, fx, fy) && !extremeAlong(f, i, mx, my) &&
                    !extremeAlong(f, i1n, mx, my))
                    continue;
                ++kept;
                if (out) addPair(f[i], f[i1n], m[j], m[j1], *out);
            }
    }
    return kept;
}

size_t sweep(const Paths& fixed, const Paths& land, Paths* out)
{
    size_t kept = 0;
    for (const Path& f : fixed) kept += sweepEdges(f, 0, f.size(), land, out);
    return kept;
}

wide cross(const IntPoint& u, const IntPoint& v) { return static_cast<wide>(u.X) * v.Y - static_cast<wide>(u.Y) * v.X; }

// A contour without repeated points as a list of edge vectors; false when it doubles back on
// itself somewhere (a spike: no turn direction there).
bool edgesOf(const Path& c, Path& pts, Path& edges)
{
    pts.clear();
    for (const IntPoint& v : c)
        if (pts.empty() || !(pts.back() == v)) pts.push_back(v);
    while (pts.size() > 1 && pts.front() == pts.back()) pts.pop_back();
    const size_t n = pts.size();
    if (n < 3) return false;
    edges.resize(n);
    for (size_t k = 0; k < n; ++k) {
        const IntPoint& b = pts[k + 1 == n ? 0 : k + 1];
        edges[k] = {b.X - pts[k].X, b.Y - pts[k].Y};
    }
    for (size_t k = 0; k < n; ++k) {
        const IntPoint& a = edges[k == 0 ? n - 1 : k - 1];
        const IntPoint& b = edges[k];
        if (cross(a, b) == 0 && static_cast<wide>(a.X) * b.X + static_cast<wide>(a.Y) * b.Y < 0) return false;
    }
    return true;
}

using segments = std::vector<std::pair<IntPoint, IntPoint>>;

// Whether direction d lies among those a vertex turns through from edge a to edge b
// (counter-clockwise at a left turn, clockwise at a right one, none at a straight vertex).
// As a counter-clockwise range lo..hi, it is open at lo when openLow, else open at hi.
bool inTurn(const IntPoint& a, const IntPoint& b, const IntPoint& d, bool openLow)
{
    const wide t = cross(a, b);
    if (t == 0) return false;
    const IntPoint& lo = t > 0 ? a : b;
    const IntPoint& hi = t > 0 ? b : a;
    const wide l = cross(lo, d), h = cross(d, hi);
    return openLow ? l > 0 && h >= 0 : l >= 0 && h > 0;
}

// The edges of p moved to the points of q whose turn passes the edge's direction: forward at
// a left turn, backward at a right one. Stops once out holds more than limit.
void edgesAtTurns(const Path& p, const Path& pe, const Path& q, const Path& qe, bool openLow, size_t limit, segments& out)
{
    const size_t n = p.size(), m = q.size();
    for (size_t i = 0; i < n && out.size() <= limit; ++i) {
        const IntPoint& a = p[i];
        const IntPoint& b = p[i + 1 == n ? 0 : i + 1];
        for (size_t j = 0; j < m; ++j) {
            const IntPoint& in = qe[j == 0 ? m - 1 : j - 1];
            if (!inTurn(in, qe[j], pe[i], openLow)) continue;
            const IntPoint from{a.X + q[j].X, a.Y + q[j].Y}, to{b.X + q[j].X, b.Y + q[j].Y};
            if (cross(in, qe[j]) > 0) out.emplace_back(from, to);
            else out.emplace_back(to, from);
        }
    }
}

// The convolution of contours p and q: the edges of each at the turns of the other. Where
// edges of both are parallel, p counts as turned a hair further, so that each piece is taken
// once and the pieces close into cycles. The cycles wind around each place of the sum p + q
// at least once and around no other place.
void convolve(const Path& p, const Path& pe, const Path& q, const Path& qe, size_t limit, segments& out)
{
    edgesAtTurns(p, pe, q, qe, false, limit, out);
    edgesAtTurns(q, qe, p, pe, true, limit, out);
}

// The pieces joined end to start into closed paths; false when they do not close.
bool cycles(segments& segs, Paths& out)
{
    auto before = [](const IntPoint& a, const IntPoint& b) { return a.X < b.X || (a.X == b.X && a.Y < b.Y); };
    std::sort(segs.begin(), segs.end(), [&](const auto& s, const auto& t) { return before(s.first, t.first); });
    std::vector<bool> used(segs.size(), false);
    std::vector<size_t> next(segs.size());  // first piece from the same start not used yet
    for (size_t k = 0; k < segs.size(); ++k) next[k] = k;
    auto take = [&](const IntPoint& from) -> size_t {
        auto it = std::lower_bound(segs.begin(), segs.end(), from, [&](const auto& s, const IntPoint& v) { return before(s.first, v); });
        const size_t first = static_cast<size_t>(it - segs.begin());
        for (size_t k = first < segs.size() ? next[first] : first; k < segs.size() && segs[k].first == from; ++k)
            if (!used[k]) {
                next[first] = k + 1;
                used[k] = true;
                return k;
            }
        return segs.size();
    };
    for (size_t s0 = 0; s0 < segs.size(); ++s0) {
        if (used[s0]) continue;
        used[s0] = true;
        Path cycle{segs[s0].first};
        IntPoint at = segs[s0].second;
        for (size_t k; (k = take(at)) < segs.size(); at = segs[k].second) cycle.push_back(at);
        if (!(at == segs[s0].first)) return false;
        if (cycle.size() >= 3) out.push_back(std::move(cycle));
    }
    return true;
}

// The convolution of two sets of contours, pair by pair, stopping once it holds more than
// limit pieces; false when a contour doubles back. Every fixed contour is checked for that, but
// those past the limit are not convolved: thousands of specks are counted for a few of them.
// With outerOnly the holes of fixed are passed over, as if they were not there.
bool convolution(const Paths& fixed, const Paths& land, size_t limit, segments& segs, bool outerOnly)
{
    std::vector<Path> lp(land.size()), le(land.size());
    for (size_t k = 0; k < land.size(); ++k)
        if (!edgesOf(land[k], lp[k], le[k])) return false;
    std::vector<char> taken(fixed.size(), 1);
    if (outerOnly)
        for (size_t a = 0; a < fixed.size(); ++a) taken[a] = Orientation(fixed[a]);
    Path fp, fe;  // one contour at a time, the buffers reused
    for (size_t a = 0; a < fixed.size(); ++a)
        if (taken[a] && !edgesOf(fixed[a], fp, fe)) return false;
    for (size_t a = 0; a < fixed.size() && segs.size() <= limit; ++a) {
        if (!taken[a]) continue;
        edgesOf(fixed[a], fp, fe);
        for (size_t b = 0; b < land.size(); ++b) convolve(fp, fe, lp[b], le[b], limit, segs);
    }
    return true;
}

bool allOuter(const Paths& paths)
{
    return std::all_of(paths.begin(), paths.end(), [](const Path& p) { return Orientation(p); });
}

Paths mirrored(const Paths& land)
{
    Paths out = land;
    for (Path& p : out)
        for (IntPoint& v : p) { v.X = -v.X; v.Y = -v.Y; }
    return out;
}

// Everything outside the blank's usable area (blank), within a box that reaches a land's size
// beyond it, so that a land wholly outside is covered too.
Paths outsideOf(const region& blank, const Paths& land)
{
    if (blank.empty() || land.empty()) return {};
    cInt lx0 = land[0][0].X, lx1 = lx0, ly0 = land[0][0].Y, ly1 = ly0;
    for (const Path& p : land)
        for (const IntPoint& v : p) {
            lx0 = std::min(lx0, v.X); lx1 = std::max(lx1, v.X);
            ly0 = std::min(ly0, v.Y); ly1 = std::max(ly1, v.Y);
        }
    const cInt reach = std::max(lx1 - lx0, ly1 - ly0) + static_cast<cInt>(kScale);
    const box& b = blank.bounds;
    const cInt x0 = std::llround(b.x0 * kScale) - reach, x1 = std::llround(b.x1 * kScale) + reach;
    const cInt y0 = std::llround(b.y0 * kScale) - reach, y1 = std::llround(b.y1 * kScale) + reach;
    Paths outside{{{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}};
    for (Path p : blank.paths) {
        ReversePath(p);
        outside.push_back(std::move(p));
    }
    return outside;
}

constexpr size_t kNone = SIZE_MAX;

// The closed cycles of the convolution of fixed and the land mirrored, added to out when it is
// given; returns how many pieces that takes, or kNone when the land has holes or a contour
// doubles back. With a land without holes, their union is the sum of the two wherever no
// place of it covers a hole of fixed wholly. With outerOnly the holes of fixed are left out.
size_t convolutionPieces(const Paths& fixed, const Paths& land, Paths* out, size_t limit = kMaxPieces,
                         bool outerOnly = false)
{
    segments segs;
    // Counting stops past the limit: the count only has to show that the turn costs too much.
    if (!allOuter(land) || !convolution(fixed, mirrored(land), out ? kNone : limit, segs, outerOnly)) return kNone;
    if (out && !cycles(segs, *out)) return kNone;
    return segs.size();
}

// The sweep of the boundaries, with whole: plus each shape moved whole, so that neither one
// wholly inside the other is missed.
// Each shape moved whole to a place of the other (the fixed one by the land's first point, the
// land mirrored to the fixed one's): what the sweep of the boundaries misses when one lies
// wholly inside the other.
void wholeShapes(const Paths& fixed, const Paths& land, Paths& fixedMoved, Paths& landMoved)
{
    const IntPoint p0 = land[0][0], q0 = fixed[0][0];
    for (Path f : fixed) {
        for (IntPoint& v : f) { v.X -= p0.X; v.Y -= p0.Y; }
        fixedMoved.push_back(std::move(f));
    }
    for (Path m : land) {
        for (IntPoint& v : m) { v.X = q0.X - v.X; v.Y = q0.Y - v.Y; }
        landMoved.push_back(std::move(m));
    }
}

size_t sweepPieces(const Paths& fixed, const Paths& land, bool whole, Paths* out)
{
    const size_t n = sweep(fixed, land, out);
    if (!whole) return n;
    if (out) wholeShapes(fixed, land, *out, *out);
    return n + fixed.size() + land.size();
}

// The pieces whose union is the sum of an obstacle and the land mirrored (out null: counted).
// The fixed contours less the holes the land cannot lie in (its box is wider or higher than
// theirs): no place of the land leaves such a hole uncovered, so the sum fills it.
bool holeReached(const Path& p, const IntRect& land)
{
    if (Orientation(p)) return false;
    const IntRect b = boxOf(p);
    return b.right - b.left >= land.right - land.left && b.bottom - b.top >= land.bottom - land.top;
}

Paths reachableHoles(const Paths& fixed, const Paths& land)
{
    const IntRect lb = boxOfAll(land);
    Paths out;
    for (const Path& p : fixed)
        if (Orientation(p) || holeReached(p, lb)) out.push_back(p);
    return out;
}

size_t obstaclePieces(const Paths& given, const Paths& land, Paths* out, size_t limit = kMaxPieces)
{
    if (given.empty() || land.empty()) return 0;
    // Where the land reaches no hole, the fixed contours are the outer ones, taken in place:
    // thousands of specks are not copied to be counted.
    const IntRect lb = boxOfAll(land);
    if (std::none_of(given.begin(), given.end(), [&](const Path& p) { return holeReached(p, lb); })) {
        Paths cyc;
        const size_t n = convolutionPieces(given, land, out ? &cyc : nullptr, limit, true);
        if (n != kNone) {
            if (out) out->insert(out->end(), cyc.begin(), cyc.end());
            return n;
        }
    }
    return sweepPieces(reachableHoles(given, land), land, true, out);
}

// The pieces of the places where the land would leave the blank: the sum of the land mirrored
// and the outside of the blank, or (a land with holes) the sweep of the blank's edges.
size_t outsidePieces(const region& blank, const Paths& land, Paths* out, size_t limit = kMaxPieces)
{
    if (blank.empty() || land.empty()) return 0;
    Paths cyc;
    const size_t n = convolutionPieces(outsideOf(blank, land), land, out ? &cyc : nullptr, limit);
    if (n == kNone) return sweepPieces(blank.paths, land, false, out);
    if (out) out->insert(out->end(), cyc.begin(), cyc.end());
    return n;
}

// Whether the land could cover one of the family's holes wholly (its box is at least as wide and
// as high): there the cycles of the convolution cancel, and the sum has to be swept.
bool coversAHole(const Paths& family, const IntRect& land)
{
    return std::any_of(family.begin() + 1, family.end(), [&](const Path& h) {
        const IntRect b = boxOf(h);
        return land.right - land.left >= b.right - b.left && land.bottom - land.top >= b.bottom - b.top;
    });
}

// The same pieces as obstaclePieces, in groups that each wind right on their own: the cycles of
// each outer contour with the holes it holds; the sweeps of a few edges at a time of the contours
// the cycles cannot serve, and those moved whole.
std::vector<Paths> obstacleGroups(const Paths& given, const Paths& land)
{
    constexpr size_t kEdges = 16;  // edges of a fixed contour swept into one group
    std::vector<Paths> groups;
    if (given.empty() || land.empty()) return groups;
    const Paths fixed = reachableHoles(given, land);
    std::vector<Paths> families;
    Paths holed;
    if (allOuter(land)) familiesOf(fixed, families, holed);
    else holed = fixed;
    const IntRect lb = boxOfAll(land);
    for (const Paths& f : families) {
        Paths g;
        if (!coversAHole(f, lb) && convolutionPieces(f, land, &g) != kNone) groups.push_back(std::move(g));
        else holed.insert(holed.end(), f.begin(), f.end());
    }
    if (holed.empty()) return groups;
    for (const Path& f : holed)
        for (size_t i = 0; i < f.size(); i += kEdges) {
            Paths g;
            sweepEdges(f, i, std::min(f.size(), i + kEdges), land, &g);
            if (!g.empty()) groups.push_back(std::move(g));
        }
    Paths fixedMoved, landMoved;
    wholeShapes(holed, land, fixedMoved, landMoved);
    groups.push_back(std::move(fixedMoved));
    groups.push_back(std::move(landMoved));
    return groups;
}

// The sum of an obstacle and the mirrored land, united on its own first: Clipper's cost grows
// with how many pieces overlap at once.
void addObstacle(const Paths& fixed, const Paths& land, Paths& out)
{
    for (Path& p : obstacleRegion(fixed, land)) out.push_back(std::move(p));
}

// Whether the fixed region at index k of greens repeats the red one (a land whose red and
// green are the same, met by a land whose red and green are the same too).
bool sameAsRed(const request& r, size_t k, bool landAlike)
{
    return landAlike && r.fixedReds.size() == r.fixedGreens.size() &&
           (r.fixedReds[k] == r.fixedGreens[k] || r.fixedReds[k]->shape.paths == r.fixedGreens[k]->shape.paths);
}

} // namespace

void familyIndices(const Paths& fixed, std::vector<std::vector<size_t>>& families, std::vector<size_t>& tangled)
{
    families.clear();
    tangled.clear();
    std::vector<IntRect> boxes;
    std::vector<bool> outer;
    boxes.reserve(fixed.size());
    outer.reserve(fixed.size());
    for (const Path& p : fixed) {
        boxes.push_back(boxOf(p));
        outer.push_back(Orientation(p));
    }
    std::vector<std::vector<size_t>> holes(fixed.size());
    std::vector<bool> tangles(fixed.size(), false);
    for (size_t h = 0; h < fixed.size(); ++h) {
        if (outer[h]) continue;
        std::vector<size_t> around;
        for (size_t k = 0; k < fixed.size(); ++k)
            if (outer[k] && meets(boxes[k], boxes[h]) && PointInPolygon(fixed[h].front(), fixed[k]) != 0) around.push_back(k);
        if (around.size() == 1) holes[around[0]].push_back(h);
        tangles[h] = around.size() != 1;
        for (size_t k : around) tangles[k] = tangles[k] || around.size() > 1;
    }
    for (size_t k = 0; k < fixed.size(); ++k) {
        if (tangles[k]) {
            // A tangled contour takes the holes it alone holds along: else they would be lost.
            tangled.push_back(k);
            tangled.insert(tangled.end(), holes[k].begin(), holes[k].end());
            continue;
        }
        if (!outer[k]) continue;
        std::vector<size_t>& f = families.emplace_back(1, k);
        f.insert(f.end(), holes[k].begin(), holes[k].end());
    }
    // A family is tangled when a contour it holds is: its holes must go with it.
    for (auto it = families.begin(); it != families.end();) {
        const bool any = std::any_of(it->begin() + 1, it->end(), [&](size_t h) {
            return std::any_of(tangled.begin(), tangled.end(), [&](size_t t) { return fixed[t] == fixed[h]; });
        });
        if (!any) { ++it; continue; }
        tangled.insert(tangled.end(), it->begin(), it->end());
        it = families.erase(it);
    }
}

Paths contoursAt(const Paths& fixed, const std::vector<size_t>& at)
{
    Paths out;
    out.reserve(at.size());
    for (size_t k : at) out.push_back(fixed[k]);
    return out;
}

void familiesOf(const Paths& fixed, std::vector<Paths>& families, Paths& tangled)
{
    std::vector<std::vector<size_t>> at;
    std::vector<size_t> tangledAt;
    familyIndices(fixed, at, tangledAt);
    families.clear();
    families.reserve(at.size());
    for (const std::vector<size_t>& f : at) families.push_back(contoursAt(fixed, f));
    tangled = contoursAt(fixed, tangledAt);
}

Paths obstacleRegion(const Paths& fixed, const Paths& land)
{
    // Neighbours first: scan debris gives thousands of small pieces that overlap each other.
    return unitedGroups(obstacleGroups(fixed, land));
}

namespace {

// The polygon counter-clockwise from its lowest point (least y, then least x), without
// repeated points: an edge of no length has no direction to be merged by.
Path fromLowest(Path p)
{
    p.erase(std::unique(p.begin(), p.end()), p.end());
    while (p.size() > 1 && p.front() == p.back()) p.pop_back();
    if (!Orientation(p)) ReversePath(p);
    const auto low = std::min_element(p.begin(), p.end(), [](const IntPoint& u, const IntPoint& v) {
        return u.Y != v.Y ? u.Y < v.Y : u.X < v.X;
    });
    std::rotate(p.begin(), low, p.end());
    return p;
}

} // namespace

Path convexSum(const Path& a, const Path& b)
{
    const Path p = fromLowest(a), q = fromLowest(b);
    // A point or a segment turns by a half turn at a corner, where edges cannot be ordered by
    // their cross products.
    if (p.size() < 3 || q.size() < 3 || Area(p) == 0 || Area(q) == 0) return {};
    const size_t n = p.size(), m = q.size();
    auto edge = [](const Path& r, size_t k) {
        const IntPoint& u = r[k % r.size()];
        const IntPoint& v = r[(k + 1) % r.size()];
        return IntPoint{v.X - u.X, v.Y - u.Y};
    };
    Path out;
    out.reserve(n + m);
    // Both start at their lowest points, where the directions of their edges begin; the edge
    // that turns less is taken first, both when they run the same way.
    for (size_t i = 0, j = 0; i < n || j < m;) {
        out.push_back({p[i % n].X + q[j % m].X, p[i % n].Y + q[j % m].Y});
        const IntPoint e = edge(p, i), f = edge(q, j);
        const wide turn = static_cast<wide>(e.X) * f.Y - static_cast<wide>(e.Y) * f.X;
        if (j == m || (i < n && turn > 0)) ++i;
        else if (i == n || turn < 0) ++j;
        else { ++i; ++j; }
    }
    return out;
}

Paths outsideRegion(const region& blank, const Paths& land)
{
    Paths parts;
    outsidePieces(blank, land, &parts);
    return united(parts);
}

bool surelyOverAllowance(size_t outerContours, double allowance)
{
    return static_cast<double>(outerContours) * 3 > static_cast<double>(kMaxPieces) * allowance;
}

bool mergesCanAfford(const request& r, const movingRegion& green, const movingRegion& red, double size, double allowance)
{
    const size_t limit = static_cast<size_t>(static_cast<double>(kMaxPieces) * allowance);
    const Paths& g = green.shape.paths;
    const Paths& d = red.shape.paths;
    // The contours no merge up to size makes fewer: those at least that wide one way.
    auto lasting = [&](const Paths& paths) {
        Paths out;
        for (const Path& p : paths) {
            const IntRect b = boxOf(p);
            if (static_cast<double>(b.right - b.left) >= size || static_cast<double>(b.bottom - b.top) >= size) out.push_back(p);
        }
        return out;
    };
    const Paths none;
    size_t pieces = outsidePieces(r.blankGreen.shape, g, nullptr, limit) +
                    obstaclePieces(r.blankRedMeetsGreen ? r.blankRed.shape.paths : none, g, nullptr, limit);
    const bool alike = g == d;
    for (size_t k = 0; k < r.fixedReds.size() && pieces <= limit; ++k)
        pieces += obstaclePieces(lasting(r.fixedReds[k]->shape.paths), g, nullptr, limit);
    for (size_t k = 0; k < r.fixedGreens.size() && pieces <= limit; ++k)
        if (!sameAsRed(r, k, alike)) pieces += obstaclePieces(lasting(r.fixedGreens[k]->shape.paths), d, nullptr, limit);
    return pieces <= limit;
}

namespace {

// A kept union, or a refusal, for a land: room is made by dropping the oldest of its kind, so
// that refusals never push a union out.
std::vector<nofitUnion>::iterator keptFor(request& r, const Paths& green, const Paths& red, bool built)
{
    const auto alike = [&](const nofitUnion& u) { return u.built == built; };
    if (static_cast<size_t>(std::count_if(r.nofits.begin(), r.nofits.end(), alike)) >= kKept)
        r.nofits.erase(std::find_if(r.nofits.begin(), r.nofits.end(), alike));
    r.nofits.push_back({green, red, r.debris, 0, 0, {}, {}});
    return r.nofits.end() - 1;
}

} // namespace

bool forbiddenOutline(request& r, const movingRegion& green, const movingRegion& red, Paths& out, double allowance)
{
    const size_t limit = static_cast<size_t>(static_cast<double>(kMaxPieces) * allowance);
    const Paths& g = green.shape.paths;
    const Paths& d = red.shape.paths;
    auto kept = std::find_if(r.nofits.begin(), r.nofits.end(), [&](const nofitUnion& u) {
        return u.green == g && u.red == d && u.debris == r.debris;
    });
    if (kept != r.nofits.end() && kept->refusedAt != SIZE_MAX && limit <= kept->refusedAt) return false;
    const bool fresh = kept == r.nofits.end() || !kept->built;
    const size_t reds0 = fresh ? 0 : kept->reds, greens0 = fresh ? 0 : kept->greens;
    if (!fresh && reds0 == r.fixedReds.size() && greens0 == r.fixedGreens.size()) {
        out = kept->outline;  // nothing joined the fixed set since
        return true;
    }
    const bool alike = g == d;
    // The blank's fixture area matters only where it reaches into the area parts may use.
    const Paths none;
    const Paths& blankRed = r.blankRedMeetsGreen ? r.blankRed.shape.paths : none;
    // What has to be added, counted first.
    size_t pieces =
        fresh ? outsidePieces(r.blankGreen.shape, g, nullptr, limit) + obstaclePieces(blankRed, g, nullptr, limit) : 0;
    for (size_t k = reds0; k < r.fixedReds.size() && pieces <= limit; ++k)
        pieces += obstaclePieces(r.fixedReds[k]->shape.paths, g, nullptr, limit);
    for (size_t k = greens0; k < r.fixedGreens.size() && pieces <= limit; ++k)
        if (!sameAsRed(r, k, alike)) pieces += obstaclePieces(r.fixedGreens[k]->shape.paths, d, nullptr, limit);
    if (pieces > limit) {
        if (kept == r.nofits.end()) kept = keptFor(r, g, d, false);
        kept->refusedAt = kept->refusedAt == SIZE_MAX ? limit : std::max(kept->refusedAt, limit);
        return false;
    }

    Paths parts;
    if (fresh) {
        parts = outsideRegion(r.blankGreen.shape, g);
        addObstacle(blankRed, g, parts);
    } else {
        parts = kept->forbidden;
    }
    for (size_t k = reds0; k < r.fixedReds.size(); ++k) addObstacle(r.fixedReds[k]->shape.paths, g, parts);
    for (size_t k = greens0; k < r.fixedGreens.size(); ++k)
        if (!sameAsRed(r, k, alike)) addObstacle(r.fixedGreens[k]->shape.paths, d, parts);
    // A refusal is built anew where unions go, last.
    if (fresh && kept != r.nofits.end()) {
        r.nofits.erase(kept);
        kept = r.nofits.end();
    }
    if (kept == r.nofits.end()) kept = keptFor(r, g, d, true);
    kept->built = true;
    kept->refusedAt = SIZE_MAX;
    kept->forbidden = united(parts);
    kept->reds = r.fixedReds.size();
    kept->greens = r.fixedGreens.size();
    // A few grid steps out: the union rounds its crossings to the grid, and a place clear of
    // every outline is proven free by the cheap exact tests, without Clipper.
    ClipperOffset grow(2.0);
    grow.AddPaths(kept->forbidden, jtMiter, etClosedPolygon);
    grow.Execute(kept->outline, kClearance);
    out = kept->outline;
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
