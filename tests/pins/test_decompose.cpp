/*
 * Checks how edge polygons are split into connected components, turned head to tail, traced into
 * point chains and cut down to chosen edges, and how equal integers are grouped. An edge polygon
 * holds points, a flat array of index pairs and optionally one label per edge. Many inputs wrap
 * arrays on the stack and are not cleared, while results are released by the matching free call or
 * by a holder. The expected values fix the order of the results as well as their content.
 */
#include "edgeDecompose.h"
#include "shapes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace {

std::vector<uint32_t> pairsOf(const T2DEPOLY& e) { return {e.edges, e.edges + 2 * e.edgeCount}; }

}  // namespace

TEST(EdgeDecompose, ComponentsOfTwoTriangles)
{
    // Edges interleaved: the first triangle holds edges 0, 2, 4.
    T2DVECF pts[] = {{0, 0}, {10, 0}, {1, 0}, {11, 0}, {0, 1}, {10, 1}};
    // Pairs 0-2, 2-4, 4-0 form the triangle near x = 0 and 1-3, 3-5, 5-1 the one near x = 10. The
    // last pair is the loop, whose label 9 must not appear in the result.
    uint32_t edges[] = {0, 2, 1, 3, 2, 4, 3, 5, 4, 0, 5, 1, 4, 4};
    int32_t labels[] = {7, 8, 7, 8, 7, 8, 9};
    const T2DEPOLY in{pts, 6, edges, 7, labels};
    T2DEPOLY* parts = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(edgePolyComponents(in, &parts, &count));
    // The loop edge (4, 4) joins the first component and is then dropped.
    ASSERT_EQ(count, 2u);
    for (uint32_t c = 0; c < count; ++c) {
        EXPECT_EQ(parts[c].edgeCount, 3u);
        EXPECT_EQ(parts[c].pointCount, 3u);
        ASSERT_NE(parts[c].edgeLabels, nullptr);
        for (uint32_t k = 0; k < 3; ++k)
            EXPECT_EQ(parts[c].edgeLabels[k], c == 0 ? 7 : 8);
    }
    // Components come in the order of their first edge, so the triangle holding edge 0 is first.
    EXPECT_LT(parts[0].points[0].x, 5.0);
    EXPECT_GT(parts[1].points[0].x, 5.0);
    freeEdgePolyArray(&parts, &count);
}

TEST(EdgeDecompose, OrientAndChains)
{
    T2DVECF pts[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    // The second and fourth edges are stored backwards, as 2-1 and 0-3. Orienting swaps the ends
    // of just these two and leaves the edge order alone.
    uint32_t square[] = {0, 1, 2, 1, 2, 3, 0, 3};
    T2DEPOLY sq{pts, 4, square, 4, nullptr};
    ASSERT_TRUE(orientEdgeChains(sq));
    EXPECT_EQ(pairsOf(sq), (std::vector<uint32_t>{0, 1, 1, 2, 2, 3, 3, 0}));

    T2DPOLY* chains = nullptr;
    uint32_t count = 0;
    ASSERT_TRUE(edgePolyChains(sq, &chains, &count));
    ASSERT_EQ(count, 1u);
    // A closed chain lists each point once; the start is not repeated at the end.
    ASSERT_EQ(chains[0].count, 4u);
    EXPECT_EQ(chains[0].points[0].x, 0.0);
    EXPECT_EQ(chains[0].points[2].y, 1.0);
    freePolyArray(&chains, &count);

    // Open chain 0 -> 1 -> 2 and an isolated point 3.
    uint32_t open[] = {1, 2, 0, 1};
    // The edges are stored last first, yet the chain must start at point 0, which no edge leads
    // into.
    const T2DEPOLY path{pts, 4, open, 2, nullptr};
    ASSERT_TRUE(edgePolyChains(path, &chains, &count));
    ASSERT_EQ(count, 2u);
    ASSERT_EQ(chains[0].count, 3u);
    EXPECT_EQ(chains[0].points[0].x, 0.0);
    EXPECT_EQ(chains[0].points[1].x, 1.0);
    EXPECT_EQ(chains[0].points[2].y, 1.0);
    EXPECT_EQ(chains[1].count, 1u);
    freePolyArray(&chains, &count);
}

TEST(EdgeDecompose, SubsetKeepsRepeats)
{
    EdgePolyHolder sq(squareEdges(0, 0, 1));
    const int32_t five = 5;
    setEdgeLabels(sq.e, &five);
    // Edge 2 is (2, 3) and edge 3 is (3, 0). Points are renumbered by first use, 2 to 0, 3 to 1
    // and 0 to 2, which gives the pairs 0-1, 0-1, 1-2.
    const uint32_t pick[] = {2, 2, 3};
    EdgePolyHolder out;
    ASSERT_TRUE(edgePolySubset(sq.e, out.e, pick, 3));
    EXPECT_EQ(out.e.edgeCount, 3u);
    EXPECT_EQ(out.e.pointCount, 3u);
    EXPECT_EQ(pairsOf(out.e), (std::vector<uint32_t>{0, 1, 0, 1, 1, 2}));
    EXPECT_EQ(out.e.edgeLabels[2], 5);
    EXPECT_EQ(out.e.points[0].x, 1.0);  // edge 2 runs from (1, 1)

    // The square has edges 0 to 3, so 4 is the first index out of range.
    const uint32_t beyond[] = {4};
    EdgePolyHolder none;
    EXPECT_FALSE(edgePolySubset(sq.e, none.e, beyond, 1));
    EXPECT_FALSE(edgePolySubset(sq.e, none.e, nullptr, 1));
    EXPECT_FALSE(edgePolySubset(sq.e, none.e, pick, 0));
    EXPECT_EQ(none.e.points, nullptr);
}

TEST(EdgeDecompose, InvalidInputsFail)
{
    T2DVECF pts[] = {{0, 0}, {1, 0}};
    uint32_t edges[] = {0, 1};
    const T2DEPOLY cases[] = {
        {pts, 2, edges, 0, nullptr},    // points but zero edges
        {nullptr, 2, edges, 1, nullptr},
        {pts, 2, nullptr, 1, nullptr},
        {pts, 0, edges, 1, nullptr},
        {pts, 1, edges, 1, nullptr},    // an index beyond the points
    };
    for (const T2DEPOLY& c : cases) {
        // A non-null pointer and a count of 9 go in, so the checks prove that a failing call
        // resets its outputs. The pointer must never be followed or freed.
        T2DEPOLY* parts = reinterpret_cast<T2DEPOLY*>(&edges);
        uint32_t count = 9;
        EXPECT_FALSE(edgePolyComponents(c, &parts, &count));
        EXPECT_EQ(parts, nullptr);
        EXPECT_EQ(count, 0u);
        T2DPOLY* chains = reinterpret_cast<T2DPOLY*>(&edges);
        EXPECT_FALSE(edgePolyChains(c, &chains, &count));
        EXPECT_EQ(chains, nullptr);
        T2DEPOLY copy = c;
        EXPECT_FALSE(orientEdgeChains(copy));
        const uint32_t pick[] = {0};
        T2DEPOLY out;
        EXPECT_FALSE(edgePolySubset(c, out, pick, 1));
    }
}

TEST(EdgeDecompose, GroupEqualValues)
{
    const int32_t values[] = {7, 3, 7, 7, 5};
    int32_t** lists = nullptr;
    int32_t* groupValues = nullptr;
    uint32_t* sizes = nullptr;
    uint32_t groups = 0;
    ASSERT_EQ(groupEqualValues(values, 5, &lists, &groupValues, &sizes, &groups), 0);
    ASSERT_EQ(groups, 3u);
    // Groups follow the first appearance of their value, not its size: 7, then 3, then 5.
    // Positions within a group ascend.
    const struct
    {
        int32_t value;
        std::vector<int32_t> positions;
    } want[] = {{7, {0, 2, 3}}, {3, {1}}, {5, {4}}};
    for (uint32_t g = 0; g < 3; ++g) {
        EXPECT_EQ(groupValues[g], want[g].value);
        EXPECT_EQ(std::vector<int32_t>(lists[g], lists[g] + sizes[g]), want[g].positions);
    }
    freeGroups(lists, groupValues, sizes);
    // A null array is an error, but a length of zero succeeds with no groups.
    EXPECT_EQ(groupEqualValues(nullptr, 5, &lists, &groupValues, &sizes, &groups), -1);
    ASSERT_EQ(groupEqualValues(values, 0, &lists, &groupValues, &sizes, &groups), 0);
    EXPECT_EQ(groups, 0u);
    freeGroups(lists, groupValues, sizes);
}
