/*
 * Tests the planar kernel from the bottom up: orientation signs first, then segments against
 * segments, rays and sectors, and last boxes. Most shapes have a plain and a robust version, and
 * both are held to the same expected answers, which come from fixed cases or from an independent
 * calculation such as integer arithmetic or dense sampling. Where that calculation is itself
 * uncertain because of rounding, the sample is skipped instead of judged. Tests that rely on the
 * robust predicates with random input call exactinit first.
 */
#include "geokernel/gkPlanar.h"
#include "geokernel/gkPredicates.h"
#include "geokernel/gkVector.h"
#include "exact_oracle.h"
#include "planar.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

using gkb::sector;

// Exact closed-segment intersection on integer coordinates.
int64_t cross(const T2DVECF& o, const T2DVECF& a, const T2DVECF& b)
{
    // Exact only for whole-number coordinates, because the casts drop fractions. On the grid -4 ..
    // 4 used below, differences stay within 8 and products within 64.
    return int64_t(a.x - o.x) * int64_t(b.y - o.y) - int64_t(a.y - o.y) * int64_t(b.x - o.x);
}
// A bounding-box test only: it means "on the segment" just when the caller already knows the three
// points are collinear, as intersectOracle does by checking for a zero cross product first.
bool onSeg(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b)
{
    return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
           p.y <= std::max(a.y, b.y);
}
bool intersectOracle(const T2DVECF& a, const T2DVECF& b, const T2DVECF& c, const T2DVECF& d)
{
    const int64_t d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
    // A proper crossing needs the end points of each segment strictly on opposite sides of the
    // other. With a zero among the four values this fails, and the touching cases below decide.
    if (((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0)))
        return true;
    // Touching or collinear segments meet exactly when an end point of one lies on the other, so
    // four end point checks cover overlap, containment and zero-length segments.
    return (d1 == 0 && onSeg(a, c, d)) || (d2 == 0 && onSeg(b, c, d)) ||
           (d3 == 0 && onSeg(c, a, b)) || (d4 == 0 && onSeg(d, a, b));
}

}  // namespace

TEST(Planar, PlainAndRobustSignsAgreeWhereThePlainOneIsCertain)
{
    exactinit();
    std::mt19937_64 rng(21);
    std::uniform_real_distribution<double> u(-1e3, 1e3);
    int checked = 0;
    for (int i = 0; i < 20000; ++i) {
        const T2DVECF p0{u(rng), u(rng)}, p1{u(rng), u(rng)};
        T2DVECF p2{u(rng), u(rng)};
        if (i % 2) {
            // Near-collinear: the plain sign is often uncertain here.
            const double t = u(rng) / 1e3;
            // The y is moved one ulp towards zero, so the third point sits on the line or within
            // rounding distance of it.
            p2 = {p0.x + t * (p1.x - p0.x), std::nextafter(p0.y + t * (p1.y - p0.y), 0.0)};
        }
        const int8_t robust = orient2dSign(p0, p1, p2);
        ASSERT_EQ(robust, oracle::orient2dExact(&p0.x, &p1.x, &p2.x));
        // P - N is the orientation determinant with its six products multiplied out, and mag is
        // the sum of their absolute values, which scales the possible rounding error.
        const double P = p1.x * p2.y + p0.x * p1.y + p2.x * p0.y;
        const double N = p0.y * p1.x + p2.y * p0.x + p2.x * p1.y;
        const double mag = std::fabs(p1.x * p2.y) + std::fabs(p0.x * p1.y) + std::fabs(p2.x * p0.y) +
                           std::fabs(p0.y * p1.x) + std::fabs(p2.y * p0.x) + std::fabs(p2.x * p1.y);
        // Beyond this multiple of mag, rounding cannot have flipped the sign, so the plain
        // function must agree with the robust one. Below it the plain sign is not checked at all.
        if (std::fabs(P - N) > 8.0 * ldexp(1.0, -53) * mag) {
            ++checked;
            ASSERT_EQ(orientSign2d(p0, p1, p2), robust) << i;
        }
    }
    // Half of the 20000 rounds use independent random points, nearly all of them clear of the
    // threshold. The minimum keeps the comparison from passing because it was hardly ever made.
    EXPECT_GE(checked, 9000);
}

TEST(Planar, SignsTable)
{
    EXPECT_EQ(orientSign2d({0, 0}, {1, 0}, {0, 1}), 1);
    EXPECT_EQ(orientSign2d({0, 0}, {0, 1}, {1, 0}), -1);
    EXPECT_EQ(orientSign2d({0, 0}, {1, 1}, {2, 2}), 0);
    // NaN yields 0, the same answer as for collinear points, so a caller cannot tell the two apart
    // by the sign.
    EXPECT_EQ(orientSign2d({std::nan(""), 0}, {1, 0}, {0, 1}), 0);
    EXPECT_EQ(orientSignSeg2d({0, 0}, {1, 0}, {0, 1}), 1);
    EXPECT_EQ(orient2dSignSeg({0, 0}, {1, 0}, {0, -1}), -1);
    // The first three points run counterclockwise in the plane z = 0 seen from above; a fourth
    // point above gives 1, below gives -1 and in the plane gives 0.
    EXPECT_EQ(orientSign3d({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}), 1);
    EXPECT_EQ(orientSign3d({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, -1}), -1);
    EXPECT_EQ(orientSign3d({0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 0}), 0);
    EXPECT_EQ(sign(-0.0), 0);
    EXPECT_EQ(sign(-2.0), -1);
    TSECTOR s = sector(0, 90);
    s.apex.z = 2.0;
    // Only the height relative to the apex matters here: 3 against 2 gives 1, and 2 against 2
    // gives 0.
    EXPECT_EQ(heightSign(s, {9, 9, 3}), 1);
    EXPECT_EQ(heightSign(s, {9, 9, 2}), 0);
}

TEST(Planar, SegmentIntersectionCases)
{
    struct Case
    {
        T2DVECF a, b, c, d;
        bool want;
    };
    const Case cases[] = {
        {{0, 0}, {4, 0}, {2, 0}, {6, 0}, true},    // collinear overlap
        {{0, 0}, {1, 0}, {2, 0}, {3, 0}, false},   // collinear disjoint
        {{2, 0}, {3, 0}, {0, 0}, {1, 0}, false},
        {{0, 0}, {4, 0}, {4, 0}, {5, 3}, true},    // shared end point
        {{0, 0}, {4, 4}, {0, 4}, {4, 0}, true},    // crossing
        {{0, 0}, {4, 0}, {2, 0}, {2, 5}, true},    // T junction
        {{0, 0}, {4, 0}, {0, 1}, {4, 1}, false},   // parallel
        {{0, 0}, {4, 0}, {5, -1}, {5, 1}, false},
        {{0, 0}, {0, 0}, {-1, 0}, {1, 0}, true},   // point segment on the other
        {{5, 0}, {6, 0}, {0, 0}, {0, 0}, false},   // point segment on the line only
        {{0, 0}, {4, 0}, {1, 0}, {3, 0}, true},    // containment
    };
    for (const Case& c : cases) {
        EXPECT_EQ(segmentsIntersect2d(c.a, c.b, c.c, c.d), c.want) << c.a.x << " " << c.c.x;
        EXPECT_EQ(segmentsIntersect2dRobust(c.a, c.b, c.c, c.d), c.want);
        // Swapping the two segments, or reversing both of them, describes the same geometry and
        // must not change the answer.
        EXPECT_EQ(segmentsIntersect2dRobust(c.c, c.d, c.a, c.b), c.want);
        EXPECT_EQ(segmentsIntersect2dRobust(c.b, c.a, c.d, c.c), c.want);
    }
}

TEST(Planar, SegmentIntersectionMatchesIntegerOracle)
{
    exactinit();
    std::mt19937_64 rng(22);
    std::uniform_int_distribution<int> g(-4, 4);  // a small grid: many degeneracies
    for (int i = 0; i < 30000; ++i) {
        const T2DVECF a{double(g(rng)), double(g(rng))}, b{double(g(rng)), double(g(rng))};
        const T2DVECF c{double(g(rng)), double(g(rng))}, d{double(g(rng)), double(g(rng))};
        const bool want = intersectOracle(a, b, c, d);
        // The coordinates are printed on failure because a grid case can be replayed by hand from
        // them.
        ASSERT_EQ(segmentsIntersect2dRobust(a, b, c, d), want)
            << a.x << "," << a.y << " " << b.x << "," << b.y << " | " << c.x << "," << c.y << " "
            << d.x << "," << d.y;
        ASSERT_EQ(segmentsIntersect2d(a, b, c, d), want);
    }
}

TEST(Planar, SegmentAgainstRay)
{
    exactinit();
    // On the ray's line behind the origin: no hit.
    EXPECT_FALSE(segmentHitsRay2d({-5, 0}, {-2, 0}, {0, 0}, {1, 0}));
    EXPECT_FALSE(segmentHitsRay2dRobust({-5, 0}, {-2, 0}, {0, 0}, {1, 0}));
    EXPECT_TRUE(segmentHitsRay2dRobust({5, 0}, {7, 0}, {0, 0}, {1, 0}));
    // The direction is only 0.001 long, yet the hit lies 50 away: its length does not limit the
    // ray.
    EXPECT_TRUE(segmentHitsRay2dRobust({50, -1}, {50, 1}, {0, 0}, {1e-3, 0}));
    EXPECT_FALSE(segmentHitsRay2dRobust({50, -1}, {50, 1}, {0, 0}, {-1, 0}));
    // Zero direction: only segments through the origin.
    EXPECT_TRUE(segmentHitsRay2dRobust({-1, 0}, {1, 0}, {0, 0}, {0, 0}));
    EXPECT_FALSE(segmentHitsRay2dRobust({5, 0}, {6, 0}, {0, 0}, {0, 0}));
    EXPECT_FALSE(segmentHitsRay2d({5, 0}, {6, 0}, {0, 0}, {0, 0}));
    EXPECT_FALSE(segmentHitsRay2dRobust({1, 1}, {2, 3}, {0, 0}, {0, 0}));

    // Random rays against random segments, away from grazing cases.
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int i = 0; i < 5000; ++i) {
        const T2DVECF a{u(rng), u(rng)}, b{u(rng), u(rng)}, o{u(rng), u(rng)}, d{u(rng), u(rng)};
        const double dl = std::hypot(d.x, d.y);
        // Signed distances of a and b from the ray's line, positive on the left of the direction.
        // Dividing by the length makes the 1e-6 cutoff below a real distance.
        const double sa = (d.x * (a.y - o.y) - d.y * (a.x - o.x)) / dl;
        const double sb = (d.x * (b.y - o.y) - d.y * (b.x - o.x)) / dl;
        if (std::fabs(sa) < 1e-6 || std::fabs(sb) < 1e-6)
            continue;
        bool want = false;
        if ((sa > 0) != (sb > 0)) {
            // Linear interpolation to the point where the signed distance is zero: sa = 2 and sb =
            // -6 give t = 0.25, a quarter of the way from a to b.
            const double t = sa / (sa - sb);
            const T2DVECF x{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            // The dot product with the direction tells whether the crossing is ahead of the origin
            // or behind it. Its sign is all that is used, so it is not divided by the length.
            const double along = (x.x - o.x) * d.x + (x.y - o.y) * d.y;
            if (std::fabs(along) < 1e-6)
                continue;
            want = along > 0;
        }
        ASSERT_EQ(segmentHitsRay2dRobust(a, b, o, d), want) << i;
        ASSERT_EQ(segmentHitsRay2d(a, b, o, d), want) << i;
    }
}

TEST(Planar, SegmentAgainstSector)
{
    exactinit();
    // End point exactly on a bounding ray.
    EXPECT_TRUE(segmentHitsSector2dRobust({3, 0}, {3, -5}, sector(0, 90)));
    EXPECT_TRUE(segmentHitsSector2d({3, 0}, {3, -5}, sector(0, 90)));
    // Crossing the wedge with both end points outside it.
    EXPECT_TRUE(segmentHitsSector2dRobust({5, -1}, {-1, 5}, sector(0, 90)));
    EXPECT_FALSE(segmentHitsSector2dRobust({-1, -1}, {-5, -2}, sector(0, 90)));
    // Wrapping sector 300 .. 60.
    EXPECT_TRUE(segmentHitsSector2dRobust({5, -0.1}, {5, 0.1}, sector(300, 60)));
    EXPECT_FALSE(segmentHitsSector2dRobust({-5, -0.1}, {-5, 0.1}, sector(300, 60)));

    // Dense sampling oracle, wide and narrow sectors.
    std::mt19937_64 rng(24);
    std::uniform_real_distribution<double> u(-10, 10), ang(0, 360);
    for (int i = 0; i < 1500; ++i) {
        const TSECTOR s = sector(ang(rng), ang(rng), u(rng) / 5, u(rng) / 5);
        const T2DVECF a{u(rng), u(rng)}, b{u(rng), u(rng)};
        bool sampled = false, nearEdge = false;
        // 2001 evenly spaced points stand in for the segment; the segment counts as hitting if one
        // of them is classed as anything but '0', the code for outside.
        for (int k = 0; k <= 2000; ++k) {
            const double t = k / 2000.0;
            const T2DVECF p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
            const double adeg = angleDeg2d({p.x - s.apex.x, p.y - s.apex.y});
            // Difference of two angles the short way round: 359.8 and 0.1 differ by 359.7
            // directly, but the gap is 0.3.
            auto gap = [](double x, double y) {
                const double d = std::fabs(x - y);
                return std::min(d, 360.0 - d);
            };
            // Near a bounding ray or the apex a sample may be misclassed, or the segment may clip
            // the sector between two samples, so the whole case is dropped.
            if (gap(adeg, s.from) < 0.5 || gap(adeg, s.to) < 0.5 ||
                std::hypot(p.x - s.apex.x, p.y - s.apex.y) < 0.05)
                nearEdge = true;
            sampled = sampled || classifyPointInSector(p, s) != '0';
        }
        if (nearEdge)
            continue;
        ASSERT_EQ(segmentHitsSector2dRobust(a, b, s), sampled) << i;
        ASSERT_EQ(segmentHitsSector2d(a, b, s), sampled) << i;
        // The segment's bounding box contains the sampled hit, so it must meet the sector as well.
        // The reverse is not asserted, since a box can reach into the sector where its diagonal
        // does not.
        const C2DAABB box({std::min(a.x, b.x), std::min(a.y, b.y)},
                          {std::max(a.x, b.x), std::max(a.y, b.y)});
        if (sampled) {
            EXPECT_TRUE(boxHitsSector2d(box, s) || classifyPointInSector(box.min, s) != '0');
        }
    }
}

TEST(Planar, BoxAgainstRayAndSector)
{
    exactinit();
    const C2DAABB box({0, 0}, {2, 1});
    EXPECT_TRUE(boxHitsRay2d(box, {1, 0.5}, {0.3, 0.7}));  // origin inside
    EXPECT_TRUE(boxHitsRay2d(box, {-5, 0.5}, {1, 0}));
    EXPECT_FALSE(boxHitsRay2d(box, {-5, 0.5}, {-1, 0}));
    EXPECT_TRUE(boxHitsRay2d(box, {-5, 1}, {1, 0}));  // grazing the top edge
    EXPECT_TRUE(boxHitsSector2d(box, sector(200, 210, 1, 0.5)));  // apex inside
    // No side of the box meets a bounding ray: seen from (-5, 0.5) its corners stay within about 6
    // degrees of the axis, inside the 10 allowed. Edge crossings alone would miss this hit.
    EXPECT_TRUE(boxHitsSector2d(box, sector(350, 10, -5, 0.5)));  // box inside
    EXPECT_FALSE(boxHitsSector2d(box, sector(100, 260, -5, 0.5)));
}
