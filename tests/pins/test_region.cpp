#include "region2d.h"
#include "shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

TEST(Region2D, SquarePairsByMode)
{
    const struct
    {
        const char* mode;
        double bx;  // x of the second unit square
        bool empty;
    } cases[] = {
        {"int", 3.0, true}, {"int", 0.5, false}, {"sum", 0.5, false}, {"min", 0.5, false},
        {"sym", 0.5, false}, {"sym", 0.0, true}, {"sum", 3.0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mode) + " at " + std::to_string(c.bx));
        EdgePolyHolder a(squareEdges(0, 0, 1)), b(squareEdges(c.bx, 0.25, 1));
        if (c.bx == 0.0) {
            clearEdgePoly(b.e);
            b.e = squareEdges(0, 0, 1);
        }
        CRegion2D region;
        region.setParams(regionGrid(c.mode, a.e, b.e));
        ASSERT_TRUE(region.build(a.e, b.e));
        EXPECT_EQ(region.isEmpty(), c.empty);
        EdgePolyHolder out;
        ASSERT_TRUE(region.contour(out.e));
        if (c.empty && std::string(c.mode) == "int") {
            EXPECT_EQ(out.e.edgeCount, 0u);
            EXPECT_EQ(out.e.points, nullptr);
        }
        // Contour pieces are at most a cell diagonal long.
        const double diagonal = 0.04 * std::sqrt(2.0) + 1e-12;
        for (uint32_t k = 0; k < out.e.edgeCount; ++k) {
            const T2DVECF& p = out.e.points[out.e.edges[2 * k]];
            const T2DVECF& q = out.e.points[out.e.edges[2 * k + 1]];
            EXPECT_LE(std::hypot(p.x - q.x, p.y - q.y), diagonal);
        }
        EXPECT_EQ(out.e.edgeCount == 0, c.empty);
    }
}

TEST(Region2D, IdenticalSymHasNoSignChange)
{
    EdgePolyHolder a(squareEdges(0, 0, 1)), b(squareEdges(0, 0, 1));
    CRegion2D region;
    region.setParams(regionGrid("sym", a.e, b.e));
    ASSERT_TRUE(region.build(a.e, b.e));
    ASSERT_TRUE(region.collectLeaves());
    for (uint32_t i = 0; i < region.leafCount; ++i)
        EXPECT_GE(region.leaves[i]->value, 0.0);
    EXPECT_TRUE(region.isEmpty());
}

TEST(Region2D, LabelsFollowTheInputs)
{
    EdgePolyHolder a(squareEdges(0, 0, 1)), b(squareEdges(0.5, 0.25, 1));
    const int32_t one = 1, two = 2;
    setEdgeLabels(a.e, &one);
    setEdgeLabels(b.e, &two);
    CRegion2D region;
    region.setParams(regionGrid("int", a.e, b.e));
    ASSERT_TRUE(region.build(a.e, b.e));
    EdgePolyHolder out;
    ASSERT_TRUE(region.contour(out.e));
    ASSERT_GT(out.e.edgeCount, 0u);
    int seen[4] = {0, 0, 0, 0};
    for (uint32_t k = 0; k < out.e.edgeCount; ++k) {
        const T2DVECF& p = out.e.points[out.e.edges[2 * k]];
        const int32_t label = out.e.edgeLabels[k];
        ASSERT_TRUE(label == -1 || label == 1 || label == 2) << label;
        ++seen[label + 1];
        // The overlap is [0.5, 1] x [0.25, 1]: its right side is a's, its left b's.
        if (std::fabs(p.x - 1.0) < 0.05 && p.y > 0.4 && p.y < 0.85) {
            EXPECT_EQ(label, 1);
        }
        if (std::fabs(p.x - 0.5) < 0.05 && p.y > 0.4 && p.y < 0.85) {
            EXPECT_EQ(label, 2);
        }
    }
    EXPECT_GT(seen[0], 0);  // at the crossings the corners disagree
    EXPECT_GT(seen[2], 0);
    EXPECT_GT(seen[3], 0);
}

TEST(Region2D, FailuresAndDiagnostics)
{
    EdgePolyHolder a(squareEdges(0, 0, 1));
    T2DVECF pts[] = {{0, 0}, {1, 0}};
    uint32_t edges[] = {0, 1};
    const struct
    {
        T2DEPOLY b;
        const char* line;
    } cases[] = {
        {{pts, 2, edges, 0, nullptr}, "!m\n"},
        {{nullptr, 2, edges, 1, nullptr}, "!P\n"},
        {{pts, 2, nullptr, 1, nullptr}, "!E\n"},
        {{pts, 0, edges, 1, nullptr}, "!n\n"},
    };
    for (const auto& c : cases) {
        CRegion2D region;
        region.setParams(regionGrid("int", a.e, a.e));
        testing::internal::CaptureStderr();
        EXPECT_FALSE(region.build(a.e, c.b));
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_GT(region.leafCount, 0u);  // a's nodes stay until the next build
    }

    // A NaN point, and a grid of depth 0, are refused without a word.
    T2DVECF nanPts[] = {{0, 0}, {NAN, 1}, {1, 1}};
    EdgePolyHolder withNan(closedEdges({nanPts[0], nanPts[1], nanPts[2]}));
    CRegion2D region;
    region.setParams(regionGrid("int", a.e, a.e));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(region.build(a.e, withNan.e));
    TRegionParams flat = regionGrid("int", a.e, a.e, 0.0);
    EXPECT_EQ(flat.depth, 0);
    region.setParams(flat);
    EXPECT_FALSE(region.build(a.e, a.e));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(region.root, nullptr);

    // A zigzag of 45 teeth across 1000 mm: 90 edges of 25,000 cells each, past what a pair of
    // outlines may stamp; refused before any of its nodes are made, a's nodes kept.
    std::vector<T2DVECF> zigzag;
    for (int i = 0; i < 45; ++i)
        zigzag.insert(zigzag.end(), {{i * 1000.0 / 45, 0.0}, {(i + 0.5) * 1000.0 / 45, 1000.0}});
    zigzag.push_back({1000.0, 0.0});
    EdgePolyHolder zig(closedEdges(zigzag));
    region.setParams(regionGrid("int", a.e, zig.e));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(region.build(a.e, zig.e));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_GT(region.leafCount, 0u);
    EXPECT_LT(region.leafCount, 1000u);
}

TEST(Region2D, UnknownModeIsNeverEmpty)
{
    EdgePolyHolder a(squareEdges(0, 0, 1)), b(squareEdges(3, 0, 1));
    CRegion2D region;
    region.setParams(regionGrid("xor", a.e, b.e));
    ASSERT_TRUE(region.build(a.e, b.e));
    EXPECT_EQ(region.classify({0.5, 0.5}), -3.0);
    EXPECT_FALSE(region.isEmpty());
}

TEST(Region2D, CellContourCases)
{
    // One cell at (0, 0); corner values and distances set by hand.
    TRegionParams r;
    initRegionParams(r);
    r.cellSize = 1.0;
    r.depth = 2;
    r.cellsPerSide = 4;
    r.box[0] = r.box[1] = 0.0;
    const struct
    {
        double value[4], dist[4];
        bool ok;
        uint32_t count;
        T2DVECF first[2];
    } cases[] = {
        // c0 inside, the rest outside: crossings on c0-c1 and c3-c0.
        {{-1, 1, 1, 1}, {0.25, 0.75, 1, 0.75}, true, 1, {{0.25, 0}, {0, 0.25}}},
        // Both ends of the crossing edges at distance 0: the edge midpoints.
        {{-1, 1, 1, 1}, {0, 0, 1, 0}, true, 1, {{0.5, 0}, {0, 0.5}}},
        // One zero corner and one crossing.
        {{0, 1, 1, -1}, {0, 1, 0.5, 0.5}, true, 1, {{0.5, 1}, {0, 0}}},
        // Two neighbouring zero corners, the others of one sign.
        {{0, 0, 1, 1}, {0, 0, 1, 1}, true, 1, {{0, 0}, {1, 0}}},
        // Opposite zero corners: written, but not counted.
        {{0, 1, 0, 1}, {0, 1, 0, 1}, true, 0, {{0, 0}, {1, 1}}},
        {{1, 1, 1, 1}, {1, 1, 1, 1}, false, 0, {}},
        {{0, 0, 0, 0}, {0, 0, 0, 0}, false, 0, {}},
        {{0, -1, 0, 1}, {0, 1, 0, 1}, false, 0, {}},
    };
    for (const auto& c : cases) {
        CRegion2D region;
        region.setParams(r);
        const int32_t corner[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            ASSERT_TRUE(region.setNode(corner[k][0], corner[k][1], c.dist[k], k, k == 3 ? 9 : 4));
            region.findNode(corner[k][0], corner[k][1])->value = c.value[k];
        }
        T2DSEG seg[2];
        uint32_t count = 7;
        int32_t label = 0;
        EXPECT_EQ(region.cellContour(0, 0, seg, count, label), c.ok);
        EXPECT_EQ(label, -1);  // corner 3 carries another label
        if (!c.ok)
            continue;
        EXPECT_EQ(count, c.count);
        EXPECT_DOUBLE_EQ(seg[0].a.x, c.first[0].x);
        EXPECT_DOUBLE_EQ(seg[0].a.y, c.first[0].y);
        EXPECT_DOUBLE_EQ(seg[0].b.x, c.first[1].x);
        EXPECT_DOUBLE_EQ(seg[0].b.y, c.first[1].y);
    }
    CRegion2D region;
    region.setParams(r);
    T2DSEG seg[2];
    uint32_t count = 0;
    int32_t label = 0;
    EXPECT_FALSE(region.cellContour(0, 0, seg, count, label));  // missing corners
}
