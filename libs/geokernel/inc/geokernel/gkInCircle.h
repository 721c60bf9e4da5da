// The inscribed-circle solver shared by the largest-circle libraries: a
// signed distance to a set of closed contours (negative inside), minimised
// over a 25 x 25 grid and then by the downhill simplex from the best node.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "geokernel/gkPolyIvlTree.h"
#include "geokernel/gkRecords.h"
#include "geokernel/gkSgmTree.h"
#include "geokernel/gkSimplex.h"

// Edges of closed polygons: polygon p owns the points polyFirst[p] ..
// polyFirst[p] + polyCount[p] - 1; the edge from its point j goes to j + 1,
// and from its last point back to its first. Skipped polygons have count 0.
struct TContourGraph
{
    std::vector<T2DVECF> points;
    std::vector<uint32_t> pairs;
    std::vector<uint32_t> edgePolygon;  // per edge: its polygon
    std::vector<uint32_t> edgeVertex;   // per edge: j, its first vertex in the polygon
    std::vector<uint32_t> polyFirst, polyCount;

    // Appends one polygon of count points (xy read by at(i)); a polygon
    // without points or with fewer than three is skipped; a last point equal
    // to the first (sameAsFirst) is dropped. May throw std::bad_alloc.
    template <class At, class Same>
    void addPolygon(bool hasPoints, uint32_t count, At&& at, Same&& sameAsFirst)
    {
        const uint32_t polygon = uint32_t(polyFirst.size());
        polyFirst.push_back(uint32_t(points.size()));
        polyCount.push_back(0);
        if (!hasPoints || count < 3)
            return;
        const uint32_t n = sameAsFirst(count - 1) ? count - 1 : count;
        const uint32_t first = uint32_t(points.size());
        for (uint32_t j = 0; j < n; ++j) {
            points.push_back(at(j));
            pairs.push_back(first + j);
            pairs.push_back(first + (j + 1) % n);
            edgePolygon.push_back(polygon);
            edgeVertex.push_back(j);
        }
        polyCount.back() = n;
    }
    // Empties the graph; the arrays keep their room for the next one.
    void clear()
    {
        for (auto* v : {&pairs, &edgePolygon, &edgeVertex, &polyFirst, &polyCount})
            v->clear();
        points.clear();
    }
    T2DPSLG view()
    {
        return T2DPSLG{points.data(), uint32_t(points.size()), pairs.data(), uint32_t(pairs.size() / 2)};
    }
};

// True when every x and y of the set's polygons (those with points) is finite.
template <class PolySet>
bool polygonSetFinite(const PolySet& set)
{
    for (uint32_t p = 0; p < set.count; ++p) {
        const auto& poly = set.items[p];
        for (uint32_t i = 0; poly.points && i < poly.count; ++i)
            if (!std::isfinite(poly.points[i].x) || !std::isfinite(poly.points[i].y))
                return false;
    }
    return true;
}

struct TBisection
{
    double lo, hi, tolerance;
    uint32_t maxIterations, iterations;
};

struct TGrid2d
{
    double xmin, ymin, xmax, ymax, dx, dy;
    uint32_t ny, nx;
};

struct TInCircleSolver
{
    T2DVECF query{};
    C2DSgmAABBTree segments;
    TBisection bisection{};
    double rLow = 0.001, rHigh = 0.0;
    C2DPolyIvlTree locator;
    // Answer the circle question from the query's nearest-segment distance
    // wherever it is far from the radius; the tree walk decides the rest.
    // Off, every step walks the tree (the same answers, slower).
    bool filtered = true;

    // Builds both trees over the graph, which must outlive the solver;
    // false when one cannot be built.
    bool setUp(const T2DPSLG& graph);
    // -distance inside, +distance outside, 0 on the contour (or nearer than
    // rLow, or farther than rHigh).
    double signedContourDistance(const T2DVECF& p);
    double circleTouchSign(double r);
    void bisectTouchRadius();
    // Grid, then simplex; returns the best point and its value.
    TSimplexResult solve();

private:
    C2DAABB box_;
    double scale_ = 0.0;  // largest coordinate magnitude of the graph
    T2DVECF nearestFor_{NAN, NAN};
    double nearest_ = 0.0;  // nearestSegmentDistance(nearestFor_)
    // Leaf position of nearest_'s segment: the next query's start bound, as
    // grid neighbours and simplex steps lie close together.
    uint32_t nearestAt_ = 0xFFFFFFFFu;
};

// The whole search: circle = {cx, cy, r}. False when a tree cannot be built.
bool largestInscribedCircle(const T2DPSLG& graph, double circle[3]);
