#include "geokernel/gkSpace.h"
#include "geokernel/gkPlanar.h"
#include "geokernel/gkPredicates.h"
#include "geokernel/gkVector.h"
#include "stl_fixture.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <map>
#include <random>

namespace {

TSECTOR section(double from, double to, T3DVECF apex)
{
    TSECTOR s{};
    s.from = from;
    s.to = to;
    s.apex = apex;
    s.dirFrom = {std::cos(from * M_PI / 180.0), std::sin(from * M_PI / 180.0), 0.0};
    s.dirTo = {std::cos(to * M_PI / 180.0), std::sin(to * M_PI / 180.0), 0.0};
    s.length = 1.0;
    return s;
}

double angleGap(double a, double b)
{
    const double d = std::fabs(a - b);
    return std::min(d, 360.0 - d);
}

// True when p is in the wedge and clear of its boundary; sets nearEdge when
// the point is too close to decide by sampling.
bool inWedge(const T2DVECF& p, const TSECTOR& s, bool& nearEdge)
{
    const double dx = p.x - s.apex.x, dy = p.y - s.apex.y;
    const double deg = angleDeg2d({dx, dy});
    if (std::hypot(dx, dy) < 1e-3 || angleGap(deg, s.from) < 0.2 || angleGap(deg, s.to) < 0.2)
        nearEdge = true;
    return classifyPointInSector(p, s) != '0';
}

// Piece of triangle abc in z = h by plain interpolation (an independent
// reference for the sampling oracle); false when the plane misses it.
bool slice(const T3DVECF t[3], double h, T2DVECF& p, T2DVECF& q)
{
    T2DVECF pts[3];
    int n = 0;
    for (int i = 0; i < 3; ++i) {
        const T3DVECF& a = t[i];
        const T3DVECF& b = t[(i + 1) % 3];
        if ((a.z - h) * (b.z - h) < 0) {
            const double s = (h - a.z) / (b.z - a.z);
            pts[n++] = {a.x + s * (b.x - a.x), a.y + s * (b.y - a.y)};
        }
    }
    if (n != 2)
        return false;
    p = pts[0];
    q = pts[1];
    return true;
}

}  // namespace

TEST(Space, RayAgainstBox)
{
    const C3DAABB box({0, 0, 0}, {1, 2, 3});
    struct Case
    {
        T3DVECF o, d;
        bool want;
    };
    const Case cases[] = {
        {{0.5, 1, 1}, {1, 2, 3}, true},     // starts inside
        {{5, 1, 1}, {1, 0, 0}, false},      // box behind the origin
        {{5, 1, 1}, {-1, 0, 0}, true},
        {{5, 1, 1}, {-1, 0, 0.1}, true},
        {{5, 5, 1}, {-1, 0, 0}, false},     // parallel to x, y outside its range
        {{5, 2, 1}, {-1, 0, 0}, true},      // parallel, y on the range's end
        {{-1, -1, -1}, {1, 1, 1}, true},
        {{-1, -1, -1}, {1, -1, 1}, false},
        {{1, 2, 3}, {1, 1, 1}, true},       // starts on the corner: tFar = 0 counts
        {{0.5, 1, 1}, {0, 0, 0}, true},     // no direction, inside
        {{5, 1, 1}, {0, 0, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(rayHitsBox(box, c.o, c.d), c.want) << c.o.x << "," << c.d.x;
}

TEST(Space, RayAgainstTriangleCases)
{
    const T3DVECF t[3] = {{0, 0, 0}, {4, 0, 0}, {0, 4, 0}};
    struct Case
    {
        T3DVECF o, d;
        bool want;
    };
    const Case cases[] = {
        {{1, 1, 5}, {0, 0, -1}, true},
        {{1, 1, 5}, {0, 0, 1}, false},       // pointing away
        {{1, 1, -5}, {0, 0, 7}, true},
        {{0, 0, 5}, {0, 0, -1}, true},       // through a vertex
        {{2, 0, 5}, {0, 0, -1}, true},       // through an edge
        {{2, 2, 5}, {0, 0, -1}, true},       // hypotenuse
        {{3, 3, 5}, {0, 0, -1}, false},
        {{-1, 0, 0}, {1, 0, 0}, true},       // in the plane, along an edge
        {{-1, 5, 0}, {1, 0, 0}, false},      // in the plane, beside it
        {{-1, 1, 0}, {1, 0, 0}, true},       // in the plane, crossing an edge
        {{5, 1, 0}, {1, 0, 0}, false},       // in the plane, pointing away
        {{1, 1, 0}, {0, 0, 1}, true},        // starts on the triangle
        {{1, 1, 5}, {0, 0, 0}, false},       // no direction
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rayHitsTriangle(c.o, c.d, t), c.want) << c.o.x << "," << c.o.y << "," << c.o.z;
        EXPECT_EQ(rayHitsTriangle(t, c.o, c.d), c.want);
    }
    // A triangle without area blocks nothing.
    const T3DVECF flat[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    EXPECT_FALSE(rayHitsTriangle({5, -3, 1}, {0, 1, 0}, flat));
    EXPECT_FALSE(rayHitsTriangle({9, 9, 9}, {1, 0, 0}, flat));
}

TEST(Space, RayAgainstTriangleMatchesReference)
{
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> u(-10, 10);
    int hits = 0;
    for (int i = 0; i < 20000; ++i) {
        const T3DVECF t[3] = {{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)},
                              {u(rng), u(rng), u(rng)}};
        const T3DVECF o{u(rng), u(rng), u(rng)}, d{u(rng), u(rng), u(rng)};
        // Reference: solve o + s d = a + v (b - a) + w (c - a) by Cramer.
        T3DVECF e1, e2, r, pv, qv;
        sub3d(e1, t[1], t[0]);
        sub3d(e2, t[2], t[0]);
        cross3d(pv, d, e2);
        const double det = dot3d(e1, pv);
        if (std::fabs(det) < 1e-6)
            continue;
        sub3d(r, o, t[0]);
        const double v = dot3d(r, pv) / det;
        cross3d(qv, r, e1);
        const double w = dot3d(d, qv) / det;
        const double s = dot3d(e2, qv) / det;
        const double m = 1e-9;
        if (std::fabs(v) < m || std::fabs(w) < m || std::fabs(1 - v - w) < m || std::fabs(s) < m)
            continue;
        const bool want = v > 0 && w > 0 && v + w < 1 && s > 0;
        hits += want;
        ASSERT_EQ(rayHitsTriangle(o, d, t), want) << i;
        T3DVECF hit;
        const char side = rayTriangleSide(t, o, d, hit);
        if (v > 0 && w > 0 && v + w < 1)
            ASSERT_EQ(side, s > 0 ? '-' : '+') << i;
        else
            ASSERT_EQ(side, '0') << i;
    }
    EXPECT_GT(hits, 500);
}

TEST(Space, AxesProjectionAndCorners)
{
    const T3DVECF xy[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    const T3DVECF yz[3] = {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    const T3DVECF zx[3] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 0}};
    const T3DVECF tie[3] = {{0, 0, 0}, {1, -1, 0}, {0, 0, 1}};  // normal (-1, -1, 0)
    const T3DVECF line[3] = {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
    const T3DVECF bad[3] = {{0, 0, 0}, {1, std::nan(""), 0}, {0, 1, 0}};
    EXPECT_EQ(dominantAxis(xy), 'z');
    EXPECT_EQ(dominantAxis(yz), 'x');
    EXPECT_EQ(dominantAxis(zx), 'y');
    EXPECT_EQ(dominantAxis(tie), 'x');
    EXPECT_EQ(dominantAxis(line), 'x');
    EXPECT_EQ(dominantAxis(bad), '?');

    const T3DVECF q[4] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}};
    double out[8];
    projectQuad(q, 'z', out);
    EXPECT_EQ(out[0], 1.0);
    EXPECT_EQ(out[1], 2.0);
    projectQuad(q, 'y', out);
    EXPECT_EQ(out[2], 6.0);
    EXPECT_EQ(out[3], 4.0);
    projectQuad(q, 'x', out);
    EXPECT_EQ(out[6], 11.0);
    EXPECT_EQ(out[7], 12.0);

    T3DVECF c[8];
    boxCorners(C3DAABB({0, 0, 0}, {1, 2, 3}), c);
    const double want[8][3] = {{0, 0, 0}, {1, 0, 0}, {1, 2, 0}, {0, 2, 0},
                               {0, 0, 3}, {1, 0, 3}, {1, 2, 3}, {0, 2, 3}};
    for (int k = 0; k < 8; ++k) {
        EXPECT_EQ(c[k].x, want[k][0]);
        EXPECT_EQ(c[k].y, want[k][1]);
        EXPECT_EQ(c[k].z, want[k][2]);
    }
}

TEST(Space, RayAgainstQuad)
{
    const T3DVECF q[4] = {{0, 0, 1}, {2, 0, 1}, {2, 2, 1}, {0, 2, 1}};
    EXPECT_TRUE(rayHitsQuad({1, 1, 0}, {0, 0, 1}, q));
    EXPECT_TRUE(rayHitsQuad({2, 2, 0}, {0, 0, 1}, q));
    EXPECT_FALSE(rayHitsQuad({1, 1, 0}, {0, 0, -1}, q));
    EXPECT_FALSE(rayHitsQuad({3, 1, 0}, {0, 0, 1}, q));
    EXPECT_TRUE(rayHitsQuad({-1, 1, 1}, {1, 0, 0}, q));   // in the plane, crossing
    EXPECT_FALSE(rayHitsQuad({-1, 3, 1}, {1, 0, 0}, q));  // in the plane, beside
    EXPECT_FALSE(rayHitsQuad({1, 1, 0}, {0, 0, 0}, q));
}

TEST(Space, SegmentAgainstSection)
{
    const TSECTOR s = section(0, 90, {0, 0, 1});
    // An end point at the height, inside or outside the wedge.
    EXPECT_TRUE(segmentHitsSector({2, 2, 1}, {2, 2, 5}, s));
    EXPECT_FALSE(segmentHitsSector({-2, 2, 1}, {-2, 2, 5}, s));
    EXPECT_TRUE(segmentHitsSector({3, 0, 1}, {3, 0, -5}, s));  // on a bounding ray
    EXPECT_FALSE(segmentHitsSector({2, 2, 2}, {2, 2, 5}, s));  // above
    EXPECT_TRUE(segmentHitsSector({2, 2, 0}, {2, 2, 2}, s));   // crossing inside
    EXPECT_TRUE(segmentHitsSector({2, 2, 2}, {2, 2, 0}, s));
    EXPECT_FALSE(segmentHitsSector({-2, 2, 0}, {-2, 2, 2}, s));
    EXPECT_TRUE(segmentHitsSector({5, -1, 1}, {-1, 5, 1}, s));  // in the plane
    // Wider than a half-turn: a crossing at 250 degrees lies in [10, 300]
    // though it is right of the 10-degree line.
    const TSECTOR wide = section(10, 300, {0, 0, 0});
    const T2DVECF at250{5 * std::cos(250 * M_PI / 180), 5 * std::sin(250 * M_PI / 180)};
    EXPECT_TRUE(segmentHitsSector({at250.x, at250.y, -1}, {at250.x, at250.y, 1}, wide));
    const T2DVECF at330{5 * std::cos(330 * M_PI / 180), 5 * std::sin(330 * M_PI / 180)};
    EXPECT_FALSE(segmentHitsSector({at330.x, at330.y, -1}, {at330.x, at330.y, 1}, wide));
}

TEST(Space, SegmentAgainstSectionMatchesWedgeOracle)
{
    std::mt19937_64 rng(32);
    std::uniform_real_distribution<double> u(-10, 10), ang(0, 360);
    int wideHits = 0;
    for (int i = 0; i < 20000; ++i) {
        const TSECTOR s = section(ang(rng), ang(rng), {u(rng), u(rng), u(rng)});
        const T3DVECF a{u(rng), u(rng), u(rng)}, b{u(rng), u(rng), u(rng)};
        if ((a.z - s.apex.z) * (b.z - s.apex.z) >= 0)
            continue;
        const double t = (s.apex.z - a.z) / (b.z - a.z);
        const T2DVECF x{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        bool near = false;
        const bool want = inWedge(x, s, near);
        if (near)
            continue;
        double width = s.to - s.from;
        if (width < 0)
            width += 360;
        wideHits += want && width > 180;
        ASSERT_EQ(segmentHitsSector(a, b, s), want) << i << " width " << width;
    }
    EXPECT_GT(wideHits, 100);
}

TEST(Space, TriangleAgainstSection)
{
    const TSECTOR s = section(0, 90, {0, 0, 1});
    // Entirely above the height, though its projection covers the apex.
    EXPECT_FALSE(sectorHitsTriangle({-5, -5, 2}, {5, -5, 2}, {0, 5, 3}, s));
    // Meets the plane in a segment that crosses the wedge with both crossing
    // points outside it: found through a bounding ray.
    EXPECT_TRUE(sectorHitsTriangle({5, -1, 0}, {-1, 5, 0}, {2, 2, 9}, s));
    EXPECT_FALSE(sectorHitsTriangle({-5, -1, 0}, {-1, -5, 0}, {-2, -2, 9}, s));
    EXPECT_TRUE(sectorHitsTriangle({-5, -5, 1}, {5, -5, 1}, {0, 5, 1}, s));  // in the plane
}

TEST(Space, TriangleAgainstSectionMatchesSampling)
{
    std::mt19937_64 rng(33);
    std::uniform_real_distribution<double> u(-10, 10), ang(0, 360);
    int hits = 0, checked = 0;
    for (int i = 0; i < 4000; ++i) {
        const TSECTOR s = section(ang(rng), ang(rng), {u(rng) / 3, u(rng) / 3, u(rng) / 3});
        const T3DVECF t[3] = {{u(rng), u(rng), u(rng)}, {u(rng), u(rng), u(rng)},
                              {u(rng), u(rng), u(rng)}};
        T2DVECF p, q;
        bool want = false, near = false;
        if (slice(t, s.apex.z, p, q)) {
            for (int k = 0; k <= 1000 && !want; ++k) {
                const double f = k / 1000.0;
                want = inWedge({p.x + f * (q.x - p.x), p.y + f * (q.y - p.y)}, s, near);
            }
            // The apex inside the slice is decided by the rays, too close to
            // sample.
            if (!want && distancePointSegment2d({s.apex.x, s.apex.y}, p, q) < 1e-2)
                near = true;
            if (!want) {
                // Sampling may step over a thin crossing near the wedge edge.
                for (double deg : {s.from, s.to})
                    if (segmentHitsRay2d(p, q, {s.apex.x, s.apex.y},
                                         {std::cos(deg * M_PI / 180), std::sin(deg * M_PI / 180)}))
                        near = true;
            }
        }
        if (near)
            continue;
        ++checked;
        hits += want;
        ASSERT_EQ(sectorHitsTriangle(t[0], t[1], t[2], s), want) << i;
        // The box of a touched triangle is touched too.
        C3DAABB box;
        for (const T3DVECF& v : t)
            box.include(v);
        if (want) {
            ASSERT_TRUE(sectorHitsBox(box, s)) << i;
        }
    }
    EXPECT_GT(hits, 200);
    EXPECT_GT(checked, 2000);
}

// The floating-point decisions never contradict the exact test, at every
// scale, for cuts placed from far off to a few ulps off a bounding ray.
TEST(Space, CutSignNeverContradictsTheExactTest)
{
    std::mt19937_64 rng(35);
    std::uniform_real_distribution<double> u(-1, 1), ang(0, 360);
    const double offsets[] = {0.0, 1e-16, 1e-14, 1e-12, 1e-10, 1e-7, 1e-3, 0.3};
    int decided = 0, undecided = 0, cornersOut = 0;
    for (double scale : {1.0, 0x1p-500, 0x1p+500, 3e5}) {
        for (int i = 0; i < 400; ++i) {
            TSECTOR s = section(ang(rng), ang(rng), {u(rng) * scale, u(rng) * scale, u(rng) * scale});
            // One crossing near a bounding ray (or anywhere), the other anywhere.
            const double deg = i % 2 ? s.from : s.to;
            const double r = (u(rng) + 1.5) * scale;
            const double off = offsets[i % 8] * scale * (i % 3 ? 1 : -1);
            const double c = std::cos(deg * M_PI / 180), sn = std::sin(deg * M_PI / 180);
            const T3DVECF near{s.apex.x + r * c - off * sn, s.apex.y + r * sn + off * c, s.apex.z};
            const T3DVECF far{s.apex.x + u(rng) * 2 * scale, s.apex.y + u(rng) * 2 * scale, s.apex.z};
            const double dz = (u(rng) + 1.5) * scale;
            // Corners above and below each crossing, so the plane cuts two edges.
            const T3DVECF a{near.x - 0.1 * scale, near.y, s.apex.z + dz};
            const T3DVECF b{2 * near.x - a.x, 2 * near.y - a.y, s.apex.z - dz};
            const T3DVECF e{2 * far.x - a.x, 2 * far.y - a.y, s.apex.z - dz};
            const T3DVECF tri[3] = {a, b, e};
            double cut[4];
            if (sectionTriangleZ(tri, s.apex.z, cut) != 2 || a.z == s.apex.z || b.z == s.apex.z)
                continue;
            double big = std::fabs(s.apex.x) > std::fabs(s.apex.y) ? std::fabs(s.apex.x) : std::fabs(s.apex.y);
            for (const T3DVECF& p : tri)
                big = std::max({big, std::fabs(p.x), std::fabs(p.y)});
            const int8_t sign = sectorCutSign(cut, big, s);
            const bool exact = sectorHitsTriangle(a, b, e, s);
            if (sectorMissesCorners(tri, big, s)) {
                ++cornersOut;
                ASSERT_FALSE(exact) << "scale " << scale << " case " << i;
            }
            if (sign == 0) {
                ++undecided;
                continue;
            }
            ++decided;
            ASSERT_EQ(sign > 0, exact) << "scale " << scale << " case " << i;
        }
    }
    // Corners anywhere: the ones plainly outside never hide a hit.
    for (int i = 0; i < 1500; ++i) {
        const TSECTOR s = section(ang(rng), ang(rng), {u(rng), u(rng), u(rng)});
        const T3DVECF tri[3] = {{u(rng) * 9, u(rng) * 9, u(rng)}, {u(rng) * 9, u(rng) * 9, u(rng)},
                                {u(rng) * 9, u(rng) * 9, u(rng)}};
        if (sectorMissesCorners(tri, 9.0, s)) {
            ++cornersOut;
            ASSERT_FALSE(sectorHitsTriangle(tri[0], tri[1], tri[2], s)) << "corners case " << i;
        }
    }
    EXPECT_GT(decided, 1000);
    EXPECT_GT(undecided, 50);
    EXPECT_GT(cornersOut, 150);
}

TEST(Space, BoxAgainstSection)
{
    const C3DAABB box({0, 0, 0}, {2, 2, 2});
    EXPECT_TRUE(sectorHitsBox(box, section(200, 210, {1, 1, 1})));   // apex inside
    EXPECT_TRUE(sectorHitsBox(box, section(200, 210, {2, 1, 2})));   // apex on the box
    EXPECT_FALSE(sectorHitsBox(box, section(0, 360 - 1e-9, {5, 5, 3})));  // above
    EXPECT_TRUE(sectorHitsBox(box, section(170, 190, {5, 1, 1})));   // ray through faces
    EXPECT_TRUE(sectorHitsBox(box, section(180, 270, {5, 5, 1})));   // corner edge inside
    EXPECT_FALSE(sectorHitsBox(box, section(0, 90, {5, 5, 1})));
    // Wide wedge around the box direction.
    EXPECT_TRUE(sectorHitsBox(box, section(190, 170, {5, 1, 1})));
}

TEST(Space, HorizontalSectionCases)
{
    double out[4];
    auto run = [&](T3DVECF a, T3DVECF b, T3DVECF c, double h) {
        const T3DVECF t[3] = {a, b, c};
        return int(sectionTriangleZ(t, h, out));
    };
    EXPECT_EQ(run({0, 0, 1}, {1, 0, 2}, {0, 1, 3}, 0.5), 0);
    EXPECT_EQ(out[0], DBL_MAX);
    EXPECT_EQ(out[3], DBL_MAX);
    EXPECT_EQ(run({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, 1), 3);
    EXPECT_EQ(run({0, 0, 1}, {1, 0, 1}, {0, 1, 1}, 2), 0);
    EXPECT_EQ(run({0, 0, -1}, {0, 0, -1}, {0, 1, 3}, 0), 0);  // two equal vertices
    EXPECT_EQ(run({0, 0, 0}, {1, 0, -1}, {0, 1, -2}, 0), 1);  // vertex on, others below
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], 0.0);
    EXPECT_EQ(out[3], 0.0);
    // Vertex 1 on the plane, vertex 0 below, vertex 2 above: slots 1 and 2.
    EXPECT_EQ(run({0, 0, -1}, {2, 0, 0}, {0, 2, 1}, 0), 2);
    EXPECT_EQ(out[0], 2.0);
    EXPECT_EQ(out[1], 0.0);
    EXPECT_DOUBLE_EQ(out[2], 0.0);
    EXPECT_DOUBLE_EQ(out[3], 1.0);
    // Edge in the plane: forward when the third vertex is below, else reversed.
    EXPECT_EQ(run({0, 0, 0}, {3, 0, 0}, {0, 3, -1}, 0), 2);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[2], 3.0);
    EXPECT_EQ(run({0, 0, 0}, {3, 0, 0}, {0, 3, 1}, 0), 2);
    EXPECT_EQ(out[0], 3.0);
    EXPECT_EQ(out[2], 0.0);
    // Two crossings, slots 0 and 2.
    EXPECT_EQ(run({0, 0, 1}, {2, 0, -1}, {0, 2, -1}, 0), 2);
    EXPECT_DOUBLE_EQ(out[0], 1.0);
    EXPECT_DOUBLE_EQ(out[3], 1.0);
    EXPECT_EQ(run({0, 0, 1}, {2, 0, -1}, {0, 2, -1}, std::nan("")), 0);
}

TEST(Space, SharedEdgesCrossAtIdenticalPoints)
{
    std::mt19937_64 rng(34);
    std::uniform_real_distribution<double> u(-10, 10);
    for (int i = 0; i < 2000; ++i) {
        const T3DVECF p{u(rng), u(rng), u(rng)}, q{u(rng), u(rng), u(rng)};
        const T3DVECF r{u(rng), u(rng), u(rng)}, s{u(rng), u(rng), u(rng)};
        const double h = std::min(p.z, q.z) + (std::fabs(p.z - q.z)) * 0.37;
        const T3DVECF t1[3] = {p, q, r}, t2[3] = {q, p, s};
        double o1[4], o2[4];
        if (sectionTriangleZ(t1, h, o1) != 2 || sectionTriangleZ(t2, h, o2) != 2)
            continue;
        // The crossing of edge p-q is one end of both pieces, bit for bit.
        const bool shared = (o1[0] == o2[0] && o1[1] == o2[1]) || (o1[0] == o2[2] && o1[1] == o2[3]) ||
                            (o1[2] == o2[0] && o1[3] == o2[1]) || (o1[2] == o2[2] && o1[3] == o2[3]);
        ASSERT_TRUE(shared) << i;
    }
}

TEST(Space, RealMeshSectionsWeldExactly)
{
    const auto files = stlfx::realDataStlFiles();
    if (files.empty())
        GTEST_SKIP() << "CALVORA_REALDATA stl meshes not available";
    for (const std::string& f : files) {
        T3DMESH m;
        ASSERT_TRUE(stlfx::readStl(f, m)) << f;
        double zmin = DBL_MAX, zmax = -DBL_MAX;
        for (uint32_t v = 0; v < m.vertexCount; ++v) {
            zmin = std::min(zmin, m.vertices[v].z);
            zmax = std::max(zmax, m.vertices[v].z);
        }
        std::map<std::pair<uint32_t, uint32_t>, int> edgeUse;
        for (uint32_t t = 0; t < m.triangleCount; ++t)
            for (int k = 0; k < 3; ++k) {
                uint32_t a = m.triangles[3 * t + k], b = m.triangles[3 * t + (k + 1) % 3];
                edgeUse[{std::min(a, b), std::max(a, b)}]++;
            }
        for (double frac : {0.25, 0.5, 0.75}) {
            const double h = zmin + frac * (zmax - zmin);
            bool vertexOnPlane = false;
            for (uint32_t v = 0; v < m.vertexCount; ++v)
                vertexOnPlane = vertexOnPlane || m.vertices[v].z == h;
            if (vertexOnPlane)
                continue;
            std::map<std::pair<double, double>, int> ends;
            for (uint32_t t = 0; t < m.triangleCount; ++t) {
                const T3DVECF tri[3] = {m.vertices[m.triangles[3 * t]],
                                        m.vertices[m.triangles[3 * t + 1]],
                                        m.vertices[m.triangles[3 * t + 2]]};
                double o[4];
                if (sectionTriangleZ(tri, h, o) == 2) {
                    ends[{o[0], o[1]}]++;
                    ends[{o[2], o[3]}]++;
                }
            }
            int oddEdges = 0, crossing = 0;
            for (const auto& [e, n] : edgeUse) {
                const double za = m.vertices[e.first].z, zb = m.vertices[e.second].z;
                if ((za - h) * (zb - h) < 0) {
                    ++crossing;
                    oddEdges += n % 2;
                }
            }
            int oddEnds = 0;
            for (const auto& [pt, n] : ends)
                oddEnds += n % 2;
            ASSERT_GT(crossing, 0);
            // Every interior crossing is shared bit for bit by both triangles.
            EXPECT_EQ(oddEnds, oddEdges) << f << " h=" << h;
        }
        releaseMesh(m);
    }
}
