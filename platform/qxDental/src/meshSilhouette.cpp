// A mesh seen from above: the outer boundary of the union of its projected triangles, one
// contour for all its shells.
//
// Each triangle, turned counter-clockwise, winds once around the points it covers, so the sum
// of all triangle boundaries winds around every point as often as triangles cover it. Where two
// triangles share an edge in opposite directions (anywhere inside a patch seen from one side)
// the two halves cancel, and what is left are the folds, the borders and the overlaps: a few
// hundred edges instead of every triangle. Their union under the non-zero rule is the same
// region, at a small part of the cost, for any mesh (open, unwelded, inconsistently oriented).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <numeric>
#include "joinedRings.h"
#include "qxDental/millOutlineCalculator.h"

namespace qxdental {

namespace {
using qxGeo::point2d;

// One label per distinct projected point: the corners of an unwelded mesh, and the upper and
// lower corners of a wall, meet under one label so that their edges can cancel. A point that is
// no finite number keeps a label of its own (the union refuses it, as it refuses a triangle).
std::vector<uint32_t> pointLabels(const std::vector<point2d>& pts, std::vector<point2d>& labelled)
{
    std::vector<uint32_t> order, odd;
    order.reserve(pts.size());
    for (uint32_t k = 0; k < pts.size(); ++k)
        (std::isfinite(pts[k].x()) && std::isfinite(pts[k].y()) ? order : odd).push_back(k);
    auto less = [&](uint32_t a, uint32_t b) {
        return pts[a].x() != pts[b].x() ? pts[a].x() < pts[b].x() : pts[a].y() < pts[b].y();
    };
    std::sort(order.begin(), order.end(), less);
    std::vector<uint32_t> label(pts.size());
    labelled.clear();
    for (size_t k = 0; k < order.size(); ++k) {
        if (k == 0 || less(order[k - 1], order[k])) labelled.push_back(pts[order[k]]);
        label[order[k]] = static_cast<uint32_t>(labelled.size() - 1);
    }
    for (uint32_t k : odd) {
        label[k] = static_cast<uint32_t>(labelled.size());
        labelled.push_back(pts[k]);
    }
    return label;
}

// Twice the signed area, summed as the polyline's shoelace sums it.
double doubleArea(const point2d& a, const point2d& b, const point2d& c)
{
    return (a.x() * b.y() - b.x() * a.y()) + (b.x() * c.y() - c.x() * b.y()) + (c.x() * a.y() - a.x() * c.y());
}

// An edge between labels lo < hi, counted +1 when it runs from lo to hi.
struct countedEdge {
    uint32_t lo, hi;
    int count;
};

void addEdge(std::vector<countedEdge>& edges, uint32_t from, uint32_t to)
{
    if (from == to) return;  // a side shrunk to a point winds around nothing
    if (from < to) edges.push_back({from, to, 1});
    else edges.push_back({to, from, -1});
}

// The items grouped by key(item) < keys, in their order within a group (a counting sort:
// each label has only a few edges); answers where each group starts, and the end.
template <class T, class Key>
std::vector<uint32_t> grouped(std::vector<T>& items, size_t keys, Key key)
{
    std::vector<uint32_t> first(keys + 1, 0);
    for (const T& e : items) ++first[key(e) + 1];
    std::partial_sum(first.begin(), first.end(), first.begin());
    std::vector<T> out(items.size());
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    for (const T& e : items) out[next[key(e)]++] = e;
    items.swap(out);
    return first;
}

// The sum of the boundaries of the triangles that have area, each counter-clockwise, with
// opposite edges cancelled: directed edges as (from, to), repeated as often as they count.
std::vector<std::pair<uint32_t, uint32_t>> boundaryEdges(const qxGeo::mesh3d& mesh, const std::vector<uint32_t>& label,
                                                         const std::vector<point2d>& labelled)
{
    std::vector<countedEdge> edges;
    edges.reserve(3 * mesh.nrOfPatches());
    for (const qxGeo::indexedTrianglePatch3d& t : mesh.patches()) {
        const uint32_t a = label[t[0]];
        uint32_t b = label[t[1]], c = label[t[2]];
        const double area = doubleArea(labelled[a], labelled[b], labelled[c]);
        if (area == 0) continue;  // a wall seen edge-on covers nothing
        if (area < 0) std::swap(b, c);
        addEdge(edges, a, b);
        addEdge(edges, b, c);
        addEdge(edges, c, a);
    }
    const std::vector<uint32_t> first = grouped(edges, labelled.size(), [](const countedEdge& e) { return e.lo; });
    for (size_t k = 0; k < labelled.size(); ++k)
        std::sort(edges.begin() + first[k], edges.begin() + first[k + 1],
                  [](const countedEdge& x, const countedEdge& y) { return x.hi < y.hi; });
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (size_t k = 0; k < edges.size();) {
        const countedEdge& e = edges[k];
        int sum = 0;
        for (; k < edges.size() && edges[k].lo == e.lo && edges[k].hi == e.hi; ++k) sum += edges[k].count;
        for (int n = 0; n < std::abs(sum); ++n) out.emplace_back(sum > 0 ? e.lo : e.hi, sum > 0 ? e.hi : e.lo);
    }
    return out;
}

// The edges chained into closed loops. Every label has as many edges in as out (a sum of
// closed boundaries stays closed when opposite edges cancel), so a walk from a label can only
// end where it began.
qxGeo::polyline2dList closedLoops(std::vector<std::pair<uint32_t, uint32_t>> edges, const std::vector<point2d>& labelled)
{
    const std::vector<uint32_t> first = grouped(edges, labelled.size(), [](const auto& e) { return e.first; });
    std::vector<uint32_t> next(first.begin(), first.end() - 1);
    qxGeo::polyline2dList loops;
    for (uint32_t start = 0; start < labelled.size(); ++start) {
        while (next[start] < first[start + 1]) {
            qxGeo::polyline2d loop;
            uint32_t at = start;
            do {
                loop.addPoint(labelled[at]);
                at = edges[next[at]++].second;
            } while (at != start);
            loops.push_back(std::move(loop));
        }
    }
    return loops;
}

// The union's outer boundaries (first in its list). A mesh of several shells (split bridges, a
// sprue, scan debris) has several, and each is in the way when milled. Holes are not kept, so a
// ring inside another's hole is covered already: the outer rings united once more leave the
// ones that stand alone. Without holes no ring lies inside another.
qxGeo::polyline2dList outerBoundaries(const qxGeo::polyline2dList& merged)
{
    if (merged.empty() || merged.front().signedArea() <= 0) return {};
    if (merged.size() == 1 || merged[1].signedArea() <= 0) return {merged.front()};
    qxGeo::polyline2dList outer, alone;
    for (const qxGeo::polyline2d& p : merged)
        if (p.signedArea() > 0) outer.push_back(p);
    if (outer.size() == merged.size()) return outer;
    qxGeo::polyline_union(outer, alone);
    while (!alone.empty() && alone.back().signedArea() <= 0) alone.pop_back();
    return alone;
}
} // namespace

qxGeo::polyline2d millOutlineCalculator::silhouette(const qxGeo::mesh3d& mesh, const qxGeo::matrix3d& m)
{
    return outlineOf(mesh, m).ring;
}

millOutlineCalculator::joinedOutline millOutlineCalculator::outlineOf(const qxGeo::mesh3d& mesh, const qxGeo::matrix3d& m)
{
    std::vector<point2d> pts;
    pts.reserve(mesh.nrOfPoints());
    for (const qxGeo::point3d& p : mesh.points()) {
        const qxGeo::point3d q = m * p;
        pts.emplace_back(q.x(), q.y());
    }
    std::vector<point2d> labelled;
    const std::vector<uint32_t> label = pointLabels(pts, labelled);
    qxGeo::polyline2dList merged;
    qxGeo::polyline_union(closedLoops(boundaryEdges(mesh, label, labelled), labelled), merged);
    const qxGeo::polyline2dList shells = outerBoundaries(merged);
    return {joinedRings(shells), shells.size()};
}

} // namespace qxdental
