/*
 * Exercises plane and frame construction, interval overlap and two in-place sorts. Frames are
 * checked against worked values and then, for random normals, against the properties that define
 * them: unit axes, right angles and u x w = n. The sorts are compared with std::sort on the same
 * data. Degenerate input is part of the contract here: zero normals, collinear triangles, reversed
 * intervals and NaN keys each have a case.
 */
#include "geokernel/gkFrames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

double dot(const T3DVECF& a, const T3DVECF& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
T3DVECF cross(const T3DVECF& a, const T3DVECF& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
void expectNear(const T3DVECF& a, const T3DVECF& b)
{
    EXPECT_NEAR(a.x, b.x, 1e-12);
    EXPECT_NEAR(a.y, b.y, 1e-12);
    EXPECT_NEAR(a.z, b.z, 1e-12);
}

}  // namespace

TEST(Frames, FromNormalCases)
{
    const double s2 = 1.0 / std::sqrt(2.0), s3 = 1.0 / std::sqrt(3.0);
    struct Case
    {
        T3DVECF n, u, w;
    };
    // For (0, 0, 2) the expected axes give u x w = (0, 0, 1), so the stored normal must come out
    // with unit length and not as passed in.
    const Case cases[] = {
        {{0, 0, 2}, {s2, s2, 0}, {-s2, s2, 0}},
        {{1, 1, 0}, {-s3, s3, s3}, {0, 0, 0}},  // w checked through handedness
    };
    for (const Case& c : cases) {
        TFRAME f;
        ASSERT_TRUE(frameFromNormal(TPLANE{{1, 2, 3}, c.n}, f));
        expectNear(f.u, c.u);
        // An all-zero w in the table means no expected value, since a real axis has length 1. The
        // cross product below still fixes w's direction.
        if (c.w.x != 0 || c.w.y != 0 || c.w.z != 0)
            expectNear(f.w, c.w);
        expectNear(cross(f.u, f.w), f.n);
        EXPECT_EQ(f.origin.x, 1.0);
        EXPECT_EQ(f.origin.z, 3.0);
    }
    TFRAME f;
    // A zero normal still succeeds but gives the world axes at the world origin; the plane's own
    // point (5, 6, 7) is dropped.
    ASSERT_TRUE(frameFromNormal(TPLANE{{5, 6, 7}, {0, 0, 0}}, f));
    expectNear(f.u, {1, 0, 0});
    expectNear(f.w, {0, 1, 0});
    expectNear(f.n, {0, 0, 1});
    expectNear(f.origin, {0, 0, 0});
}

TEST(Frames, RandomNormalsGiveOrthonormalRightHandedFrames)
{
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int i = 0; i < 1000; ++i) {
        const T3DVECF n{u(rng), u(rng), u(rng)};
        TFRAME f;
        frameFromPlane(TPLANE{{0, 0, 0}, n}, f);
        EXPECT_NEAR(dot(f.u, f.u), 1.0, 1e-12);
        EXPECT_NEAR(dot(f.w, f.w), 1.0, 1e-12);
        EXPECT_NEAR(dot(f.u, f.w), 0.0, 1e-12);
        EXPECT_NEAR(dot(f.u, f.n), 0.0, 1e-12);
        expectNear(cross(f.u, f.w), f.n);
        const double l = std::sqrt(dot(n, n));
        // The frame's normal must keep the sign of the input and only be scaled, so flipping it to
        // make the axes right-handed would fail here.
        expectNear(f.n, {n.x / l, n.y / l, n.z / l});
    }
}

TEST(Frames, PlanesAndDistances)
{
    TPLANE p;
    ASSERT_TRUE(planeOfTriangle({0, 0, 1}, {2, 0, 1}, {0, 3, 1}, p));
    // Edges (2, 0, 0) and (0, 3, 0) have the cross product (0, 0, 6), which is scaled to unit
    // length. Corner order decides the sign.
    expectNear(p.n, {0, 0, 1});
    EXPECT_DOUBLE_EQ(signedPlaneDistance({7, 7, 4}, p), 3.0);
    // The normal need not be a unit vector: (4 - 1) * -4 = -12, divided by its length 4, is -3.
    EXPECT_DOUBLE_EQ(signedPlaneDistance({7, 7, 4}, TPLANE{{0, 0, 1}, {0, 0, -4}}), -3.0);
    // With a zero normal no distance exists, and DBL_MAX is returned as the marker.
    EXPECT_EQ(signedPlaneDistance({7, 7, 4}, TPLANE{{0, 0, 1}, {0, 0, 0}}), DBL_MAX);
    // Collinear corners also return true, with a zero normal. A caller that needs a real plane has
    // to look at the normal and not at the return value.
    ASSERT_TRUE(planeOfTriangle({0, 0, 0}, {1, 1, 1}, {2, 2, 2}, p));
    expectNear(p.n, {0, 0, 0});
    TPLANE q;
    ASSERT_TRUE(normalisePlane(TPLANE{{1, 1, 1}, {0, 3, 4}}, q));
    expectNear(q.n, {0, 0.6, 0.8});
    ASSERT_TRUE(normalisePlane(TPLANE{{1, 1, 1}, {0, 0, 0}}, q));
    expectNear(q.n, {0, 0, 0});
}

TEST(Frames, IntervalCases)
{
    struct Case
    {
        double a[2], b[2];
        bool overlap;
        double lo, hi;
    };
    // The ends may come in either order: {20, 10} and {5, 12} meet in 10 to 12. Intervals are
    // closed, so touching at 10 counts as an overlap of zero length.
    const Case cases[] = {
        {{0, 10}, {10, 20}, true, 10, 10},
        {{20, 10}, {5, 12}, true, 10, 12},
        {{0, 1}, {2, 3}, false, 0, 0},
        {{3, 2}, {1, 0}, false, 0, 0},
        {{0, 10}, {3, 4}, true, 3, 4},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(intervalsOverlap(c.a, c.b), c.overlap);
        // Swapping the arguments must not change the answer.
        EXPECT_EQ(intervalsOverlap(c.b, c.a), c.overlap);
        double out[2] = {-1, -1};
        EXPECT_EQ(intervalIntersection(c.a, c.b, out), c.overlap);
        if (c.overlap) {
            EXPECT_EQ(out[0], c.lo);
            EXPECT_EQ(out[1], c.hi);
        }
    }
}

TEST(Frames, HeapSortMatchesStdSortOnSubranges)
{
    std::mt19937_64 rng(2);
    for (int n : {1, 2, 3, 8, 9, 10, 33, 200}) {
        std::vector<T2DVECF> v(n);
        for (auto& p : v)
            p = {double(rng() % 5), double(rng() % 7)};  // many equal x
        // Both bounds are inclusive. From n = 8 up the first and last elements lie outside the
        // range, and the comparison over the whole array shows that they were not moved.
        const uint32_t lo = n > 3 ? 1 : 0, hi = n > 3 ? n - 2 : n - 1;
        std::vector<T2DVECF> want = v;
        // Neither sort is stable, but points that tie in both coordinates are identical, so
        // element-by-element comparison still holds.
        std::sort(want.begin() + lo, want.begin() + hi + 1, lessXY);
        heapSortXY(v.data(), lo, hi);
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(v[i].x, want[i].x) << n << " " << i;
            EXPECT_EQ(v[i].y, want[i].y) << n << " " << i;
        }
    }
}

TEST(Frames, QuickSortByKeyMatchesStdSortAndKeepsRecords)
{
    std::mt19937_64 rng(3);
    for (int n : {1, 2, 8, 9, 10, 17, 100, 1000}) {
        // With 2 the keys are only 0 and 1, which puts long runs of equal keys through the
        // partitioning; with 1000000 they are mostly distinct.
        for (int dup : {2, 1000000}) {
            std::vector<TKEYIDX> v(n);
            for (int i = 0; i < n; ++i)
                v[i] = {double(rng() % dup), uint32_t(i)};
            std::vector<double> keys;
            for (int i = 0; i < n; ++i)
                keys.push_back(double(v[i].key));
            quickSortByKey(v.data(), 0, n - 1);
            std::sort(keys.begin(), keys.end());
            std::vector<bool> seen(n, false);
            for (int i = 0; i < n; ++i) {
                const double key = v[i].key;  // packed member: copy before comparing
                EXPECT_EQ(key, keys[i]);
                const uint32_t idx = v[i].index;
                ASSERT_LT(idx, uint32_t(n));
                // Each index was given out once, so meeting one twice means a record was
                // duplicated and another lost during the swaps.
                EXPECT_FALSE(seen[idx]);
                seen[idx] = true;
            }
        }
    }
    // NaN keys must not hang or run off the range.
    std::vector<TKEYIDX> nan(50, TKEYIDX{std::nan(""), 0});
    nan[10].key = 1.0;
    // No order is asserted, because NaN compares false with everything. Returning without leaving
    // 0 to 49 is the whole test.
    quickSortByKey(nan.data(), 0, 49);
}
