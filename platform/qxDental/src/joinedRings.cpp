// Rings joined by bridges of no width, along a shortest tree (Kruskal's, over near corners).
#include "joinedRings.h"
#include <algorithm>
#include <cstdint>
#include <numeric>
#include <vector>
#include "sectorNeighbours.h"

namespace qxdental {

namespace {
using qxGeo::point2d;
using qxGeo::polyline2d;

// A bridge from corner `at` of one ring to corner `to` of ring `child`.
struct bridge {
    uint32_t at = 0, child = 0, to = 0;
};

// The rings' sets, joined one bridge at a time.
class ringSets {
public:
    explicit ringSets(size_t n) : mUp(n) { std::iota(mUp.begin(), mUp.end(), 0u); }
    uint32_t root(uint32_t k)
    {
        while (mUp[k] != k) k = mUp[k] = mUp[mUp[k]];
        return k;
    }
    bool join(uint32_t a, uint32_t b)
    {
        a = root(a), b = root(b);
        if (a == b) return false;
        mUp[std::max(a, b)] = std::min(a, b);
        return true;
    }

private:
    std::vector<uint32_t> mUp;
};

struct corner {
    uint32_t ring, index;
};

// The bridges of a shortest tree over the rings, each between the nearest corners of two
// rings: Kruskal's over the near pairs of corners. A pair that rounding kept out of the near
// pairs cannot leave the rings apart: a ring still apart is bridged from its first corner.
std::vector<std::pair<corner, corner>> shortestBridges(const qxGeo::polyline2dList& rings)
{
    std::vector<point2d> points;
    std::vector<uint32_t> ringOf;
    std::vector<corner> of;
    for (uint32_t r = 0; r < rings.size(); ++r)
        for (uint32_t k = 0; k < rings[r].nrOfPoints(); ++k) {
            points.push_back(rings[r].pointAt(k));
            ringOf.push_back(r);
            of.push_back({r, k});
        }
    ringSets sets(rings.size());
    std::vector<std::pair<corner, corner>> out;
    for (const nearPair& p : sectorNeighbours(points, ringOf))
        if (sets.join(of[p.a].ring, of[p.b].ring)) out.emplace_back(of[p.a], of[p.b]);
    for (uint32_t r = 1; r < rings.size(); ++r)
        if (sets.join(0, r)) out.emplace_back(corner{0, 0}, corner{r, 0});
    return out;
}

// For each ring the bridges that leave it, with the tree hung from ring 0, in the order of
// the ring's corners from the one it is entered at.
std::vector<std::vector<bridge>> shortestTree(const qxGeo::polyline2dList& rings)
{
    const size_t n = rings.size();
    std::vector<std::vector<std::pair<corner, corner>>> touching(n);
    for (const auto& [a, b] : shortestBridges(rings)) {
        touching[a.ring].emplace_back(a, b);
        touching[b.ring].emplace_back(b, a);
    }
    std::vector<std::vector<bridge>> out(n);
    std::vector<uint32_t> entry(n, 0), queue{0};
    std::vector<bool> reached(n, false);
    reached[0] = true;
    for (size_t q = 0; q < queue.size(); ++q)
        for (const auto& [from, to] : touching[queue[q]])
            if (!reached[to.ring]) {
                reached[to.ring] = true;
                entry[to.ring] = to.index;
                out[from.ring].push_back({from.index, to.ring, to.index});
                queue.push_back(to.ring);
            }
    for (uint32_t k = 0; k < n; ++k) {
        const size_t corners = rings[k].nrOfPoints();
        std::stable_sort(out[k].begin(), out[k].end(), [&](const bridge& x, const bridge& y) {
            return (x.at + corners - entry[k]) % corners < (y.at + corners - entry[k]) % corners;
        });
    }
    return out;
}

// Each ring once around from the corner it is entered at; at a corner with bridges, over each
// bridge, around the child, and back. Kept on a stack of its own: a long chain of specks must
// not run out of the thread's stack.
polyline2d walk(const qxGeo::polyline2dList& rings, const std::vector<std::vector<bridge>>& tree)
{
    struct visit {
        uint32_t ring, start, step = 0;
        size_t next = 0;  // the ring's next bridge
        bool cornerDone = false;
    };
    polyline2d out;
    std::vector<visit> stack{{0, 0}};
    while (!stack.empty()) {
        visit& v = stack.back();
        const polyline2d& ring = rings[v.ring];
        if (v.step == ring.nrOfPoints()) {
            const point2d entry = ring.pointAt(v.start);
            stack.pop_back();
            if (stack.empty()) break;
            out.addPoint(entry);
            out.addPoint(rings[stack.back().ring].pointAt(tree[stack.back().ring][stack.back().next - 1].at));
            continue;
        }
        const uint32_t corner = static_cast<uint32_t>((v.start + v.step) % ring.nrOfPoints());
        if (!v.cornerDone) { out.addPoint(ring.pointAt(corner)); v.cornerDone = true; }
        const std::vector<bridge>& leaving = tree[v.ring];
        if (v.next < leaving.size() && leaving[v.next].at == corner) {
            const bridge& b = leaving[v.next++];
            stack.push_back({b.child, b.to});
            continue;
        }
        ++v.step;
        v.cornerDone = false;
    }
    return out;
}
} // namespace

polyline2d joinedRings(const qxGeo::polyline2dList& rings)
{
    if (rings.size() <= 1) return rings.empty() ? polyline2d() : rings.front();
    return walk(rings, shortestTree(rings));
}

} // namespace qxdental
