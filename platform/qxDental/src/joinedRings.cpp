// Rings joined by bridges of no width, along a shortest tree (Prim's, over nearest corners).
#include "joinedRings.h"
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

namespace qxdental {

namespace {
using qxGeo::point2d;
using qxGeo::polyline2d;

double squared(const point2d& a, const point2d& b)
{
    const double dx = a.x() - b.x(), dy = a.y() - b.y();
    return dx * dx + dy * dy;
}

// No two corners of the rings' boxes are nearer: checking a pair's corners can wait.
double boxGap(const qxGeo::boundBox2d& a, const qxGeo::boundBox2d& b)
{
    const double dx = std::max({0.0, a.minPoint().x() - b.maxPoint().x(), b.minPoint().x() - a.maxPoint().x()});
    const double dy = std::max({0.0, a.minPoint().y() - b.maxPoint().y(), b.minPoint().y() - a.maxPoint().y()});
    return dx * dx + dy * dy;
}

// A bridge from corner `at` of one ring to corner `to` of ring `child`.
struct bridge {
    double length = std::numeric_limits<double>::infinity();
    uint32_t at = 0, child = 0, to = 0;
};

bridge nearestCorners(const polyline2d& a, const polyline2d& b, uint32_t child)
{
    bridge best;
    best.child = child;
    for (uint32_t i = 0; i < a.nrOfPoints(); ++i)
        for (uint32_t j = 0; j < b.nrOfPoints(); ++j) {
            const double d = squared(a.pointAt(i), b.pointAt(j));
            if (d < best.length) best = {d, i, child, j};
        }
    return best;
}

// For each ring the bridges that leave it, in the order of its corners; the tree grows from
// ring 0, each time by the shortest bridge to a ring outside it.
std::vector<std::vector<bridge>> shortestTree(const qxGeo::polyline2dList& rings)
{
    const size_t n = rings.size();
    std::vector<qxGeo::boundBox2d> boxes;
    for (const polyline2d& r : rings) boxes.push_back(r.boundingBox());
    std::vector<bridge> nearest(n);    // the best bridge to ring k from the tree so far
    std::vector<uint32_t> parent(n, 0);
    std::vector<bool> inTree(n, false);
    std::vector<std::vector<bridge>> out(n);
    uint32_t added = 0;
    for (size_t round = 0; round < n; ++round) {
        inTree[added] = true;
        if (round > 0) out[parent[added]].push_back(nearest[added]);
        for (uint32_t k = 0; k < n; ++k) {
            if (inTree[k] || boxGap(boxes[added], boxes[k]) >= nearest[k].length) continue;
            const bridge b = nearestCorners(rings[added], rings[k], k);
            if (b.length < nearest[k].length) { nearest[k] = b; parent[k] = added; }
        }
        uint32_t next = 0;
        for (uint32_t k = 0; k < n; ++k)
            if (!inTree[k] && (inTree[next] || nearest[k].length < nearest[next].length)) next = k;
        added = next;
    }
    // In the order the walk meets the corners, from the one the ring is entered at.
    for (uint32_t k = 0; k < n; ++k) {
        const size_t corners = rings[k].nrOfPoints(), entry = k == 0 ? 0 : nearest[k].to;
        std::stable_sort(out[k].begin(), out[k].end(), [&](const bridge& x, const bridge& y) {
            return (x.at + corners - entry) % corners < (y.at + corners - entry) % corners;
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
