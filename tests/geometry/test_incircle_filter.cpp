// The inscribed-circle solver answers most circle questions from the query's
// nearest-segment distance; the tree walk it skips is the oracle. Every
// answer, and so every circle, must be the walk's.
#include "geokernel/gkInCircle.h"
#include "outlines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace {

using outlines::Ring;

// Each ring becomes one polygon. The second callback reports a ring as closed only when its last
// point equals its first exactly.
TContourGraph graphOf(const std::vector<Ring>& rings)
{
    TContourGraph g;
    for (const Ring& r : rings)
        g.addPolygon(
            true, uint32_t(r.size()), [&](uint32_t i) { return r[i]; },
            [&](uint32_t last) { return r[last].x == r[0].x && r[last].y == r[0].y; });
    return g;
}

// The radius stays between 8.1 and 11.9 times scale, so the ring winds once around the origin
// without crossing itself. The point at the full turn is left out, so the last point does not
// repeat the first.
Ring wavy(int n, double scale = 1.0)
{
    Ring r;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, rad = scale * (10 + 1.5 * std::sin(5 * a) + 0.4 * std::cos(13 * a));
        r.push_back({rad * std::cos(a), rad * std::sin(a)});
    }
    return r;
}

std::vector<std::pair<std::string, std::vector<Ring>>> shapes()
{
    std::vector<std::pair<std::string, std::vector<Ring>>> out = {
        {"square", {{{0, 0}, {8, 0}, {8, 8}, {0, 8}}}},
        {"ring", {outlines::regular(40, 10), outlines::regular(24, 3, 1, 0)}},
        {"wavy100", {wavy(100)}},
        {"wavy1000", {wavy(1000)}},
        {"far wavy", {[] {
             Ring r = wavy(300, 0.01);
             // Near 4096 neighbouring doubles are about 9e-13 apart, so this shape of radius 0.1
             // carries far coarser rounding than the same ring at the origin.
             for (T2DVECF& p : r)
                 p = {p.x + 4096, p.y - 2048};
             return r;
         }()}},
        {"two squares", {{{0, 0}, {4, 0}, {4, 4}, {0, 4}}, {{10, 0}, {16, 0}, {16, 6}, {10, 6}}}},
    };
    for (auto& [name, ring] : outlines::crownOutlines())
        out.push_back({name, {ring}});
    return out;
}

TEST(InCircleFilter, CirclesEqualTheWalkingSolvers)
{
    for (const auto& [name, rings] : shapes()) {
        TContourGraph g = graphOf(rings);
        const T2DPSLG view = g.view();
        TInCircleSolver fast, walk;
        walk.filtered = false;
        ASSERT_TRUE(fast.setUp(view) && walk.setUp(view)) << name;
        const TSimplexResult a = fast.solve(), b = walk.solve();
        // Exact equality is intended: one differing touch sign could send the search down another
        // path, and a tolerance would hide that.
        EXPECT_EQ(a.x, b.x) << name;
        EXPECT_EQ(a.y, b.y) << name;
        EXPECT_EQ(a.value, b.value) << name;
    }
}

// Radii at, next to and near the nearest distance, where the answer is the
// walk's own; far ones, where the distance alone decides.
TEST(InCircleFilter, TouchSignsEqualTheWalkNearTies)
{
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> u(-14, 14);
    // The square lies wholly inside the wavy ring, so queries fall within it, between the two
    // rings and outside both.
    const std::vector<Ring> rings = {wavy(200), {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}};
    TContourGraph g = graphOf(rings);
    TInCircleSolver fast, walk;
    walk.filtered = false;
    ASSERT_TRUE(fast.setUp(g.view()) && walk.setUp(g.view()));
    // (0, 1) is on the square's top edge and (1, 1) on its corner. The distance there is zero, so
    // the radii just below it are negative.
    std::vector<T2DVECF> queries = {{0, 0}, {0, 1}, {1, 1}, {5, 5}, {30, -2}};
    for (int k = 0; k < 200; ++k)
        queries.push_back({u(rng), u(rng)});
    int ties = 0;
    for (const T2DVECF& q : queries) {
        const double d = fast.segments.nearestSegmentDistance(q);
        const double up = std::nextafter(d, 1e9), down = std::nextafter(d, -1e9);
        for (double r : {d, up, down, d + 1e-12, d - 1e-12, d * 0.5, d * 2 + 0.01, 0.001}) {
            // The touch sign is asked for the stored query point, so both solvers need it before
            // the call.
            fast.query = walk.query = q;
            const double want = walk.circleTouchSign(r);
            ASSERT_EQ(fast.circleTouchSign(r), want) << q.x << "," << q.y << " r " << r;
            ties += r == d && want < 0;
        }
    }
    // Without at least one negative walk answer at exactly the nearest distance, the loop would
    // pass without having tested a tie.
    EXPECT_GT(ties, 0);
}

TEST(InCircleFilter, NearestDistanceIsTheSmallestOverAllSegmentsToRounding)
{
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> u(-20, 20);
    TContourGraph g = graphOf({wavy(500), outlines::regular(7, 2, 1, 1)});
    C2DSgmAABBTree tree;
    ASSERT_TRUE(tree.build(g.view()));
    for (int k = 0; k < 300; ++k) {
        const T2DVECF q{u(rng), u(rng)};
        double want = DBL_MAX;
        for (uint32_t s = 0; s < tree.graph.segmentCount; ++s)
            want = std::fmin(want, distancePointSegment2d(q, tree.endA(s), tree.endB(s)));
        // The distances stay below 32, where doubles are at most 3.6e-15 apart, so the bound
        // allows a few dozen rounding steps and no wrong segment.
        ASSERT_NEAR(tree.nearestSegmentDistance(q), want, 1e-13) << q.x << "," << q.y;
    }
    C2DSgmAABBTree empty;
    // With no segments there is nothing to be near, and the answer is the largest double, not
    // zero.
    EXPECT_EQ(empty.nearestSegmentDistance({0, 0}), DBL_MAX);
}

}  // namespace
