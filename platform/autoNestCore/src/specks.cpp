// Specks gathered on a grid of cells (all specks of a cell are near each other), near cells
// joined into clusters, each cluster closed by offsets: grown by half a step, in small batches
// united step by step (one union of thousands of overlapping discs costs far more), then shrunk
// back.
#include "specks.h"
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>
#include "contact.h"

namespace anc {

using namespace ClipperLib;

namespace {

constexpr cInt kReach = 3;         // cells of side step / sqrt 2 that two near specks can lie apart
constexpr size_t kBatch = 32;      // specks grown in one offset
constexpr double kArcShare = 0.1;  // arc tolerance of the offsets, in parts of their distance

struct speck {
    cInt cx, cy;  // its cell
    size_t path;
    IntRect box;
};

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
    specksByCell(const region& r, double step) : mStep(step * kScale)
    {
        const cInt cell = std::max<cInt>(1, static_cast<cInt>(mStep / std::sqrt(2.0)));
        // The cell of a box's centre: two specks in one cell lie less than a step apart.
        auto cellOf = [&](cInt lo, cInt hi) {
            const cInt c = lo / 2 + hi / 2;
            return c >= 0 ? c / cell : -((-c + cell - 1) / cell);
        };
        for (size_t k = 0; k < r.paths.size(); ++k) {
            const IntRect b = boxOf(r.paths[k]);
            if (Orientation(r.paths[k]) && static_cast<double>(b.right - b.left) < mStep &&
                static_cast<double>(b.bottom - b.top) < mStep)
                mSpecks.push_back({cellOf(b.left, b.right), cellOf(b.top, b.bottom), k, b});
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

    // Whether some speck of group a lies less than a step from some speck of group b.
    bool near(size_t a, size_t b) const
    {
        const double limit = mStep * mStep;
        for (size_t i = first(a); i < end(a); ++i)
            for (size_t j = first(b); j < end(b); ++j)
                if (gapSquared(mSpecks[i].box, mSpecks[j].box) < limit) return true;
        return false;
    }

private:
    double mStep;  // in units
    std::vector<speck> mSpecks;
    std::vector<size_t> mFirst;  // where each group starts, and the end
};

// The groups joined through near groups, each cluster in group order.
std::vector<std::vector<size_t>> clusters(const specksByCell& s)
{
    std::vector<std::vector<size_t>> out;
    std::vector<bool> seen(s.groups(), false);
    for (size_t g0 = 0; g0 < s.groups(); ++g0) {
        if (seen[g0]) continue;
        seen[g0] = true;
        std::vector<size_t> cluster{g0};
        for (size_t q = 0; q < cluster.size(); ++q) {
            const speck& c = s.at(s.first(cluster[q]));
            for (cInt dy = -kReach; dy <= kReach; ++dy)
                for (cInt dx = -kReach; dx <= kReach; ++dx) {
                    const size_t g = s.groupOf(c.cx + dx, c.cy + dy);
                    if (g == s.groups() || seen[g] || !s.near(cluster[q], g)) continue;
                    seen[g] = true;
                    cluster.push_back(g);
                }
        }
        std::sort(cluster.begin(), cluster.end());
        out.push_back(std::move(cluster));
    }
    return out;
}

Paths offset(const Paths& p, double by)
{
    ClipperOffset o(2.0, std::fabs(by) * kArcShare);
    o.AddPaths(p, jtRound, etClosedPolygon);
    Paths out;
    o.Execute(out, by);
    return out;
}

// The contours grown by `by`, united: a batch at a time, then halves.
Paths grown(const Paths& contours, size_t lo, size_t hi, double by)
{
    if (hi - lo <= kBatch)
        return offset(Paths(contours.begin() + static_cast<std::ptrdiff_t>(lo), contours.begin() + static_cast<std::ptrdiff_t>(hi)), by);
    const size_t mid = lo + (hi - lo) / 2;
    Paths both = grown(contours, lo, mid, by);
    Paths right = grown(contours, mid, hi, by);
    both.insert(both.end(), right.begin(), right.end());
    return united(both);
}

} // namespace

region coveredSpecks(region r, double step)
{
    // A step the grid cannot hold in its offsets leaves the region as it is.
    if (!(step > 0) || step * kScale > kGridReach / 8) return r;
    const specksByCell s(r, step);
    Paths covers;
    for (const std::vector<size_t>& cluster : clusters(s)) {
        Paths members;
        for (size_t g : cluster)
            for (size_t k = s.first(g); k < s.end(g); ++k) members.push_back(r.paths[s.at(k).path]);
        if (members.size() < 2) continue;
        // Grown by a little more than it shrinks back: the offsets' arcs cut their chords inside
        // the true arcs, and a speck near the edge should lie inside the cover, not beside it.
        const double half = step * kScale / 2;
        for (Path& p : offset(grown(members, 0, members.size(), half * (1 + 2 * kArcShare)), -half)) covers.push_back(std::move(p));
    }
    if (covers.empty()) return r;
    covers.insert(covers.end(), r.paths.begin(), r.paths.end());
    r.paths = united(covers);
    r.updateBounds();
    return r;
}

} // namespace anc
