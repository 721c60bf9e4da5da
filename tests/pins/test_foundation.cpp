/*
 * Checks the numeric and geometric helpers under the pin search: vector functions, two simplex
 * minimisers, edge polygon conversion and merging, adjacency lists, the search objectives and the
 * fitting of the region grid. Exact comparison is used where a result or an order is meant to stay
 * bit for bit, a tolerance where rounding may enter. Tables and lists handed out by the helpers
 * are released by each test itself, with the call or the delete[] that matches their allocation.
 */
#include "edgePoly.h"
#include "geokernel/gkBox2d.h"
#include "pinSimplex.h"
#include "pinVector.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

TEST(PinVector, AnglesAndSolves)
{
    // The angle runs counter-clockwise from a to b. Swapping the vectors turns 90 into 270, and
    // equal directions give 360, not 0.
    const struct
    {
        T2DVECF a, b;
        double want;
    } angles[] = {{{1, 0}, {0, 1}, 90}, {{0, 1}, {1, 0}, 270}, {{1, 0}, {1, 0}, 360}, {{1, 0}, {-1, 0}, 180},
                  {{0, -1}, {1, 0}, 90}};
    for (const auto& c : angles)
        EXPECT_DOUBLE_EQ(ccwAngleDeg(c.a, c.b), c.want) << c.a.x << "," << c.a.y;

    T2DVECF n{7, 7};
    // Normalising a zero vector yields zero instead of dividing by its length.
    normalize2d(n, T2DVECF{0, 0});
    EXPECT_EQ(n.x, 0.0);
    EXPECT_EQ(sideOfRay({3, 3}, {1, 1}, {2, 2}), 0.0);
    // The point (0, 1) is left of the ray from the origin along x, and left is positive.
    EXPECT_GT(sideOfRay({0, 1}, {0, 0}, {1, 0}), 0.0);

    // The determinant 1 * 4 - 2 * 2 is 0, so the solve is refused and x keeps its -7.
    const double parallel[4] = {1, 2, 2, 4}, r[2] = {1, 1};
    double x[2] = {-7, -7};
    EXPECT_FALSE(solve2x2(parallel, r, x));
    EXPECT_EQ(x[0], -7.0);
    // The determinant is 2 * 3 - 1 * 1 = 5, so x is (3 * 3 - 1 * 5) / 5 = 0.8 and y is (2 * 5 - 1
    // * 3) / 5 = 1.4.
    const double m[4] = {2, 1, 1, 3}, rhs[2] = {3, 5};
    ASSERT_TRUE(solve2x2(m, rhs, x));
    EXPECT_DOUBLE_EQ(x[0], 0.8);
    EXPECT_DOUBLE_EQ(x[1], 1.4);
    EXPECT_EQ(maxOf(NAN, 1.0), 1.0);  // a NaN never wins a >=
    EXPECT_EQ(minOf(2.0, 2.0), 2.0);
}

namespace {

double shifted(const TDoubleVec& p, void*) { return (p[0] - 3) * (p[0] - 3); }
double constant(const TDoubleVec&, void*) { return 4.0; }
// Lowest at (1, -2) with value 0. ctx must point to an int, which counts the calls.
double bowl2(double x, double y, void* ctx)
{
    ++*static_cast<int*>(ctx);
    return (x - 1) * (x - 1) + (y + 2) * (y + 2);
}

}  // namespace

TEST(PinSimplex, RunSimplexCases)
{
    TSimplexJob job;
    job.step = 1.0;
    TDoubleVec result;
    runSimplex(result, {0.0}, shifted, nullptr, job);
    ASSERT_EQ(result.size(), 1u);
    // Reflections and contractions of a step of 1 land on 3 exactly; the run goes on until
    // both vertices lie there (relative spread below 0.1 needs two values near 0).
    EXPECT_EQ(result[0], 3.0);
    EXPECT_EQ(job.bestValue, 0.0);
    // The exact count pins the sequence of steps: a changed rule for reflecting or contracting
    // would show here even if the minimum stayed the same.
    EXPECT_EQ(job.evaluations, 42);
    EXPECT_EQ(job.result, result);

    // A constant objective stops at once; the last vertex is lo.
    TSimplexJob flat;
    flat.step = 0.5;
    runSimplex(result, {1.0, 2.0}, constant, nullptr, flat);
    // bestValue is 4 although no evaluation is reported, so the values taken at the starting
    // vertices are not counted. The last vertex is the start with the step added to its second
    // coordinate, 2.0 + 0.5.
    EXPECT_EQ(flat.evaluations, 0);
    EXPECT_EQ(result, (TDoubleVec{1.0, 2.5}));
    EXPECT_EQ(flat.bestValue, 4.0);
}

TEST(PinSimplex, Simplex2d)
{
    int calls = 0;
    TSimplex2dParams p;
    // All three corners are (2, 2), so their values are equal and the search ends before its first
    // iteration, after one call per corner.
    double equal[6] = {2, 2, 2, 2, 2, 2};
    T2DVECF best;
    simplex2d(best, equal, bowl2, &calls, p);
    EXPECT_EQ(p.iterations, 0);
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(best.x, 2.0);

    // Corners as x, y pairs: (5, 5), (6, 5) and (5, 6). The array is also output: the best corner
    // ends up in the first pair.
    double v[6] = {5, 5, 6, 5, 5, 6};
    simplex2d(best, v, bowl2, &calls, p);
    EXPECT_NEAR(best.x, 1.0, 1e-5);
    EXPECT_NEAR(best.y, -2.0, 1e-5);
    EXPECT_EQ(v[0], best.x);
    EXPECT_EQ(p.bestValue, (best.x - 1) * (best.x - 1) + (best.y + 2) * (best.y + 2));
}

TEST(EdgePoly, ConversionAreasAndBoxes)
{
    T2DVECF one[] = {{3, 4}};
    T2DEPOLY e;
    ASSERT_TRUE(polyToEdgePoly(T2DPOLY{one, 1}, e));
    // A single point becomes one edge from the point to itself.
    ASSERT_EQ(e.edgeCount, 1u);
    EXPECT_EQ(e.edges[0], 0u);
    EXPECT_EQ(e.edges[1], 0u);
    clearEdgePoly(e);
    EXPECT_EQ(e.points, nullptr);

    T2DVECF sq[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    T2DPOLY p{sq, 4};
    EXPECT_EQ(polyArea(p), 1.0);
    EXPECT_EQ(polyOrientation(p), 1);
    ASSERT_TRUE(polyToEdgePoly(p, e));
    EXPECT_EQ(edgePolyArea(e), 1.0);
    // Reverses sq in place. The edge polygon made from it holds its own points, so it still needs
    // reverseEdges before its orientation turns negative.
    reversePoly(p);
    EXPECT_EQ(polyArea(p), -1.0);
    EXPECT_EQ(polyOrientation(p), -1);
    ASSERT_TRUE(reverseEdges(e));
    EXPECT_EQ(edgePolyOrientation(e), -1);
    T2DVECF line[] = {{0, 0}, {1, 1}, {2, 2}};
    EXPECT_EQ(polyArea(T2DPOLY{line, 3}), 0.0);

    // Labels: allocated once, then overwritten in place.
    const int32_t seven = 7, nine = 9;
    ASSERT_TRUE(setEdgeLabels(e, &seven));
    int32_t* labels = e.edgeLabels;
    ASSERT_TRUE(setEdgeLabels(e, &nine));
    EXPECT_EQ(e.edgeLabels, labels);
    EXPECT_EQ(e.edgeLabels[3], 9);
    clearEdgePoly(e);

    double empty[4];
    // The box of no points is inside out, with the smallest values at DBL_MAX and the largest at
    // -DBL_MAX. A union with it therefore returns the other box unchanged.
    polyBox(empty, T2DPOLY{nullptr, 0});
    EXPECT_EQ(empty[0], DBL_MAX);
    EXPECT_EQ(empty[2], -DBL_MAX);
    double box[4], u[4];
    polyBox(box, T2DPOLY{sq, 4});
    box2dUnion(u, empty, box);
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(u[k], box[k]);
    const double d = 0.5;
    box2dInflate(u, &d);
    EXPECT_EQ(u[0], -0.5);
    EXPECT_EQ(u[3], 1.5);
    T2DVECF c;
    EXPECT_EQ(polyCentroid(c, T2DPOLY{sq, 4}).x, 0.5);
}

TEST(EdgePoly, EdgeAdjacencyOrder)
{
    const uint32_t pairs[] = {0, 1, 1, 2, 2, 3, 3, 0};
    uint32_t** lists = nullptr;
    uint32_t* counts = nullptr;
    ASSERT_EQ(edgeAdjacency(pairs, 4, 4, &lists, &counts), 0);
    ASSERT_EQ(counts[0], 2u);
    // Neighbours follow the edge's own ends: edge 0 runs from 0 to 1, so edge 3, which meets it at
    // vertex 0, precedes edge 1, which meets it at vertex 1.
    EXPECT_EQ(lists[0][0], 3u);
    EXPECT_EQ(lists[0][1], 1u);
    freeIncidenceLists(lists, counts);
    // A pair naming a vertex beyond the count is refused.
    const uint32_t bad[] = {0, 9};
    EXPECT_EQ(vertexEdgeIncidence(bad, 4, 1, &lists, &counts), -1);
    EXPECT_EQ(edgeAdjacency(nullptr, 4, 1, &lists, &counts), -1);

    // Three rows of four 8-byte elements. Rows are 32 bytes long and lie one after another, so the
    // third starts 64 bytes after the first.
    void** m = allocRowMatrix(3, 4, 8);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(static_cast<char*>(m[2]) - static_cast<char*>(m[0]), 64);
    freeRowMatrix(m);
    freeRowMatrix(nullptr);
}

#include "searchObjectives.h"
#include "geokernel/gkArcLength.h"

namespace {

std::string enumerated(uint32_t n, uint32_t k, TCombinationList& out)
{
    // The enumerator prints each combination as well as storing it, so standard output is captured
    // around the call.
    testing::internal::CaptureStdout();
    enumerateCombinations(n, k, out);
    return testing::internal::GetCapturedStdout();
}

}  // namespace

TEST(SearchObjectives, Enumerator)
{
    // Elements count from 1. Choosing 0 gives one empty combination, printed as a bare newline,
    // while choosing more than n gives none.
    const struct
    {
        uint32_t n, k;
        const char* printed;
        size_t count;
    } cases[] = {
        {4, 2, "1 2 \n1 3 \n1 4 \n2 3 \n2 4 \n3 4 \n", 6},
        {3, 3, "1 2 3 \n", 1},
        {2, 3, "", 0},
        {3, 0, "\n", 1},
        {0, 0, "\n", 1},
    };
    for (const auto& c : cases) {
        TCombinationList out;
        EXPECT_EQ(enumerated(c.n, c.k, out), c.printed) << c.n << " " << c.k;
        EXPECT_EQ(out.size(), c.count) << c.n << " " << c.k;
    }
    TCombinationList out;
    enumerated(4, 2, out);
    EXPECT_EQ(out[2], (std::vector<uint32_t>{1, 4}));
}

TEST(SearchObjectives, PolylinePairBounds)
{
    T2DVECF a[] = {{0, 0}, {4, 0}}, b[] = {{0, 3}, {4, 3}};
    double *ta = nullptr, *tb = nullptr;
    polylineArcLengths(T2DPOLY{a, 2}, ta);
    polylineArcLengths(T2DPOLY{b, 2}, tb);
    // Both arc lengths are limited to 1 to 3. The segments are 3 apart, so lengths 1 and 2 give
    // points 1 apart in x and a distance of sqrt(1 + 9).
    TPolylinePairContext ctx{1, 3, 1, 3, T2DPOLY{a, 2}, T2DPOLY{b, 2}, ta, tb};
    EXPECT_EQ(polylinePairDistance(1, 1, &ctx), 3.0);
    EXPECT_EQ(polylinePairDistance(1, 2, &ctx), std::sqrt(10.0));
    // The limits themselves are allowed, but the next double below is not. DBL_MAX marks such a
    // point as inadmissible, so a minimiser turns away from it.
    EXPECT_EQ(polylinePairDistance(std::nextafter(1.0, 0.0), 1, &ctx), DBL_MAX);
    EXPECT_EQ(polylinePairDistance(1, 3.5, &ctx), DBL_MAX);
    EXPECT_EQ(polylinePairDistance(1, 1, nullptr), DBL_MAX);
    delete[] ta;
    delete[] tb;
}

TEST(SearchObjectives, PinGapOnASquare)
{
    // Four pins a quarter of the perimeter apart on a square, pin angle 90:
    // every neighbour angle is 90, so the objective is 0; a variable on its
    // slot's end is admissible, beyond it is not.
    T2DVECF sq[] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    TPinSearchContext ctx;
    ctx.contour = T2DPOLY{sq, 4};
    double* table = nullptr;
    // The perimeter is 8. Arc lengths 1, 3, 5 and 7 are the middles of the four sides, a quarter
    // turn apart as seen from the centre.
    ctx.perimeter = closedPolylineArcLengths(ctx.contour, table);
    ctx.contourLengths = table;
    ctx.pinAngle = 90;
    TPinArc arc;
    arc.slots = {{0, 1}, {2, 3}, {4, 5}, {6, 7}};
    arc.positions.resize(4);
    arc.points.resize(4);
    // The context holds a copy of arc, so later results have to be read from ctx.arcs.
    ctx.arcs = {arc};
    ctx.slots = arc.slots;
    // With a single arc, its neighbour on either side is the arc itself.
    ctx.prevArc = {0};
    ctx.nextArc = {0};
    // The first pin's previous point is the arc's own last point as the
    // previous evaluation left it: one call fills the points.
    pinGapObjective({1, 3, 5, 7}, &ctx);
    EXPECT_NEAR(pinGapObjective({1, 3, 5, 7}, &ctx), 0.0, 1e-9);
    EXPECT_EQ(ctx.arcs[0].positions[2], 5.0);
    EXPECT_EQ(pinGapObjective({1, 3, 5, 7.5}, &ctx), DBL_MAX);
    EXPECT_GT(pinGapObjective({0.5, 3, 5, 7}, &ctx), 1.0);
    EXPECT_EQ(pinGapObjective({1}, nullptr), DBL_MAX);
    delete[] table;
}

#include "edgeMerge.h"
#include "regionParams.h"
#include "shapes.h"

TEST(EdgeMerge, Cases)
{
    // Two squares sharing a side: 6 vertices, 8 edges (the side twice).
    T2DEPOLY a = squareEdges(0, 0, 1), b = squareEdges(1, 0, 1);
    const int32_t one = 1, two = 2;
    setEdgeLabels(a, &one);
    setEdgeLabels(b, &two);
    ASSERT_TRUE(mergeEdgePolys(a, b));
    // Equal points are welded, 4 + 4 - 2 = 6, but equal edges are not, so the shared side remains
    // once from each square with its own label.
    EXPECT_EQ(a.pointCount, 6u);
    EXPECT_EQ(a.edgeCount, 8u);
    ASSERT_NE(a.edgeLabels, nullptr);
    EXPECT_EQ(a.edgeLabels[0], 1);
    EXPECT_EQ(a.edgeLabels[7], 2);
    // Vertices by first appearance: a's four, then b's two new ones.
    EXPECT_EQ(a.points[4].x, 2.0);
    EXPECT_EQ(a.points[4].y, 0.0);
    clearEdgePoly(a);
    // Merging copies from b and leaves it intact, so both polygons have to be cleared.
    clearEdgePoly(b);

    // A zero-length edge of b is dropped; labels only when both have them.
    a = squareEdges(0, 0, 1);
    setEdgeLabels(a, &one);
    // Both ends have the same coordinates and weld into one new point.
    T2DVECF pts[] = {{5, 5}, {5, 5}};
    uint32_t edge[] = {0, 1};
    const T2DEPOLY zero{pts, 2, edge, 1, nullptr};
    ASSERT_TRUE(mergeEdgePolys(a, zero));
    EXPECT_EQ(a.edgeCount, 4u);
    EXPECT_EQ(a.pointCount, 5u);  // its point was welded before the edge was dropped
    EXPECT_EQ(a.edgeLabels, nullptr);
    clearEdgePoly(a);

    // Points a last bit apart stay apart.
    a = squareEdges(0, 0, 1);
    b = squareEdges(std::nextafter(1.0, 2.0), 0, 1);
    ASSERT_TRUE(mergeEdgePolys(a, b));
    EXPECT_EQ(a.pointCount, 8u);
    clearEdgePoly(a);
    clearEdgePoly(b);
}

TEST(RegionParams, FitGrid)
{
    TPinParams pin;
    initPinParams(pin);
    TRegionParams r;
    regionParamsFromPinParams(r, pin);
    EXPECT_STREQ(r.modeName, "sum");
    EXPECT_EQ(r.cellSize, 0.04);
    // The longer side needs 1 / 0.04 = 25 cells, rounded up to the power of two 32 = 2^5. The grid
    // is then 32 * 0.04 = 1.28 wide and centred on the box, adding 0.14 on each side in x and 0.39
    // in y.
    r.box[0] = 0, r.box[1] = 0, r.box[2] = 1, r.box[3] = 0.5;
    ASSERT_TRUE(fitRegionGrid(r));
    EXPECT_EQ(r.depth, 5);
    EXPECT_EQ(r.cellsPerSide, 32);
    EXPECT_NEAR(r.box[0], -0.14, 1e-12);
    EXPECT_NEAR(r.box[2], 1.14, 1e-12);
    EXPECT_NEAR(r.box[1], -0.39, 1e-12);
    EXPECT_NEAR(r.box[3], 0.89, 1e-12);

    // An extent of 4 in cells of 0.5 takes 8 = 2^3 cells, while one smaller than a cell needs no
    // subdivision. A cell of 1e-9 would take 3e9 cells, more than 2^31, and is refused like
    // negative and NaN sizes.
    const struct
    {
        double cell, extent;
        bool ok;
        int32_t depth;
    } cases[] = {{0.5, 4, true, 3}, {0.5, 0.2, true, 0}, {0.0, 3, true, 0}, {-0.1, 3, false, 7},
                 {NAN, 3, false, 7}, {1e-9, 3, false, 7}};
    for (const auto& c : cases) {
        TRegionParams q;
        initRegionParams(q);
        q.cellSize = c.cell;
        q.box[2] = c.extent, q.box[3] = c.extent;
        TRegionParams before;
        copyRegionParams(before, q);
        EXPECT_EQ(fitRegionGrid(q), c.ok) << c.cell;
        EXPECT_EQ(q.depth, c.depth) << c.cell;
        // A refused fit must leave the box as it was.
        if (!c.ok) {
            EXPECT_EQ(q.box[2], before.box[2]);
        }
    }
}
