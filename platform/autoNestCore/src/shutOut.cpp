// Among dense specks a land that fits nowhere is searched again at finer covers, each costing a
// union per turn; this proof spares that search where it cannot succeed.
#include "shutOut.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <unordered_map>

namespace anc {

using namespace ClipperLib;

namespace {

constexpr int kDiscTries = 32;        // points tried for a disc's centre along each side of the land's box
constexpr double kCentreCells = 65536;     // centres tested over the blank
constexpr double kTurnRounding = 16;        // grid units a turned land's points may move by rounding
constexpr double kCapDepth = 1000;       // grid units of the disc past the blank's box that surely overlap

double edgeDistance(double x, double y, const IntPoint& a, const IntPoint& b)
{
    const double ax = static_cast<double>(a.X), ay = static_cast<double>(a.Y);
    const double dx = static_cast<double>(b.X) - ax, dy = static_cast<double>(b.Y) - ay;
    const double len2 = dx * dx + dy * dy;
    const double t = len2 > 0 ? std::clamp(((x - ax) * dx + (y - ay) * dy) / len2, 0.0, 1.0) : 0;
    return std::hypot(x - ax - t * dx, y - ay - t * dy);
}

// Winding under the non-zero rule; on an edge counts as outside.
bool insideNonZero(const region& shape, const IntPoint& q)
{
    int winding = 0;
    for (const Path& p : shape.paths) {
        const int in = PointInPolygon(q, p);
        if (in < 0) return false;
        if (in > 0) winding += Orientation(p) ? 1 : -1;
    }
    return winding != 0;
}

// A ring of the fixed set that lies whole in any disc holding its box: its box and its area.
struct solidRing {
    double x0, y0, x1, y1;
    bool within(double cx, double cy, double radius) const
    {
        const double dx = std::max(std::fabs(cx - x0), std::fabs(cx - x1));
        const double dy = std::max(std::fabs(cy - y0), std::fabs(cy - y1));
        return dx * dx + dy * dy <= radius * radius;
    }
};

// The rings whose area surely counts as overlap: those of a region whose rings all turn the same
// way (none is a hole), of more than no area, and small enough for the disc.
std::vector<solidRing> solidRings(const request& r, double radius)
{
    std::vector<solidRing> out;
    // Far above what Clipper's rounding could take from a ring that lies whole in the land.
    const double least = 1000 * kNoOverlap * kScale * kScale;
    for (const fixedSource& f : r.fixedRedSources) {
        const auto& paths = f.given->paths;
        if (paths.empty()) continue;
        const bool turn = Orientation(paths.front());
        if (!std::all_of(paths.begin(), paths.end(), [&](const Path& p) { return Orientation(p) == turn; })) continue;
        for (const Path& p : paths) {
            if (std::fabs(Area(p)) <= least) continue;
            solidRing s{DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
            for (const IntPoint& v : p) {
                const double x = static_cast<double>(v.X), y = static_cast<double>(v.Y);
                s = {std::min(s.x0, x), std::min(s.y0, y), std::max(s.x1, x), std::max(s.y1, y)};
            }
            if (std::hypot(s.x1 - s.x0, s.y1 - s.y0) < 2 * radius) out.push_back(s);
        }
    }
    return out;
}

// The rings by the bucket their box's centre lies in, buckets as wide as the disc.
class ringBuckets {
public:
    ringBuckets(std::vector<solidRing> rings, double side) : mRings(std::move(rings)), mSide(side)
    {
        for (size_t k = 0; k < mRings.size(); ++k) {
            const solidRing& s = mRings[k];
            mCells[key(cellOf((s.x0 + s.x1) / 2), cellOf((s.y0 + s.y1) / 2))].push_back(k);
        }
    }
    // Whether a ring lies whole in the disc of the radius about (cx, cy).
    bool anyWithin(double cx, double cy, double radius) const
    {
        const int64_t i = cellOf(cx), j = cellOf(cy);
        for (int64_t di = -1; di <= 1; ++di)
            for (int64_t dj = -1; dj <= 1; ++dj) {
                const auto it = mCells.find(key(i + di, j + dj));
                if (it == mCells.end()) continue;
                for (size_t k : it->second)
                    if (mRings[k].within(cx, cy, radius)) return true;
            }
        return false;
    }

private:
    int64_t cellOf(double v) const { return static_cast<int64_t>(std::floor(v / mSide)); }
    static uint64_t key(int64_t i, int64_t j) { return (static_cast<uint64_t>(i) << 32) ^ static_cast<uint32_t>(j); }
    std::vector<solidRing> mRings;
    double mSide;
    std::unordered_map<uint64_t, std::vector<size_t>> mCells;
};

} // namespace

double heldDiscRadius(const region& shape)
{
    if (shape.empty()) return 0;
    const IntRect b = boxOfAll(shape.paths);
    const double w = static_cast<double>(b.right - b.left), h = static_cast<double>(b.bottom - b.top);
    double best = 0;
    for (int i = 1; i < kDiscTries; ++i)
        for (int j = 1; j < kDiscTries; ++j) {
            const IntPoint q{b.left + std::llround(w * i / kDiscTries), b.top + std::llround(h * j / kDiscTries)};
            if (!insideNonZero(shape, q)) continue;
            // No edge comes nearer than this, so the winding is the same all over the disc.
            double d = DBL_MAX;
            for (const Path& p : shape.paths)
                for (size_t k = 0; k < p.size() && d > best; ++k)
                    d = std::min(d, edgeDistance(static_cast<double>(q.X), static_cast<double>(q.Y), p[k], p[(k + 1) % p.size()]));
            best = std::max(best, d);
        }
    return best;
}

bool discShutOut(const request& r)
{
    if (r.blankGreen.shape.empty() || r.fixedRedSources.empty()) return false;
    const double radius = heldDiscRadius(r.green) - kTurnRounding;
    if (radius <= 2 * kCapDepth) return false;
    // Centres of the disc that keep it within the blank's box, but for a cap of no account.
    const IntRect& bb = r.blankGreen.box;
    const double inset = radius - kCapDepth;
    const double x0 = static_cast<double>(bb.left) + inset, x1 = static_cast<double>(bb.right) - inset;
    const double y0 = static_cast<double>(bb.top) + inset, y1 = static_cast<double>(bb.bottom) - inset;
    if (x1 < x0 || y1 < y0) return true;  // no disc fits the blank at all
    // Cells tiling the centres: each is shut when a ring lies in the disc about every point of it.
    const double side = std::max(radius / 4, std::sqrt((x1 - x0 + 1) * (y1 - y0 + 1) / kCentreCells));
    const double nx = std::max(1.0, std::ceil((x1 - x0) / side)), ny = std::max(1.0, std::ceil((y1 - y0) / side));
    const double sx = (x1 - x0) / nx, sy = (y1 - y0) / ny;
    const double reach = radius - std::hypot(sx, sy) / 2;
    if (reach <= 0) return false;
    const ringBuckets rings(solidRings(r, reach), radius);
    for (double i = 0; i < nx; ++i)
        for (double j = 0; j < ny; ++j)
            if (!rings.anyWithin(x0 + (i + 0.5) * sx, y0 + (j + 0.5) * sy, reach)) return false;
    return true;
}

} // namespace anc
