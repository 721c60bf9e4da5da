// Specks gathered on a grid of cells (all specks of a cell are near each other); the cells with
// near specks each give the box of their specks, and the boxes are closed by a square as wide as
// the debris size: grown by half of it, united, shrunk back. A cloud of thousands of specks costs
// a few hundred rectangles, where closing each speck by a disc cost thousands of round offsets.
#include "specks.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include "contact.h"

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

// A box as a counter-clockwise contour.
Path rectangle(const IntRect& b)
{
    return {{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}};
}

// The box of a group's specks, grown by `by` each way.
IntRect grownBox(const specksByCell& s, size_t g, cInt by)
{
    IntRect b = s.at(s.first(g)).box;
    for (size_t k = s.first(g) + 1; k < s.end(g); ++k) {
        const IntRect& q = s.at(k).box;
        b = {std::min(b.left, q.left), std::min(b.top, q.top), std::max(b.right, q.right), std::max(b.bottom, q.bottom)};
    }
    return {b.left - by, b.top - by, b.right + by, b.bottom + by};
}

// The boxes united and shrunk back by `by`. Every edge runs along an axis, so the offset moves
// each by exactly `by` and keeps the corners square.
Paths shrunk(const Paths& boxes, cInt by)
{
    ClipperOffset o(2.0);
    o.AddPaths(united(boxes), jtMiter, etClosedPolygon);
    Paths out;
    o.Execute(out, -static_cast<double>(by));
    return out;
}

} // namespace

region coveredSpecks(region r, double size)
{
    // A size the grid cannot hold in its offsets leaves the region as it is.
    if (!(size > 0) || size * kScale > kGridReach / 8) return r;
    const specksByCell s(r, size);
    // Boxes grown by half the size overlap where their specks lie less than the size apart (the
    // gap along each axis is at most the distance); shrunk back, they keep every box and fill
    // the gaps narrower than the size between boxes that face each other.
    const cInt half = std::max<cInt>(1, static_cast<cInt>(std::llround(size * kScale / 2)));
    Paths boxes;
    std::vector<bool> covered(r.paths.size(), false);
    for (size_t g = 0; g < s.groups(); ++g) {
        if (!coveredGroup(s, g)) continue;
        boxes.push_back(rectangle(grownBox(s, g, half)));
        for (size_t k = s.first(g); k < s.end(g); ++k) covered[s.at(k).path] = true;
    }
    if (boxes.empty()) return r;
    // The region less its covered specks, under the positive rule: a hole of a covered speck
    // is left without its outer contour and so fills nothing, however the cover and it wind.
    // Whatever that drops lies inside its speck's box, which the cover holds.
    Paths rest;
    for (size_t k = 0; k < r.paths.size(); ++k)
        if (!covered[k]) rest.push_back(r.paths[k]);
    Clipper c;
    c.AddPaths(rest, ptSubject, true);
    c.AddPaths(shrunk(boxes, half), ptClip, true);
    c.Execute(ctUnion, r.paths, pftPositive, pftNonZero);
    r.updateBounds();
    return r;
}

double debrisSize(const region& red, const region& green, double step)
{
    double narrowest = step;
    for (const region* r : {&red, &green}) {
        if (r->bounds.empty()) continue;
        const double diagonal = std::hypot(r->bounds.x1 - r->bounds.x0, r->bounds.y1 - r->bounds.y0);
        if (diagonal > 0) narrowest = std::min(narrowest, areaOf(r->paths) / diagonal);
    }
    if (!(narrowest > 0)) return 0;
    // Halved whole times, so that lands of like widths share one size, and one cover.
    double size = std::ldexp(step, -std::max(0, static_cast<int>(std::ceil(std::log2(step / narrowest)))));
    while (size > narrowest) size /= 2;
    return size;
}

bool holdsSpecks(const region& r, double size)
{
    size_t n = 0;
    for (const Path& p : r.paths)
        if (isSpeck(p, boxOf(p), size * kScale) && ++n == 2) return true;
    return false;
}

} // namespace anc
