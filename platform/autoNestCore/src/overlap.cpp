// The overlap measure: proven zero where no outline meets another, else by Clipper.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "request.h"

namespace anc {

namespace {
// The contours of the items whose boxes meet b: under the non-zero rule a contour adds nothing
// outside its box, so the region inside b stays the same.
ClipperLib::Paths meeting(const std::vector<fixedItem>& items, const indexedRegion* extra, const box& b)
{
    ClipperLib::Paths out;
    // b in grid units, a unit wider each way than its rounding could shrink it.
    const ClipperLib::IntRect within{std::llround(std::floor(b.x0 * kScale)) - 1, std::llround(std::floor(b.y0 * kScale)) - 1,
                                     std::llround(std::ceil(b.x1 * kScale)) + 1, std::llround(std::ceil(b.y1 * kScale)) + 1};
    auto add = [&](const indexedRegion& it) {
        if (!it.shape.bounds.meets(b)) return;
        for (size_t k = 0; k < it.shape.paths.size(); ++k)
            if (meets(it.ringBox[k], within)) out.push_back(it.shape.paths[k]);
    };
    if (extra) add(*extra);
    for (const fixedItem& it : items) add(*it);
    return out;
}

double measure(const request& r, const region& g, const region& red)
{
    double sum = differenceArea(g, r.blankGreen.shape);
    sum += intersectionArea(g, meeting(r.fixedReds, &r.blankRed, g.bounds));
    sum += intersectionArea(red, meeting(r.fixedGreens, nullptr, red.bounds));
    return sum;
}

// Clipper finds nothing to cut where this holds, so the measure is exactly 0.
bool provenFree(const request& r, const movingRegion& g, const movingRegion& red, ClipperLib::cInt dx, ClipperLib::cInt dy)
{
    if (!provenInside(g, dx, dy, r.blankGreen) || !provenApart(g, dx, dy, r.blankRed)) return false;
    for (const fixedItem& it : r.fixedReds)
        if (!provenApart(g, dx, dy, *it)) return false;
    for (const fixedItem& it : r.fixedGreens)
        if (!provenApart(red, dx, dy, *it)) return false;
    return true;
}
} // namespace

double measureAt(const request& r, const movingRegion& g, const movingRegion& red, ClipperLib::cInt dx, ClipperLib::cInt dy)
{
    if (provenFree(r, g, red, dx, dy)) return 0;
    return measure(r, shifted(g.shape, dx, dy), shifted(red.shape, dx, dy));
}

namespace {

constexpr double kUnasked = INFINITY;  // a piece passed over: it cannot raise the largest

// The area the box of m, shifted, shares with f's box, in grid units squared; -1 when they are
// apart. A piece of m over f lies in both boxes, so it is no larger than this.
double sharedBox(const movingRegion& m, ClipperLib::cInt dx, ClipperLib::cInt dy, const indexedRegion& f)
{
    if (m.box.left > m.box.right || f.box.left > f.box.right) return -1;
    const double w = static_cast<double>(std::min(m.box.right + dx, f.box.right) - std::max(m.box.left + dx, f.box.left));
    const double h = static_cast<double>(std::min(m.box.bottom + dy, f.box.bottom) - std::max(m.box.top + dy, f.box.top));
    return w < 0 || h < 0 ? -1 : w * h;
}

// Raises best to the largest piece of m, shifted, over the items. The items are asked in the
// order of the boxes they share with m, largest first, up to one whose box cannot hold a piece
// larger than best; pieceOf(k) gives item k's piece (NaN: none), written to pieces when given.
template <class Item, class Piece>
void raiseToLargest(const movingRegion& m, ClipperLib::cInt dx, ClipperLib::cInt dy, size_t count, Item item,
                    Piece pieceOf, double& best, std::vector<double>* pieces)
{
    thread_local std::vector<std::pair<double, size_t>> order;
    order.clear();
    for (size_t k = 0; k < count; ++k) order.emplace_back(sharedBox(m, dx, dy, item(k)), k);
    std::sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [bound, k] : order) {
        // The product rounds by at most a part in 2^53: with the margin the box surely holds no more.
        if (bound * (1 + 1e-12) <= best) break;
        const double p = pieceOf(k);
        if (pieces) (*pieces)[k] = p;
        if (!std::isnan(p)) best = std::max(best, p);
    }
}

} // namespace

bool solidInside(const request& r, const movingRegion& g, ClipperLib::cInt dx, ClipperLib::cInt dy)
{
    thread_local std::vector<const indexedRegion*> all;
    all.assign(1, &r.blankRed);
    for (const fixedItem& it : r.fixedReds) all.push_back(it.get());
    for (const fixedItem& it : r.fixedReds)
        if (solidContourInside(g, dx, dy, *it, all)) return true;
    return false;
}

double measureFloor(const request& r, const movingRegion& g, const movingRegion& red, ClipperLib::cInt dx, ClipperLib::cInt dy)
{
    double outside = 0, covered = 0, covering = 0, a = 0, slack = 0;
    if (!g.shape.empty() && !provenInside(g, dx, dy, r.blankGreen)) {
        if (r.blankGreen.empty()) outside = g.area * (1 - 1e-12);
        else if (crossArea(g, dx, dy, r.blankGreen, a, slack)) outside = g.area * (1 - 1e-12) - a - slack;
    }
    // The overlap with a union is at least that with its largest piece. A green region that
    // is a red one (a twin shares its red's cover at every size), met by a land whose red is
    // its green, gives the red's piece again where that was asked.
    auto piece = [&](const movingRegion& m, const indexedRegion& it) {
        return crossArea(m, dx, dy, it, a, slack) ? a - slack : std::nan("");
    };
    const double blank = piece(g, r.blankRed);
    if (!std::isnan(blank)) covered = std::max(covered, blank);
    thread_local std::vector<double> redPieces;  // NaN: none; kUnasked: passed over
    redPieces.assign(r.fixedReds.size(), kUnasked);
    raiseToLargest(g, dx, dy, r.fixedReds.size(), [&](size_t k) -> const indexedRegion& { return *r.fixedReds[k]; },
                   [&](size_t k) { return piece(g, *r.fixedReds[k]); }, covered, &redPieces);
    const bool landAlike = g.shape.paths == red.shape.paths;
    raiseToLargest(red, dx, dy, r.fixedGreens.size(), [&](size_t k) -> const indexedRegion& { return *r.fixedGreens[k]; },
                   [&](size_t k) {
                       const size_t twin = r.fixedGreenSources[k].twin;
                       const bool again = landAlike && twin < redPieces.size() && redPieces[twin] != kUnasked &&
                                          r.fixedGreens[k] == r.fixedReds[twin];
                       return again ? redPieces[twin] : piece(red, *r.fixedGreens[k]);
                   },
                   covering, nullptr);
    const double sum = std::max(0.0, outside) + covered + covering;
    return sum * (1 - 1e-9) / (kScale * kScale);
}

double measureAbove(const request& r, const movingRegion& g, const movingRegion& red, ClipperLib::cInt dx, ClipperLib::cInt dy,
                    double limit, double& floor)
{
    floor = 0;
    if (provenFree(r, g, red, dx, dy)) return 0;
    floor = measureFloor(r, g, red, dx, dy);
    if (floor > limit) return -1;
    return measure(r, shifted(g.shape, dx, dy), shifted(red.shape, dx, dy));
}

region turnedShape(const request& r, const region& shape, double angle)
{
    return moved(shape, motion::of({angle, 0, 0}, r.px, r.py));
}

region placedShape(const request& r, const region& shape, const placement& p)
{
    return shifted(turnedShape(r, shape, p.angle), std::llround(p.tx * kScale), std::llround(p.ty * kScale));
}

movedLand landAt(const request& r, const placement& p)
{
    return {movingRegion(placedShape(r, r.green, p)), movingRegion(placedShape(r, r.red, p))};
}

double overlapAt(const request& r, const placement& p)
{
    const movedLand l = landAt(r, p);
    return measureAt(r, l.green, l.red, 0, 0);
}

} // namespace anc
