#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "planar.h"
#include "treecheck.h"
#include "geokernel/gkNearest.h"
#include "geokernel/gkPlanar.h"
#include "geokernel/gkSgmTree.h"
#include "geokernel/gkPredicates.h"

namespace {

using gkb::Graph;
using gkb::randomGraph;
using gkb::sector;

void checkStructure(const C2DSgmAABBTree& t)
{
    ASSERT_EQ(t.leafCount, t.graph.segmentCount);
    gkb::checkTreeShape(
        t,
        [&](const T2DAABBLeaf& l) {
            const T2DVECF& a = t.endA(l.index);
            const T2DVECF& b = t.endB(l.index);
            EXPECT_EQ(l.box.min.x, std::min(a.x, b.x));
            EXPECT_EQ(l.box.max.y, std::max(a.y, b.y));
        },
        [](const C2DAABB& a, const C2DAABB& b) { return equal2d(a.min, b.min) && equal2d(a.max, b.max); });
}

TEST(SgmTree, RootIsALeafUpToTenSegments)
{
    std::mt19937 rng(4);
    for (uint32_t n : {1u, 10u, 11u, 200u}) {
        Graph g = randomGraph(rng, 50, n, 100);
        C2DSgmAABBTree t;
        ASSERT_TRUE(t.build(g.view()));
        EXPECT_EQ(t.root->isLeaf(), n <= 10);
        checkStructure(t);
    }
}

TEST(SgmTree, LongSegmentForcesTheSortedSplit)
{
    Graph g;
    for (int i = 0; i < 10; ++i) g.seg({double(i) * 0.1, 0}, {double(i) * 0.1 + 0.05, 1});
    g.seg({0, 0.5}, {100, 0.5});
    C2DSgmAABBTree t;
    ASSERT_TRUE(t.build(g.view()));
    ASSERT_FALSE(t.root->isLeaf());
    std::vector<uint32_t> left, right;
    for (uint32_t k = t.root->left->first; k <= t.root->left->last; ++k) left.push_back(t.leaves[k]->index);
    for (uint32_t k = t.root->right->first; k <= t.root->right->last; ++k) right.push_back(t.leaves[k]->index);
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    EXPECT_EQ(left, (std::vector<uint32_t>{0, 1, 2, 3, 4}));
    EXPECT_EQ(right, (std::vector<uint32_t>{5, 6, 7, 8, 9, 10}));
}

TEST(SgmTree, SplitAxisAndCentreOnTheSplitValue)
{
    // Square root box: x split at 5; the segment centred at x = 5 goes right.
    Graph g;
    for (int i = 0; i < 5; ++i) g.seg({double(i), 0}, {double(i), 10});
    for (int i = 0; i < 5; ++i) g.seg({6.0 + i, 0}, {6.0 + i, 10});
    g.seg({4.5, 3}, {5.5, 3});
    C2DSgmAABBTree t;
    ASSERT_TRUE(t.build(g.view()));
    ASSERT_FALSE(t.root->isLeaf());
    EXPECT_EQ(t.root->left->last, 4u);
    for (uint32_t k = t.root->left->first; k <= t.root->left->last; ++k) EXPECT_LT(t.leaves[k]->index, 5u);
}

TEST(SgmTree, BadGraphsGiveAnEmptyTree)
{
    T2DVECF p[2] = {{0, 0}, {1, 1}};
    uint32_t pr[2] = {0, 1};
    uint32_t bad[2] = {0, 2};
    const T2DPSLG cases[] = {{p, 2, pr, 0}, {nullptr, 2, pr, 1}, {p, 2, nullptr, 1}, {p, 0, pr, 1}, {p, 2, bad, 1}};
    for (const auto& c : cases) {
        C2DSgmAABBTree t;
        ASSERT_TRUE(t.build(T2DPSLG{p, 2, pr, 1}));
        EXPECT_FALSE(t.build(c));
        EXPECT_EQ(t.root, nullptr);
        EXPECT_EQ(t.leafCount, 0u);
        EXPECT_TRUE(t.graph.points == nullptr);
    }
}

TEST(SgmTree, RebuildReleasesTheFirstTree)
{
    std::mt19937 rng(8);
    Graph a = randomGraph(rng, 30, 100, 10), b = randomGraph(rng, 30, 40, 10);
    C2DSgmAABBTree t;
    ASSERT_TRUE(t.build(a.view()));
    ASSERT_TRUE(t.build(b.view()));
    EXPECT_EQ(t.leafCount, 40u);
    checkStructure(t);
    t.clear();
    t.clear();
    EXPECT_EQ(t.leafSize, 5u);
}

// Trees built one after another on a thread reuse the room of earlier ones,
// larger or smaller, and each stands as if built alone.
TEST(SgmTree, RebuildsOfOtherSizesStandAlone)
{
    std::mt19937 rng(12);
    for (uint32_t leafSize : {5u, 1u, 0u})
        for (uint32_t n : {600u, 11u, 1u, 150u, 600u}) {
            Graph g = randomGraph(rng, 60, n, 100);
            C2DSgmAABBTree t;
            t.leafSize = leafSize;
            ASSERT_TRUE(t.build(g.view()));
            if (leafSize == 5)  // the shape check knows the default leaf size
                checkStructure(t);
            const T2DVECF p{double(rng() % 100), double(rng() % 100)};
            double brute = DBL_MAX;
            for (uint32_t s = 0; s < n; ++s)
                brute = std::min(brute, distancePointSegment2d(p, t.endA(s), t.endB(s)));
            EXPECT_NEAR(t.nearestSegmentDistance(p), brute, 1e-12) << n;
        }
}

// A hint only bounds the descent: whatever position it holds (the last
// query's nearest, the first or last leaf, one past the table, none), the
// distance is the nearest one and the hint comes back naming a segment at
// that distance.
TEST(SgmTree, NearestFromAnyHintIsTheNearest)
{
    std::mt19937 rng(21);
    const uint32_t n = 500;
    Graph g = randomGraph(rng, 60, n, 100);
    C2DSgmAABBTree t;
    ASSERT_TRUE(t.build(g.view()));
    std::uniform_real_distribution<double> u(-20, 120);
    uint32_t last = 0xFFFFFFFFu;
    for (int q = 0; q < 200; ++q) {
        const T2DVECF p{u(rng), u(rng)};
        double brute = DBL_MAX;
        for (uint32_t s = 0; s < n; ++s)
            brute = std::min(brute, distancePointSegment2d(p, t.endA(s), t.endB(s)));
        const uint32_t starts[] = {last, 0u, n - 1, n, 0xFFFFFFFFu};
        for (uint32_t start : starts) {
            uint32_t hint = start;
            const double d = t.nearestSegmentDistance(p, &hint);
            EXPECT_NEAR(d, brute, 1e-12) << q << " from " << start;
            ASSERT_LT(hint, t.leafCount) << q << " from " << start;
            const uint32_t s = t.leaves[hint]->index;
            EXPECT_NEAR(distancePointSegment2d(p, t.endA(s), t.endB(s)), d, 1e-12) << q << " from " << start;
        }
        last = starts[0];
        t.nearestSegmentDistance(p, &last);
    }
}

C2DCIRC circle(double x, double y, double r)
{
    C2DCIRC c;
    c.setCentre({x, y});
    c.setRadius(r);
    return c;
}

// One far point on a contour of many: every centre split leaves the two
// edges to it alone, and the runs cut off five leaves at a time made a chain
// some 4,000 levels deep, each sorting the rest again (minutes for a million
// points). Large runs are cut at their median.
TEST(SgmTree, FarSpikeKeepsTheTreeShallow)
{
    exactinit();
    const uint32_t n = 20000;
    Graph g;
    for (uint32_t i = 0; i < n; ++i) {
        const double a = 2 * std::acos(-1.0) * i / n;
        g.p.push_back({10 * std::cos(a), 10 * std::sin(a)});
    }
    g.p.insert(g.p.begin() + 1, T2DVECF{1000, 0.5});
    for (uint32_t i = 0; i <= n; ++i) g.s.insert(g.s.end(), {i, (i + 1) % (n + 1)});
    const T2DPSLG view = g.view();
    C2DSgmAABBTree t;
    ASSERT_TRUE(t.build(view));
    checkStructure(t);
    EXPECT_LT(gkb::treeDepth(t), 150u);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> u(-20, 40);
    for (int q = 0; q < 50; ++q) {
        const T2DVECF p{u(rng), u(rng)};
        uint32_t bi = 0, ti = 0;
        const double bd = nearestSegment(p, view, bi);
        EXPECT_EQ(t.nearestSegmentInCircle(circle(p.x, p.y, 2000), ti), bd);
        EXPECT_EQ(distancePointSegment2d(p, t.endA(ti), t.endB(ti)), bd);  // ties at shared corners
        EXPECT_NEAR(t.nearestSegmentDistance(p), bd, 1e-12);
    }
}

TEST(SgmTreeQuery, EmptyTreeFindsNothing)
{
    C2DSgmAABBTree t;
    uint32_t idx = 7;
    EXPECT_EQ(t.nearestSegmentInCircle(circle(0, 0, 1e9), idx), DBL_MAX);
    EXPECT_EQ(idx, 0xFFFFFFFFu);
    EXPECT_FALSE(t.touchesCircle(circle(0, 0, 1e9)));
    EXPECT_FALSE(t.hitByRay({{0, 0}, {1, 0}}));
    EXPECT_FALSE(t.hitBySector(sector(0, 359)));
}

TEST(SgmTreeQuery, TinyCircleAndTies)
{
    Graph g;
    g.seg({0, 1}, {1, 1});
    g.seg({0, -1}, {1, -1});  // same distance from (0.5, 0)
    for (int i = 0; i < 20; ++i) g.seg({50.0 + i, 50}, {51.0 + i, 52});
    C2DSgmAABBTree t;
    ASSERT_TRUE(t.build(g.view()));
    uint32_t idx = 0;
    EXPECT_EQ(t.nearestSegmentInCircle(circle(0.5, 0, 0.5), idx), DBL_MAX);
    EXPECT_EQ(idx, 0xFFFFFFFFu);
    EXPECT_EQ(t.nearestSegmentInCircle(circle(0.5, 0, 2), idx), 1.0);
    // Leaf positions are reordered by the build; the first in visiting order wins.
    uint32_t firstPos = 0;
    while (t.leaves[firstPos]->index > 1) ++firstPos;
    EXPECT_EQ(idx, t.leaves[firstPos]->index);
    uint32_t ni = 0;
    EXPECT_EQ(nearestSegment({0.5, 0}, g.view(), ni), 1.0);
    EXPECT_EQ(ni, 0u);
}

TEST(SgmTreeQuery, RayAndSectorBasics)
{
    Graph g;
    for (int i = 0; i < 12; ++i) g.seg({10.0 + i, -1}, {10.0 + i, 1});  // a fence at x = 10 .. 21
    C2DSgmAABBTree t;
    ASSERT_TRUE(t.build(g.view()));
    EXPECT_TRUE(t.hitByRay({{0, 0}, {1, 0}}));
    EXPECT_FALSE(t.hitByRay({{0, 0}, {-1, 0}}));
    EXPECT_TRUE(t.hitByRay({{0, 0}, {0.995974, 0.0896377}}));  // just inside the first post
    EXPECT_FALSE(t.hitByRay({{0, 0}, {0.994937, 0.100489}}));
    EXPECT_TRUE(t.hitBySector(sector(350, 10)));
    EXPECT_FALSE(t.hitBySector(sector(10, 350)));  // the fence sits in the gap
    EXPECT_FALSE(t.hitBySector(sector(90, 270)));
    EXPECT_TRUE(t.hitBySector(sector(90, 100, 15, 0)));  // apex inside the fence's box
}

// Random graphs against brute force over all segments with the same tests.
TEST(SgmTreeQuery, RandomGraphsMatchBruteForce)
{
    exactinit();
    std::mt19937 rng(41);
    std::uniform_real_distribution<double> u(-10, 110), ang(0, 360), rad(0, 40);
    for (uint32_t n : {1u, 10u, 11u, 300u, 2000u}) {
        Graph g = randomGraph(rng, n + 1, n, 100);
        // Short segments make the boxes matter.
        for (uint32_t i = 0; i < n; ++i) g.p[g.s[2 * i + 1]] = {g.p[g.s[2 * i]].x + u(rng) * 0.05, g.p[g.s[2 * i]].y + u(rng) * 0.05};
        const T2DPSLG view = g.view();
        C2DSgmAABBTree t;
        ASSERT_TRUE(t.build(view));
        for (int q = 0; q < 200; ++q) {
            const T2DVECF p{u(rng), u(rng)};
            const C2DCIRC c = circle(p.x, p.y, rad(rng));
            uint32_t bi = 0;
            const double bd = nearestSegment(p, view, bi);
            double od = DBL_MAX;
            bool touch = false;
            for (uint32_t i = 0; i < n; ++i) {
                C2DAABB b;
                b.include(t.endA(i));
                b.include(t.endB(i));
                const double d = distancePointSegment2d(p, t.endA(i), t.endB(i));
                if (circleTouchesBox(b, c)) od = std::min(od, d);
                touch = touch || d <= c.r;
            }
            uint32_t ti = 0;
            const double td = t.nearestSegmentInCircle(c, ti);
            ASSERT_EQ(td, od);
            if (td != DBL_MAX) {
                ASSERT_EQ(distancePointSegment2d(p, t.endA(ti), t.endB(ti)), td);
            } else {
                ASSERT_EQ(ti, 0xFFFFFFFFu);
            }
            if (bd <= c.r) {
                ASSERT_EQ(td, bd);  // the true nearest segment is found
            }
            ASSERT_EQ(t.touchesCircle(c), touch);

            const double a = ang(rng) * std::acos(-1.0) / 180;
            const T2DVECF dn{std::cos(a), std::sin(a)};
            bool ray = false;
            for (uint32_t i = 0; i < n && !ray; ++i) ray = segmentHitsRay2d(t.endA(i), t.endB(i), p, dn);
            ASSERT_EQ(t.hitByRay({p, dn}), ray);

            const double from = ang(rng), to = std::fmod(from + ang(rng) * (q % 2 ? 0.5 : 1.0), 360.0);
            const TSECTOR s = sector(from, to, p.x, p.y);
            bool sec = false;
            for (uint32_t i = 0; i < n && !sec; ++i) sec = segmentHitsSector2dRobust(t.endA(i), t.endB(i), s);
            ASSERT_EQ(t.hitBySector(s), sec) << from << " " << to;
        }
    }
}

}  // namespace
