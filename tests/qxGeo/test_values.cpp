/*
 * Checks the geometry types against values worked out by hand: vectors, matrices, polylines, boxes
 * and planes, and the conversion of vectors, points, matrices and scales to text and back.
 * Comparisons use plain equality where the numbers come out exact and a tolerance where sines,
 * roots or divisions round. Several tests loop over a local table, so a new case is one more row
 * there.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <numbers>
#include "qx/genericValue.h"
#include "qxGeo/boundBox3d.h"
#include "qxGeo/geoException.h"
#include "qxGeo/matrix3d.h"
#include "qxGeo/plane3d.h"
#include "qxGeo/polyline3d.h"
#include "qxGeo/scaleInfo3d.h"

using namespace qxGeo;
constexpr double pi = std::numbers::pi;

namespace {
// Takes the values row by row, with the translation in the fourth column. The list must hold
// exactly sixteen, because the copy takes its length from the list and not from the array.
matrix3d rows(std::initializer_list<double> v) {
    double a[16];
    std::copy(v.begin(), v.end(), a);
    return matrix3d(a);
}
void expectNear(const point3d& a, const point3d& b, double tol = 1e-12) {
    EXPECT_NEAR(a.x(), b.x(), tol);
    EXPECT_NEAR(a.y(), b.y(), tol);
    EXPECT_NEAR(a.z(), b.z(), tol);
}
} // namespace

TEST(Vector3d, ArithmeticAndNorm) {
    const vector3d a(1, 2, 2), b(0, 0, 3);
    EXPECT_EQ(a.dot(b), 6);
    EXPECT_EQ(a.cross(b), vector3d(6, -3, 0));
    EXPECT_EQ(a.length(), 3);
    vector3d n = a;
    EXPECT_TRUE(n.normIt());
    EXPECT_NEAR(n.length(), 1, 1e-15);
    vector3d z;
    EXPECT_FALSE(z.normIt());
    EXPECT_EQ(z, vector3d::kNull);
    vector3d s = a;
    s *= -1.0;
    EXPECT_EQ(s, -a);
}

TEST(Vector3d, AnglesTable) {
    struct row { vector3d a, b, ref; double angle; };
    // An empty ref asks for the plain angle between the two vectors. With a ref the angle runs
    // counter-clockwise about it, so x to y gives 90 degrees about +z but 270 about -z. The 1e-9
    // row needs a method that keeps tiny angles: the cosine would round to 1 and give 0.
    const row rows[] = {
        {{1, 0, 0}, {0, 1, 0}, {}, pi / 2},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, pi / 2},
        {{1, 0, 0}, {0, 1, 0}, {0, 0, -1}, 3 * pi / 2},
        {{1, 0, 0}, {1, 0, 0}, {0, 0, 1}, 0},
        {{1, 0, 0}, {-1, 0, 0}, {}, pi},
        {{1, 0, 0}, {1, 1e-9, 0}, {}, 1e-9},
        {{0, 0, 2}, {0, 0, 0}, {}, 0},
    };
    for (const row& r : rows) {
        const double got = r.ref == vector3d() ? r.a.angleTo(r.b) : r.a.angleTo(r.b, r.ref);
        EXPECT_NEAR(got, r.angle, 1e-15 + r.angle * 1e-12);
    }
    // The tolerance is in degrees: 0.00001 sideways tilts by about 0.0006 degrees, 0.001 by about
    // 0.057, which is over 0.01. The opposite vector is 180 degrees off, so direction counts.
    EXPECT_TRUE(vector3d(0, 0, 1).isDegAngleEqualTo({0, 0.00001, 1}, 0.01));
    EXPECT_FALSE(vector3d(0, 0, 1).isDegAngleEqualTo({0, 0.001, 1}, 0.01));
    EXPECT_FALSE(vector3d(0, 0, 1).isDegAngleEqualTo({0, 0, -1}, 1));
}

TEST(Matrix3d, ProductsAgainstHandValues) {
    const matrix3d shear = rows({1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const matrix3d b = rows({1, 0, 0, 3, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_EQ(shear * b, rows({1, 4, 0, 3, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}));

    matrix3d t, s;
    t.setToTranslation({1, 2, 3});
    s.setToScale(2);
    // The right-hand factor acts first: scaling gives (2, 2, 2) and the shift then (3, 4, 5). The
    // other way round the shift gives (2, 3, 4), doubled to (4, 6, 8).
    EXPECT_EQ((t * s) * point3d(1, 1, 1), point3d(3, 4, 5));
    EXPECT_EQ((s * t) * point3d(1, 1, 1), point3d(4, 6, 8));
    EXPECT_EQ(t * vector3d(1, 1, 1), vector3d(1, 1, 1)); // vectors do not move
    EXPECT_EQ(matrix3d() * point3d(7, 8, 9), point3d(7, 8, 9));
}

TEST(Matrix3d, RotationsTable) {
    struct row { double deg; vector3d axis; point3d through, in, out; };
    // In the second row the axis runs through (1, 0, 0): the point's offset (1, 0, 0) turns to (0,
    // 1, 0), and adding the axis point gives (1, 1, 0). The axis of length 5 shows that its length
    // must not matter.
    const row rows[] = {
        {90, {0, 0, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
        {90, {0, 0, 1}, {1, 0, 0}, {2, 0, 0}, {1, 1, 0}},
        {180, {1, 0, 0}, {0, 0, 0}, {0, 1, 2}, {0, -1, -2}},
        {-90, {0, 0, 5}, {0, 0, 0}, {1, 0, 0}, {0, -1, 0}},
        {120, {1, 1, 1}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}},
    };
    for (const row& r : rows) {
        matrix3d m;
        m.setToRotation(r.deg * pi / 180, r.axis, r.through);
        expectNear(m * r.in, r.out);
    }
    matrix3d m;
    EXPECT_THROW(m.setToRotation(1, vector3d(), point3d()), qx::exception);
}

TEST(Matrix3d, InversesAgainstHandValues) {
    // Powers of two on the diagonal keep the inverse exact. Its last column is the negated shift
    // over the scale: -1 / 2, -2 / 4 and -3 / 0.5 = -6.
    const matrix3d scaled = rows({2, 0, 0, 1, 0, 4, 0, 2, 0, 0, 0.5, 3, 0, 0, 0, 1});
    EXPECT_EQ(scaled.inverse(), rows({0.5, 0, 0, -0.5, 0, 0.25, 0, -0.5, 0, 0, 2, -6, 0, 0, 0, 1}));
    const matrix3d mixed = rows({1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 0, 0, 0, 0, 1});
    EXPECT_TRUE(mixed.inverse().isEqualTo(
        rows({0.5, -0.5, 0.5, 0, 0.5, 0.5, -0.5, 0, -0.5, 0.5, 0.5, 0, 0, 0, 0, 1}), 1e-15));

    matrix3d r;
    r.setToRotation(0.7, {1, 2, 3}, {4, -5, 6});
    matrix3d inv = r;
    inv.invertIt();
    EXPECT_TRUE((r * inv).isEqualTo(matrix3d::kIdent, 1e-14));
    EXPECT_TRUE((inv * r).isEqualTo(matrix3d::kIdent, 1e-14));
}

TEST(Matrix3d, SingularOrNonFiniteThrows) {
    const double nan = std::nan(""), inf = INFINITY;
    // The first matrix has proportional rows, and the fourth is sound but for a nan in its
    // translation. In the last one 1e300 and 1e-300 multiply to about 1, so comparing the
    // determinant with zero would not catch it.
    const matrix3d bad[] = {
        rows({1, 2, 3, 0, 2, 4, 6, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
        rows({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}),
        rows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}),
        rows({1, 0, 0, nan, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
        rows({inf, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
        rows({1e300, 0, 0, 0, 0, 1e-300, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}),
    };
    for (const matrix3d& m : bad) {
        EXPECT_THROW(m.inverse(), matrixException);
        matrix3d c = m;
        EXPECT_THROW(c.invertIt(), qx::exception);
        // Bytes are compared because nan never equals itself, so == would fail even on an
        // untouched matrix.
        EXPECT_EQ(std::memcmp(&c, &m, sizeof m), 0) << "a failed inversion leaves the matrix";
    }
}

TEST(Matrix3d, CoordSystem) {
    matrix3d m;
    m.setCoordSystem({1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1});
    EXPECT_EQ(m * point3d(1, 0, 0), point3d(1, 3, 3));
    point3d o;
    vector3d x, y, z;
    EXPECT_TRUE(m.getCoordSystem(o, x, y, z));
    EXPECT_EQ(o, point3d(1, 2, 3));
    EXPECT_EQ(y, vector3d(-1, 0, 0));
    // The x axis has length 2, so the matrix no longer counts as a system of unit axes.
    m.setCoordSystem({}, {2, 0, 0}, {0, 1, 0}, {0, 0, 1});
    EXPECT_FALSE(m.getCoordSystem(o, x, y, z));
}

TEST(TextForms, ReadBackExactly) {
    auto* conv = qx::typeconvert::typeConversionManager::instance();
    const vector3d v(0.1, -2.5e-300, 1.0 / 3.0);
    qx::string text;
    ASSERT_TRUE(conv->convert(text, v));
    EXPECT_EQ(text, u"0.1 -2.5e-300 0.3333333333333333");
    vector3d back;
    ASSERT_TRUE(conv->convert(back, text));
    EXPECT_EQ(back, v);

    const point3d p(1e17, -0.0, 123.456);
    point3d pb;
    ASSERT_TRUE(conv->convert(text, p));
    ASSERT_TRUE(conv->convert(pb, text));
    EXPECT_EQ(pb, p);

    matrix3d m, mb;
    m.setToRotation(0.3, {1, 1, 0}, {2, 3, 4});
    ASSERT_TRUE(conv->convert(text, m));
    ASSERT_TRUE(conv->convert(mb, text));
    EXPECT_EQ(mb, m);

    // Through a generic value, as fields and settings hold them.
    qx::genericValue g(qx::string(u" 1,2\t3 "));
    vector3d gv;
    ASSERT_TRUE(g.getValue(gv));
    EXPECT_EQ(gv, vector3d(1, 2, 3));
}

TEST(TextForms, RefusesBadTexts) {
    auto* conv = qx::typeconvert::typeConversionManager::instance();
    for (const char16_t* t : {u"", u"1 2", u"1 2 3 4", u"1 nan 3", u"1 inf 3", u"a b c", u"1 2 3x", u"1 2 \u00e43"}) {
        // The nines show whether a refused text wrote any part of the vector before the error was
        // found.
        vector3d v(9, 9, 9);
        EXPECT_FALSE(conv->convert(v, qx::string(t))) << qx::string(t).toUtf8();
        EXPECT_EQ(v, vector3d(9, 9, 9));
    }
    matrix3d m;
    EXPECT_FALSE(conv->convert(m, qx::string(u"1 0 0 0 0 1 0 0 0 0 1 0 0 0 0")));
}

TEST(TextForms, ScalesPerAxis) {
    EXPECT_EQ(scaleInfo3d(), scaleInfo3d(1, 1, 1));
    // A stock property holds either the scale itself or its text.
    const scaleInfo3d s(1.2345, 1.0, 1.25);
    qx::genericValue held(s), text(qx::string(u"1.2345, 1 1.25"));
    scaleInfo3d a, b;
    ASSERT_TRUE(held.getValue(a));
    ASSERT_TRUE(text.getValue(b));
    EXPECT_EQ(a, s);
    EXPECT_EQ(b, s);
    qx::string back;
    ASSERT_TRUE(held.getValue(back));
    EXPECT_EQ(back, u"1.2345 1 1.25");
    for (const char16_t* t : {u"", u"1.1", u"1 1", u"1 1 1 1", u"1 nan 1"}) {
        scaleInfo3d v(9, 9, 9);
        EXPECT_FALSE(qx::genericValue(qx::string(t)).getValue(v)) << qx::string(t).toUtf8();
        EXPECT_EQ(v, scaleInfo3d(9, 9, 9));
    }
}

TEST(Polyline3d, CloseAndLength) {
    struct row { std::vector<point3d> in; size_t after; };
    // Two points get a third, the way back to the start. In the last row the end lies 1e-13 from
    // the start, within 1e-12, so nothing is added.
    const row rows[] = {
        {{}, 0},
        {{{1, 1, 1}}, 1},
        {{{0, 0, 0}, {1, 0, 0}}, 3},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 4},
        {{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 1e-13}}, 4},
    };
    for (const row& r : rows) {
        polyline3d p(r.in);
        p.close(1e-12);
        EXPECT_EQ(p.nrOfPoints(), r.after);
        if (r.after >= 3) {
            EXPECT_TRUE(p.isClosed(1e-12));
            EXPECT_TRUE(p.pointAt(p.nrOfPoints() - 1).isEqualTo(r.in.front(), 1e-12));
        }
    }
    polyline3d sq({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}});
    EXPECT_EQ(sq.length(), 3);
    sq.close(0);
    EXPECT_EQ(sq.length(), 4);
    matrix3d t;
    t.setToScale(2);
    sq.transformBy(t);
    EXPECT_EQ(sq.length(), 8);
}

TEST(BoundBoxAndPlane, Basics) {
    boundBox3d b;
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(b.extent(), vector3d());
    b.add({1, 5, -2});
    b.add({-1, 2, 4});
    // The first point has to set both corners: a box starting at the origin would give 0 as the
    // lowest y, not 2.
    EXPECT_EQ(b.minPoint(), point3d(-1, 2, -2));
    EXPECT_EQ(b.maxPoint(), point3d(1, 5, 4));
    EXPECT_EQ(b.center(), point3d(0, 3.5, 1));
    EXPECT_TRUE(b.contains({0, 3, 0}));
    EXPECT_FALSE(b.contains({0, 6, 0}));

    const plane3d pl({0, 0, 1}, {0, 0, 2});
    // The normal is brought to unit length; with (0, 0, 2) as given, the distance 4 - 1 = 3 would
    // come out doubled. The sign tells the side: -1 - 1 = -2 lies behind the normal.
    EXPECT_EQ(pl.normal(), vector3d(0, 0, 1));
    EXPECT_EQ(point3d(5, 5, 4).distanceTo(pl), 3);
    EXPECT_EQ(pl.distanceTo({0, 0, -1}), -2);
    EXPECT_THROW(plane3d({}, {}), qx::exception);
}
