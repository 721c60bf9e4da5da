// Profiles, cylinders, the most represented plane of a polyline and ruled meshes.
#include <gtest/gtest.h>
#include <cmath>
#include <numbers>
#include "qx/exception.h"
#include "qxGeo/cylinder.h"
#include "qxGeo/polyline2d.h"
#include "qxGeo/polylinefactory.h"
#include "qxGeo/ruledMesh.h"

using qxGeo::point3d;
using qxGeo::vector3d;

TEST(Shapes, CircleOutlineKeepsItsTolerance) {
    struct row {
        double radius, tol;
        double expectedTol;  // what the outline keeps
    };
    // A tolerance of 0, or one larger than the radius, gives way to a hundredth of the radius:
    // both rows of radius 0.2 expect 0.002. A coarse tolerance still below the radius, 0.9 for
    // radius 1, is kept.
    const row rows[] = {{1.0, 0.01, 0.01}, {5.0, 0.001, 0.001}, {0.2, 0.0, 0.002}, {0.2, 0.5, 0.002}, {1.0, 0.9, 0.9}};
    for (const row& r : rows) {
        qxGeo::circle2d c(qxGeo::point2d::kOrigin, r.radius);
        EXPECT_EQ(c.clone()->radius(), r.radius);
        qxGeo::polyline3d out;
        qxGeo::polylinefactory::generateShapePolyline(c, r.tol, out);
        ASSERT_GE(out.nrOfPoints(), 4u);
        EXPECT_TRUE(out.isClosed(0));
        EXPECT_TRUE(out.pointAt(0).isEqualTo({r.radius, 0, 0}, 1e-12));
        for (size_t i = 0; i + 1 < out.nrOfPoints(); ++i) {
            const point3d a = out.pointAt(i), b = out.pointAt(i + 1);
            EXPECT_NEAR(a.asVector().length(), r.radius, 1e-12);
            EXPECT_EQ(a.z(), 0);
            // The z part of the cross product of two successive points, seen from the centre, is
            // positive when the step turns left.
            EXPECT_GT(a.x() * b.y() - a.y() * b.x(), 0);  // counter-clockwise
            const vector3d mid = (a.asVector() + b.asVector()) * 0.5;
            // A chord strays farthest from its circle at its midpoint, so radius minus the
            // midpoint's distance from the centre is the error of the whole chord.
            EXPECT_LE(r.radius - mid.length(), r.expectedTol + 1e-12);
        }
    }
    // The outline starts with a point in it, so that being empty afterwards shows a radius of 0
    // clears the output and not merely adds nothing.
    qxGeo::polyline3d none({{1, 1, 1}});
    qxGeo::polylinefactory::generateShapePolyline(qxGeo::circle2d(qxGeo::point2d::kOrigin, 0), 0.01, none);
    EXPECT_TRUE(none.empty());
    // A circle about another centre keeps it.
    qxGeo::polyline3d off;
    qxGeo::polylinefactory::generateShapePolyline(qxGeo::circle2d({2, -1}, 0.5), 0.01, off);
    for (const point3d& p : off) EXPECT_NEAR(p.distanceTo({2, -1, 0}), 0.5, 1e-12);
}

// A radius far beyond any part's (from a broken file) keeps the outline to a few thousand
// points, still round.
TEST(Shapes, CircleOutlineOfAHugeRadiusStaysSmall) {
    // The largest radius stays at 1e150 because lengths square the coordinates: 1e300 still fits a
    // double.
    for (double radius : {1e11, 1e15, 1e150}) {
        qxGeo::polyline3d out;
        qxGeo::polylinefactory::generateShapePolyline(qxGeo::circle2d(qxGeo::point2d::kOrigin, radius), 0.01, out);
        // The lower bound keeps the cap on the points from making the circle coarse; the upper one
        // keeps the memory small.
        EXPECT_GT(out.nrOfPoints(), 1000u) << radius;
        EXPECT_LT(out.nrOfPoints(), 5000u) << radius;
        for (const point3d& p : out) EXPECT_NEAR(p.asVector().length() / radius, 1, 1e-12) << radius;
    }
}

// Chords enough for the tolerance, at most 65,536: where 1 - tol / r rounds to 1 (a radius of
// 1e20, a connector diameter from a nesting scene) the count was an infinite double made int.
TEST(Shapes, CircularPolylinePointCounts) {
    // For radius 10 a chord may span 2 * acos(1 - 0.1 / 10) = 0.283 radians, and 2 * pi / 0.283 =
    // 22.2 rounds up to 23. By the same sum radius 1 would need 7, but 8 is the least, as the row
    // of radius 0 shows. Radius 1e9 would need over 200,000 and meets the cap.
    const struct {
        double radius;
        size_t points;
    } rows[] = {{1, 8}, {10, 23}, {-10, 23}, {1e9, 65536}, {1e20, 65536}, {0, 8}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.radius);
        const qxGeo::polyline2d c = qxGeo::polylinefactory::generateCircularPolyline(r.radius, 0.1, {3, 4});
        ASSERT_EQ(c.nrOfPoints(), r.points);
        // A negative radius counts by its size, so the first point lies to the right of the centre
        // in each row. The tolerance grows with the radius; for radius 0 it is 0 and x must be
        // exactly 3.
        EXPECT_NEAR(c.pointAt(0).x(), 3 + std::fabs(r.radius), 1e-9 * std::fabs(r.radius));
        EXPECT_EQ(c.pointAt(0).y(), 4);
    }
}

// Round joins of a long offset stay a few thousand points; one beyond the range of the region
// operations is refused instead of running out of memory or overflowing.
TEST(Shapes, OffsetOfASquareAtAnyDistance) {
    const qxGeo::polyline2d square({{0, 0}, {0, 10}, {10, 10}, {10, 0}});  // clockwise: grows
    for (double d : {1.0, 1e3, 1e6, 1e9}) {
        qxGeo::polyline2d out;
        ASSERT_TRUE(square.getOffset(d, 0.01, out)) << d;
        EXPECT_LT(out.nrOfPoints(), 5000u) << d;
        const qxGeo::boundBox2d box = out.boundingBox();
        // The straight sides move out by the distance itself, so the box shows the offset however
        // coarsely the round corners are cut: 11 at distance 1.
        EXPECT_NEAR(box.maxPoint().x(), 10 + d, 1e-6 * (10 + d)) << d;
        EXPECT_NEAR(box.minPoint().y(), -d, 1e-6 * (10 + d)) << d;
    }
    // The point put in here must be gone at the end, so an old result cannot be taken for a new
    // one.
    qxGeo::polyline2d out({{1, 1}});
    EXPECT_THROW(square.getOffset(1e12, 0.01, out), qx::exception);
    EXPECT_THROW(square.getOffset(-1e300, 0.01, out), qx::exception);
    // Not a number is answered with false, unlike a distance out of range, which throws.
    EXPECT_FALSE(square.getOffset(std::nan(""), 0.01, out));
    EXPECT_TRUE(out.empty());
}

// An outline grown in place (the result into the polyline itself) was emptied before it was
// read: false, and the outline gone.
TEST(Shapes, OffsetIntoThePolylineItself) {
    // The square is clockwise, so 1 grows it and -2 shrinks its side from 10 to 6: both directions
    // have to cope with input and output being one object.
    for (double d : {1.0, -2.0}) {
        SCOPED_TRACE(d);
        const qxGeo::polyline2d square({{0, 0}, {0, 10}, {10, 10}, {10, 0}});
        qxGeo::polyline2d apart;
        ASSERT_TRUE(square.getOffset(d, 0.01, apart));
        qxGeo::polyline2d inPlace = square;
        ASSERT_TRUE(inPlace.getOffset(d, 0.01, inPlace));
        // The points are compared without a tolerance: the call in place has to take the same
        // steps as the one with a separate result.
        EXPECT_EQ(inPlace.points(), apart.points());
    }
}

TEST(Shapes, Cylinder) {
    // The axis is given with length 2 on purpose. Only its direction may count: the top is at z =
    // 3 + 5 = 8, where an axis used as it stands would give 13.
    const qxGeo::cylinder c({1, 2, 3}, {0, 0, 2}, 5, {1, 0, 0}, qx::makeShared<qxGeo::circle2d>(qxGeo::point2d::kOrigin, 0.7), 1.5);
    EXPECT_TRUE(c.topPoint().isEqualTo({1, 2, 8}, 1e-12));
    EXPECT_EQ(c.radius(), 0.7);
    EXPECT_EQ(c.taper(), 1.5);
    // A cylinder without a shape has radius 0 and must not read through the empty pointer.
    EXPECT_EQ(qxGeo::cylinder({0, 0, 0}, {0, 0, 1}, 1, {1, 0, 0}, {}).radius(), 0.0);
}

TEST(Shapes, MostRepresentedPlane) {
    auto ring = [](int n, double z) {
        std::vector<point3d> pts;
        for (int k = 0; k <= n; ++k) {
            // The remainder brings the last point back to angle 0, so it repeats the first bit for
            // bit: ring(12, z) has 13 points, and the counts below include the repeated one.
            const double a = 2 * std::numbers::pi * (k % n) / n;
            pts.emplace_back(std::cos(a), std::sin(a), z);
        }
        return pts;
    };
    std::vector<point3d> bump = ring(12, 2);
    // Point 4 is not the doubled end of the ring, so lifting it takes exactly one of the 13 points
    // out of the plane.
    bump[4] = {bump[4].x(), bump[4].y(), 2.5};
    std::vector<point3d> tilted = ring(12, 0);
    for (auto& p : tilted) p = {p.x(), p.y(), p.x()};  // the plane z = x
    struct row {
        const char* what;
        std::vector<point3d> pts;
        bool found;
        size_t count;
        // A zero normal means that the direction is not checked: points on a line lie in many
        // planes, and any of them will do.
        vector3d normal;
    };
    // Six points of a plane zigzagging between two parallel lines: every candidate triple lies
    // on one of the lines, exactly or but for rounding.
    auto zigzag = [](const point3d& base, const vector3d& along, const vector3d& across) {
        std::vector<point3d> pts;
        for (int k = 0; k < 3; ++k) {
            pts.push_back(base + along * k);
            pts.push_back(base + along * k + across);
        }
        return pts;
    };
    const row rows[] = {
        {"flat ring", ring(12, 2), true, 13, {0, 0, 1}},
        {"one point off", bump, true, 12, {0, 0, 1}},
        {"tilted ring", tilted, true, 13, vector3d(-1, 0, 1).normalized()},
        {"on a line", {{0, 0, 0}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, true, 4, {}},
        {"zigzag", zigzag({0, 0, 0}, {1, 2, 0}, {0, 0, 1}), true, 6, vector3d(2, -1, 0).normalized()},
        {"zigzag rounded", zigzag({1.1, 2.3, 4.7}, vector3d(0.1, 0.3, 0.7) * 13.1, {0.3, -0.1, 0.2}), true, 6,
         vector3d(0.1, 0.3, 0.7).cross({0.3, -0.1, 0.2}).normalized()},
        {"two points", {{0, 0, 0}, {1, 0, 0}}, false, 0, {}},
        {"one spot", {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}, false, 0, {}},
    };
    for (const row& r : rows) {
        qxGeo::plane3d plane;
        // When no plane is found the count has to be left as it was, which a starting value that
        // no row expects makes visible.
        size_t count = 99;
        ASSERT_EQ(qxGeo::polyline3d(r.pts).mostRepresentedPlane(0.01, plane, count), r.found) << r.what;
        if (!r.found) {
            EXPECT_EQ(count, 99u) << r.what;
            continue;
        }
        EXPECT_EQ(count, r.count) << r.what;
        if (r.normal.length() > 0) {
            // A plane may face either way, so the opposite normal is as good.
            EXPECT_TRUE(plane.normal().isDegAngleEqualTo(r.normal, 1e-6) ||
                        plane.normal().isDegAngleEqualTo(-r.normal, 1e-6)) << r.what;
        }
        if (r.count == r.pts.size()) {
            // Where the count takes in the whole polyline, the plane itself has to pass within the
            // tolerance of each point, not just report the number.
            for (const point3d& p : r.pts) EXPECT_NEAR(plane.distanceTo(p), 0, 0.01) << r.what;
        }
    }
}

TEST(Shapes, RuledMesh) {
    // Two half rounds of three points, one above the other, span two quads and so four triangles.
    const qxGeo::polyline3d a({{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}}), b({{1, 0, 2}, {0, 1, 2}, {-1, 0, 2}});
    for (bool share : {true, false})
        for (bool forward : {true, false}) {
            qxGeo::mesh3d m;
            m.addPoint({9, 9, 9});  // what is there stays
            qxGeo::meshfactory::appendRuledMesh(a, b, m, share, forward);
            ASSERT_EQ(m.nrOfPatches(), 4u);
            // With the point already there, shared points make 1 + 3 + 3 = 7; otherwise each of
            // the four triangles brings its own three, 1 + 12 = 13.
            EXPECT_EQ(m.nrOfPoints(), share ? 7u : 13u);
            EXPECT_TRUE(m.pointAtTableOffset(0).isEqualTo({9, 9, 9}, 0));
            for (const auto& t : m.patches()) {
                const point3d p = m.pointAtTableOffset(t[0]), q = m.pointAtTableOffset(t[1]), r = m.pointAtTableOffset(t[2]);
                // The cross product of two edges is the triangle's normal by its corner order, so
                // its sign along the outward direction tells which way the triangle is wound.
                const vector3d n = (q - p).cross(r - p);
                const point3d centre((p.asVector() + q.asVector() + r.asVector()) / 3.0);
                // Outwards from the z axis for this counter-clockwise strip, when forward.
                const double out = n.dot(vector3d(centre.x(), centre.y(), 0));
                EXPECT_EQ(out > 0, forward);
            }
        }
    qxGeo::mesh3d m;
    // Polylines of different lengths, three points against one, cannot be paired and are refused.
    EXPECT_THROW(qxGeo::meshfactory::appendRuledMesh(a, qxGeo::polyline3d({{0, 0, 0}}), m, true, true), qx::exception);
    // Two single points pair up but span nothing. The mesh staying empty shows that no points are
    // added either, here or by the refused call before.
    qxGeo::meshfactory::appendRuledMesh(qxGeo::polyline3d({{0, 0, 0}}), qxGeo::polyline3d({{0, 0, 1}}), m, true, true);
    EXPECT_TRUE(m.empty());
}

// Whether a region holds a box, against the area the box keeps when cut by the region.
TEST(Shapes, RegionHoldsABoxExactlyWhenCuttingLeavesItWhole) {
    using qxGeo::point2d;
    using qxGeo::polyline2d;
    const polyline2d square({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    // The notch comes down to (5, 4). A box from 1 to 9 has its four corners in the region and
    // still loses area, so testing corners alone would not do; a box ending at 3.9 passes under
    // the tip.
    const polyline2d notch({{0, 0}, {10, 0}, {10, 10}, {6, 10}, {5, 4}, {4, 10}, {0, 10}});
    const polyline2d hole({{4, 4}, {4, 6}, {6, 6}, {6, 4}});  // clockwise
    auto boxOf = [](double x0, double y0, double x1, double y1) {
        qxGeo::boundBox2d b;
        b.add({x0, y0});
        b.add({x1, y1});
        return b;
    };
    const struct {
        const char* what;
        qxGeo::polyline2dList region;
        qxGeo::boundBox2d box;
        bool held;
    } rows[] = {
        {"inside", {square}, boxOf(1, 1, 9, 9), true},
        {"on the border", {square}, boxOf(0, 0, 10, 10), true},
        {"a hair beyond", {square}, boxOf(1, 1, 10.00001, 9), false},
        {"outside", {square}, boxOf(11, 1, 12, 2), false},
        {"corners inside, a notch reaching in", {notch}, boxOf(1, 1, 9, 9), false},
        {"below the notch", {notch}, boxOf(1, 1, 9, 3.9), true},
        {"over a hole", {square, hole}, boxOf(1, 1, 9, 9), false},
        {"beside a hole", {square, hole}, boxOf(1, 1, 3, 9), true},
        {"a box without width", {square}, boxOf(2, 1, 2, 9), false},
        {"an empty box", {square}, qxGeo::boundBox2d(), false},
        {"an empty region", {}, boxOf(1, 1, 2, 2), false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(qxGeo::polyline_holds(r.region, r.box), r.held) << r.what;
        // An empty box has no corners to make a rectangle from, so only the answer itself is
        // checked.
        if (r.box.isEmpty()) continue;
        const point2d lo = r.box.minPoint(), hi = r.box.maxPoint();
        // The corners run counter-clockwise, which makes the signed area positive; a box without
        // width has area 0.
        const polyline2d rect({lo, {hi.x(), lo.y()}, hi, {lo.x(), hi.y()}});
        qxGeo::polyline2dList cut;
        qxGeo::polyline_intersection(r.region, {rect}, cut);
        const double kept = qxGeo::polyline_area(cut), whole = rect.signedArea();
        // The smallest miss in the table, 0.00001 over a height of 8, costs 8e-5 of area, far
        // above the 1e-9 allowed for rounding. Asking for a positive area keeps a box without
        // width, which loses nothing, from counting as held.
        EXPECT_EQ(whole > 0 && std::fabs(kept - whole) < 1e-9, r.held) << r.what << ": the oracle disagrees";
    }
}
