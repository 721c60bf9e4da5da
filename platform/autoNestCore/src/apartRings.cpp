// Scan debris comes as thousands of small rings, most of which touch nothing: Clipper's union
// gives each of those back unchanged, at a cost of microseconds a ring, in an order and from a
// start point that follow from its sweep. Those rings are written so directly, and the union is
// left to Clipper for the rest; where its result is not in the sweep's order, for the whole.
#include <algorithm>
#include <numeric>
#include "contact.h"
#include "region.h"

namespace anc {

using namespace ClipperLib;

namespace {

constexpr size_t kCrowd = 64;  // boxes a sweep line may meet at once before all is left to Clipper

// Whether the ring turns one way at every point and once around in all: a convex polygon
// without straight or doubled points, simple (a star that turns one way winds twice or more).
bool strictlyConvex(const Path& p)
{
    const size_t n = p.size();
    if (n < 3) return false;
    int side = 0, rising = 0, swaps = 0;
    for (size_t k = 0; k < n; ++k) {
        const IntPoint& a = p[k];
        const IntPoint& b = p[(k + 1) % n];
        const IntPoint& c = p[(k + 2) % n];
        const __int128 turn = static_cast<__int128>(b.X - a.X) * (c.Y - b.Y) - static_cast<__int128>(b.Y - a.Y) * (c.X - b.X);
        const int s = turn > 0 ? 1 : turn < 0 ? -1 : 0;
        if (s == 0 || (side != 0 && s != side)) return false;
        side = s;
        // Once around, the edges go up in one run and down in one run.
        const int dy = b.Y > a.Y ? 1 : b.Y < a.Y ? -1 : 0;
        if (dy != 0 && rising != 0 && dy != rising) ++swaps;
        if (dy != 0) rising = dy;
    }
    return swaps <= 2;
}

// Where the sweep puts an edge from a to b at height y between them: Clipper's own arithmetic,
// from the end lower on the sweep (larger y) along its slope, rounded half away from zero.
cInt sweptX(const IntPoint& a, const IntPoint& b, cInt y)
{
    const IntPoint& bot = a.Y > b.Y ? a : b;
    const IntPoint& top = a.Y > b.Y ? b : a;
    const double dx = static_cast<double>(top.X - bot.X) / static_cast<double>(top.Y - bot.Y);
    const double v = dx * static_cast<double>(y - bot.Y);
    return bot.X + (v < 0 ? static_cast<cInt>(v - 0.5) : static_cast<cInt>(v + 0.5));
}

// The two sides of a convex ring across height y, exactly (lo, hi) and as the sweep places them.
struct across {
    double lo = 0, hi = 0;
    cInt sweptLo = 0, sweptHi = 0;
};

across sidesAt(const Path& p, cInt y)
{
    across s;
    bool any = false;
    for (size_t k = 0, n = p.size(); k < n; ++k) {
        const IntPoint& a = p[k];
        const IntPoint& b = p[(k + 1) % n];
        if (std::min(a.Y, b.Y) >= y || std::max(a.Y, b.Y) <= y) continue;
        const double x = static_cast<double>(a.X) + static_cast<double>(b.X - a.X) * (static_cast<double>(y - a.Y) / static_cast<double>(b.Y - a.Y));
        if (!any || x < s.lo) { s.lo = x; s.sweptLo = sweptX(a, b, y); }
        if (!any || x > s.hi) { s.hi = x; s.sweptHi = sweptX(a, b, y); }
        any = true;
    }
    return s;
}

// Whether the sweep keeps the ring as it is at whatever heights it stops: at each whole height
// inside it, it places the two sides apart and in order, never level (which would join them
// there) nor crossed. Sides more than a unit apart always are; a convex ring is narrowest next
// to its top and its bottom (its width across heights is concave), where the sweep's own
// rounding is checked.
bool keptWhole(const Path& p)
{
    constexpr double kWide = 1 + 1e-6;  // units: a unit apart, beyond the error of the slopes
    const IntRect b = boxOf(p);
    for (cInt y : {b.top + 1, b.bottom - 1}) {
        if (y <= b.top || y >= b.bottom) continue;
        const across s = sidesAt(p, y);
        if (!(s.sweptLo < s.sweptHi)) return false;
    }
    for (cInt y : {b.top + 2, b.bottom - 2}) {
        if (y <= b.top || y >= b.bottom) continue;
        const across s = sidesAt(p, y);
        if (!(s.hi - s.lo >= kWide)) return false;
    }
    return true;
}

// Marks each box that meets or touches another, swept in order of their left sides; false when
// too many stand over one another for the sweep to pay.
bool markCrowded(const std::vector<IntRect>& boxes, std::vector<bool>& crowded)
{
    std::vector<size_t> order(boxes.size());
    std::iota(order.begin(), order.end(), size_t{0});
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return boxes[a].left < boxes[b].left; });
    crowded.assign(boxes.size(), false);
    std::vector<size_t> active;
    for (size_t k : order) {
        const IntRect& b = boxes[k];
        std::erase_if(active, [&](size_t j) { return boxes[j].right < b.left; });
        if (active.size() == kCrowd) return false;
        for (size_t j : active)
            if (boxes[j].top <= b.bottom && b.top <= boxes[j].bottom) crowded[j] = crowded[k] = true;
        active.push_back(k);
    }
    return true;
}

// The ring counter-clockwise from the point after its lowest (the rightmost of the lowest), as
// the union's sweep leaves it.
Path asSwept(Path p)
{
    if (!Orientation(p)) ReversePath(p);
    size_t low = 0;
    for (size_t k = 1; k < p.size(); ++k)
        if (p[k].Y < p[low].Y || (p[k].Y == p[low].Y && p[k].X > p[low].X)) low = k;
    std::rotate(p.begin(), p.begin() + static_cast<std::ptrdiff_t>((low + 1) % p.size()), p.end());
    return p;
}

cInt topOf(const Path& p)
{
    cInt y = p.front().Y;
    for (const IntPoint& v : p) y = std::max(y, v.Y);
    return y;
}

// Whether two of the places where the sweep starts a contour (a point above both its
// neighbours, or a level run so) lie at one height: the sweep takes those in an order of its
// own, which rings added beside them may change.
bool levelStarts(const Paths& rest, const Paths& cuts)
{
    std::vector<cInt> starts;
    for (const Paths* list : {&rest, &cuts})
        for (const Path& p : *list)
            for (size_t k = 0, n = p.size(); k < n; ++k) {
                const cInt y = p[k].Y, before = p[(k + n - 1) % n].Y;
                if (before == y) continue;  // a level run counts once, from its first point
                size_t last = k;
                for (size_t steps = 1; steps < n && p[(last + 1) % n].Y == y; ++steps) last = (last + 1) % n;
                if (before < y && p[(last + 1) % n].Y < y) starts.push_back(y);
            }
    std::sort(starts.begin(), starts.end());
    return std::adjacent_find(starts.begin(), starts.end()) != starts.end();
}

// Whether the contours come top down (largest y first), as the sweep meets them and gives them.
bool topDown(const Paths& contours)
{
    for (size_t k = 1; k < contours.size(); ++k)
        if (topOf(contours[k]) > topOf(contours[k - 1])) return false;
    return true;
}

// The rest's union and the rings apart (as swept) in the sweep's order. Contours level at the
// top come in an order of the sweep's own; here the rest's first, then the rings apart as given.
Paths mergedTopDown(Paths rest, Paths apart)
{
    std::vector<std::pair<cInt, Path*>> all;
    all.reserve(rest.size() + apart.size());
    for (Paths* list : {&rest, &apart})
        for (Path& p : *list) all.emplace_back(topOf(p), &p);
    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    Paths out;
    out.reserve(all.size());
    for (const auto& [top, p] : all) out.push_back(std::move(*p));
    return out;
}

// Clipper's sweep stops at every height where a contour has a point, and rounds the crossings
// it finds within each band to it: the rest's union stops where the whole one would, so that
// the rings apart leave no trace in it.
class sweptAlso : public Clipper {
public:
    explicit sweptAlso(std::vector<cInt> heights) : mHeights(std::move(heights)) {}

protected:
    void Reset() override
    {
        Clipper::Reset();
        for (cInt y : mHeights) InsertScanbeam(y);
    }

private:
    std::vector<cInt> mHeights;
};

Paths difference(const Paths& in, const Paths& ou, std::vector<cInt> heights = {})
{
    if (in.empty()) return {};  // (with no contour Clipper would sweep the heights given over nothing set up)
    sweptAlso c(std::move(heights));
    c.AddPaths(in, ptSubject, true);
    c.AddPaths(ou, ptClip, true);
    Paths out;
    c.Execute(ctDifference, out, pftNonZero, pftNonZero);
    return out;
}

} // namespace

Paths unitedLess(Paths in, Paths ou)
{
    for (Paths* list : {&in, &ou})
        for (Path& p : *list)
            if (!Orientation(p)) ReversePath(p);
    std::vector<IntRect> boxes;
    boxes.reserve(in.size() + ou.size());
    for (const Path& p : in) boxes.push_back(boxOf(p));
    for (const Path& p : ou) boxes.push_back(boxOf(p));
    std::vector<bool> crowded;
    if (!markCrowded(boxes, crowded)) return difference(in, ou);
    std::vector<bool> alone(in.size());
    for (size_t k = 0; k < in.size(); ++k) alone[k] = !crowded[k] && strictlyConvex(in[k]) && keptWhole(in[k]);
    if (std::find(alone.begin(), alone.end(), true) == alone.end()) return difference(in, ou);
    // The holes that meet nothing cut nothing, but the sweep stops at their points too.
    Paths rest, cuts;
    std::vector<cInt> heights;
    for (size_t k = 0; k < in.size(); ++k)
        if (!alone[k]) rest.push_back(in[k]);
        else for (const IntPoint& v : in[k]) heights.push_back(v.Y);
    for (size_t k = 0; k < ou.size(); ++k)
        if (crowded[in.size() + k]) cuts.push_back(ou[k]);
        else for (const IntPoint& v : ou[k]) heights.push_back(v.Y);
    if (levelStarts(rest, cuts)) return difference(in, ou);
    // The sweep stops once at a height however often it is given: each is given once.
    std::sort(heights.begin(), heights.end());
    heights.erase(std::unique(heights.begin(), heights.end()), heights.end());
    Paths united = difference(rest, cuts, std::move(heights));
    if (!topDown(united)) return difference(in, ou);
    Paths apart;
    for (size_t k = 0; k < in.size(); ++k)
        if (alone[k]) apart.push_back(asSwept(std::move(in[k])));
    return mergedTopDown(std::move(united), std::move(apart));
}

} // namespace anc
