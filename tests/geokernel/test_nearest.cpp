/*
 * Pins down nearestSegment, which returns the distance and writes the winning index through its
 * last argument. Hand-worked cases fix ties, zero-length segments and empty or unusable input,
 * then random points are compared with a linear scan over the same graph.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <random>

#include "planar.h"
#include "geokernel/gkCircle.h"
#include "geokernel/gkNearest.h"

namespace {

using gkb::Graph;
using gkb::randomGraph;

TEST(NearestSegment, ScanRules)
{
    Graph g;
    g.seg({0, 0}, {2, 0});
    g.seg({1, -1}, {1, 1});  // also through (1, 0)
    g.seg({5, 5}, {5, 5});   // zero length
    uint32_t idx = 0;
    // Segments 0 and 1 both pass through the point at distance 0; the tie goes to the lower index.
    EXPECT_EQ(nearestSegment({1, 0}, g.view(), idx), 0.0);
    EXPECT_EQ(idx, 0u);
    EXPECT_EQ(nearestSegment({5, 8}, g.view(), idx), 3.0);
    EXPECT_EQ(idx, 2u);
    EXPECT_EQ(nearestSegment({-3, 4}, g.view(), idx), 5.0);
    EXPECT_EQ(idx, 0u);
    Graph none;
    none.p.push_back({0, 0});
    idx = 0;
    EXPECT_EQ(nearestSegment({0, 0}, none.view(), idx), DBL_MAX);
    EXPECT_EQ(idx, 0xFFFFFFFFu);
    // Index 9 lies beyond the two points, so this lone segment must be skipped and the result
    // stays DBL_MAX.
    uint32_t bad[2] = {0, 9};
    T2DVECF p[2] = {{0, 0}, {1, 0}};
    EXPECT_EQ(nearestSegment({0, 0}, T2DPSLG{p, 2, bad, 1}, idx), DBL_MAX);
}

TEST(NearestSegment, RandomPointsMatchSortedDistances)
{
    std::mt19937 rng(43);
    Graph g = randomGraph(rng, 40, 120, 10);
    std::uniform_real_distribution<double> u(-2, 12);
    for (int q = 0; q < 300; ++q) {
        const T2DVECF p{u(rng), u(rng)};
        uint32_t idx = 0;
        const double d = nearestSegment(p, g.view(), idx);
        for (uint32_t i = 0; i < 120; ++i) {
            const double di = distancePointSegment2d(p, g.p[g.s[2 * i]], g.p[g.s[2 * i + 1]]);
            ASSERT_LE(d, di);
            // Strictly less: an earlier segment at equal distance should have won.
            if (i < idx) {
                ASSERT_LT(d, di);
            }
        }
        ASSERT_EQ(d, distancePointSegment2d(p, g.p[g.s[2 * idx]], g.p[g.s[2 * idx + 1]]));
    }
}

}  // namespace
