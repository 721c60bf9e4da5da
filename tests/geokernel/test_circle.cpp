/*
 * Checks a circle record and the distance helpers around it: point to axis-aligned box, plain and
 * squared, circle against box, and point to segment. Box cases use exact distances and set the
 * radius to that distance, then just below it, to fix which side of the boundary counts as
 * touching. Segment distances are compared with a dense sampling of the segment.
 */
#include "geokernel/gkCircle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

TEST(Circle, RecordAccessors)
{
    C2DCIRC c;
    double out[3];
    c.get(out);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], 0.0);
    c.setCentre({1.5, -2.0});
    c.setRadius(3.0);
    EXPECT_EQ(c.get(out), out);
    EXPECT_EQ(out[0], 1.5);
    EXPECT_EQ(out[1], -2.0);
    EXPECT_EQ(out[2], 3.0);
}

TEST(Circle, BoxDistanceAndTouch)
{
    const C2DAABB box({0, 0}, {2, 1});
    struct Case
    {
        T2DVECF p;
        double d;
    };
    // For (5, 5) the nearest box point is the corner (2, 1), giving offsets 3 and 4 and a distance
    // of 5.
    const Case cases[] = {{{1, 0.5}, 0}, {{0, 0}, 0}, {{2, 1}, 0}, {{-3, 0.5}, 3},
                          {{5, 5}, 5}, {{1, -2}, 2}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(pointBoxDistance(c.p, box), c.d);
        EXPECT_DOUBLE_EQ(pointBoxDistanceSq(c.p, box), c.d * c.d);
        C2DCIRC circle;
        circle.setCentre(c.p);
        circle.setRadius(c.d);  // rim just reaches the box
        EXPECT_TRUE(circleTouchesBox(box, circle));
        // One representable step smaller must already miss. For the points with distance 0 this
        // makes the radius slightly negative, which must not touch either.
        circle.setRadius(std::nextafter(c.d, -1.0));
        EXPECT_FALSE(circleTouchesBox(box, circle)) << c.p.x;
    }
    C2DCIRC inside;
    inside.setCentre({1, 0.5});
    EXPECT_TRUE(circleTouchesBox(box, inside));  // radius 0
    // An empty box is nowhere.
    EXPECT_FALSE(circleTouchesBox(C2DAABB(), inside));
}

TEST(Circle, SegmentDistanceAgainstDenseSampling)
{
    std::mt19937_64 rng(4);
    std::uniform_real_distribution<double> u(-5, 5);
    for (int i = 0; i < 300; ++i) {
        const T2DVECF a{u(rng), u(rng)}, p{u(rng), u(rng)};
        // Every tenth segment has zero length, where projecting onto it would divide by zero.
        const T2DVECF b = (i % 10 == 0) ? a : T2DVECF{u(rng), u(rng)};
        double best = 1e300;
        for (int k = 0; k <= 20000; ++k) {
            const double t = k / 20000.0;
            best = std::min(best, distance2d(p, {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)}));
        }
        const double d = distancePointSegment2d(p, a, b);
        EXPECT_LE(d, best + 1e-12);
        // A sample is never nearer than the true closest point, so d may exceed best only by
        // rounding. The longest segment is about 14.2, so samples lie at most 0.00071 apart and
        // best overshoots by less than 1e-3.
        EXPECT_GE(d, best - 1e-3);
    }
    // Projections exactly on the end points.
    EXPECT_DOUBLE_EQ(distancePointSegment2d({0, 3}, {0, 0}, {4, 0}), 3.0);
    EXPECT_DOUBLE_EQ(distancePointSegment2d({4, -3}, {0, 0}, {4, 0}), 3.0);
    EXPECT_DOUBLE_EQ(distancePointSegment2d({3, 4}, {0, 0}, {0, 0}), 5.0);
    EXPECT_EQ(square(-3.0), 9.0);
}
