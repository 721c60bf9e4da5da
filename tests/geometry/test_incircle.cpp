#include "qxMaxInner2dCircle/maxCir.h"
#include "qxMaxInner2dCircleMacro/insMac.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

using Poly = std::vector<T2DVECF>;

struct Set2
{
    std::vector<Poly> polys;
    std::vector<T2DPOLY> items;
    T2DPOLYSET set()
    {
        items.clear();
        for (Poly& p : polys)
            items.push_back({p.data(), uint32_t(p.size())});
        return {items.data(), uint32_t(items.size())};
    }
};

struct Result
{
    int32_t status;
    double c[3];
    T2DVECF contact;
};

Result insMac(std::vector<Poly> polys)
{
    Set2 s{std::move(polys), {}};
    const T2DPOLYSET set = s.set();
    Result r{0, {NAN, NAN, NAN}, {NAN, NAN}};
    r.status = ins_mac(&set, r.c, &r.contact);
    return r;
}

Poly square(double x0, double y0, double side)
{
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

Poly circlePoly(double cx, double cy, double r, int n, bool cw = false)
{
    Poly p;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n * (cw ? -1 : 1);
        p.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return p;
}

bool onSquareSide(const T2DVECF& p, double side)
{
    const double eps = 1e-9;
    const bool onX = std::fabs(p.x) < eps || std::fabs(p.x - side) < eps;
    const bool onY = std::fabs(p.y) < eps || std::fabs(p.y - side) < eps;
    return onX != onY;  // on a side, not at a corner
}

}  // namespace

TEST(InsMac, SquareOfSideTen)
{
    const Result r = insMac({square(0, 0, 10)});
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.c[0], 5, 0.01);
    EXPECT_NEAR(r.c[1], 5, 0.01);
    EXPECT_NEAR(r.c[2], 5, 0.005);
    EXPECT_TRUE(onSquareSide(r.contact, 10)) << r.contact.x << "," << r.contact.y;
}

TEST(InsMac, RepeatedClosingPointGivesTheSameCircle)
{
    Poly closed = square(0, 0, 10);
    closed.push_back(closed[0]);
    const Result a = insMac({square(0, 0, 10)}), b = insMac({closed});
    ASSERT_EQ(b.status, 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(a.c[k], b.c[k]);
}

TEST(InsMac, ShortPolygonsAreSkipped)
{
    const Result only = insMac({{{0, 0}, {1, 1}}, {{3, 3}}});
    EXPECT_EQ(only.status, -2);
    EXPECT_TRUE(std::isnan(only.c[0]));
    EXPECT_TRUE(std::isnan(only.contact.x));
    const Result mixed = insMac({{{0, 0}, {1, 1}}, square(0, 0, 10)});
    EXPECT_EQ(mixed.status, 0);
    EXPECT_NEAR(mixed.c[2], 5, 0.005);
}

TEST(InsMac, NestedContoursPlaceTheCircleInTheRing)
{
    const Result r = insMac({circlePoly(0, 0, 10, 128), circlePoly(0, 0, 4, 64, true)});
    ASSERT_EQ(r.status, 0);
    const double d = std::hypot(r.c[0], r.c[1]);
    EXPECT_NEAR(r.c[2], 3.0, 0.05);
    EXPECT_NEAR(d, 7.0, 0.1);
}

TEST(InsMac, StraightSidePreferredForTheContact)
{
    // Half disk of radius 10 over the x axis: the circle (radius 5) touches
    // the straight side and the arc equally; the contact is on the side.
    Poly half{{-10, 0}};
    for (int i = 1; i < 200; ++i) {
        const double a = M_PI * i / 200;
        half.push_back({10 * std::cos(a + M_PI), -10 * std::sin(a + M_PI)});
    }
    half.push_back({10, 0});
    const Result r = insMac({half});
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.c[2], 5.0, 0.05);
    EXPECT_EQ(r.contact.y, 0.0) << r.contact.x;
}

// On a side at 45 degrees the contour's points near the contact fit no line (the scatter matrix
// has two equal eigenvalues), so no curvature is known there; the contact is still written.
TEST(InsMac, ContactWrittenWhereNoCurvatureIsKnown)
{
    const Result r = insMac({{{4, -4}, {8, 0}, {4, 4}, {0, 0}}});
    ASSERT_EQ(r.status, 0);
    EXPECT_NEAR(r.c[2], 2 * std::sqrt(2.0), 0.005);
    ASSERT_FALSE(std::isnan(r.contact.x));
    // On a side: |x - 4| + |y| = 4, and the circle touches it there.
    EXPECT_NEAR(std::fabs(r.contact.x - 4) + std::fabs(r.contact.y), 4, 1e-9);
    EXPECT_NEAR(std::hypot(r.contact.x - r.c[0], r.contact.y - r.c[1]), r.c[2], 0.005);
}

// A thread keeps its working arrays from call to call: a call after larger,
// smaller or refused ones gives, bit for bit, what a fresh thread gives.
TEST(InsMac, CallsDoNotDependOnEarlierCallsOnTheThread)
{
    const std::vector<std::vector<Poly>> inputs = {
        {circlePoly(0, 0, 10, 1500)},
        {square(0, 0, 10)},
        {circlePoly(0, 0, 10, 128), circlePoly(0, 0, 4, 64, true), {{0, 0}, {1, 1}}},
        {{{0, 0}, {1, 0}}},
        {circlePoly(3, -2, 6, 700), square(20, 20, 2)},
        {square(0, 0, 10)},
    };
    auto same = [](const Result& a, const Result& b) {
        return a.status == b.status && std::memcmp(a.c, b.c, sizeof a.c) == 0 &&
               std::memcmp(&a.contact, &b.contact, sizeof a.contact) == 0;
    };
    for (size_t k = 0; k < inputs.size(); ++k) {
        const Result here = insMac(inputs[k]);
        Result fresh{};
        std::thread([&] { fresh = insMac(inputs[k]); }).join();
        EXPECT_TRUE(same(here, fresh)) << "input " << k << ": status " << here.status << " / " << fresh.status;
    }
}

TEST(InsMac, RefusedInputsWriteNothing)
{
    // Non-finite coordinates, null outputs, points missing.
    Poly bad = square(0, 0, 10);
    bad[2].x = NAN;
    EXPECT_EQ(insMac({bad}).status, -8);
    bad[2].x = INFINITY;
    const Result inf = insMac({bad});
    EXPECT_EQ(inf.status, -8);
    EXPECT_TRUE(std::isnan(inf.c[0]));
    Set2 s{{square(0, 0, 10)}, {}};
    T2DPOLYSET set = s.set();
    double c[3];
    T2DVECF contact;
    EXPECT_EQ(ins_mac(&set, nullptr, &contact), -8);
    EXPECT_EQ(ins_mac(&set, c, nullptr), -8);
    EXPECT_EQ(ins_mac(nullptr, c, &contact), -2);
    // Three points promised, no point array: skipped like a short polygon.
    s.items[0].points = nullptr;
    EXPECT_EQ(ins_mac(&set, c, &contact), -2);
}

TEST(InsMac, PointsOnOneLineEndInBoundedTime)
{
    // The box has no height: the grid's y step is 0.
    const Result r = insMac({{{0, 0}, {5, 0}, {10, 0}}});
    EXPECT_EQ(r.status, 0);
    EXPECT_GE(r.c[2], 0.0);
    // A step below the coordinates' resolution.
    const Result tiny = insMac({{{1e15, 1e15}, {1e15 + 0.25, 1e15}, {1e15, 1e15 + 0.25}}});
    EXPECT_EQ(tiny.status, 0);
}

namespace {

struct Set3
{
    std::vector<std::vector<T3DVECF>> polys;
    std::vector<T3DPOLY> items;
    T3DPOLYSET set()
    {
        items.clear();
        for (auto& p : polys)
            items.push_back({p.data(), uint32_t(p.size())});
        return {items.data(), uint32_t(items.size())};
    }
};

std::vector<T3DVECF> square3(double x0, double y0, double side, double z)
{
    return {{x0, y0, z}, {x0 + side, y0, z + 1}, {x0 + side, y0 + side, z - 2}, {x0, y0 + side, z}};
}

int32_t maxCir(std::vector<std::vector<T3DVECF>> polys, double c[3])
{
    Set3 s{std::move(polys), {}};
    const T3DPOLYSET set = s.set();
    return max_cir(&set, c);
}

}  // namespace

TEST(MaxCir, CasesAndCodes)
{
    double flat[3], tilted[3];
    ASSERT_EQ(maxCir({square3(0, 0, 10, 0)}, flat), 0);
    ASSERT_EQ(maxCir({square3(0, 0, 10, 7)}, tilted), 0);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(flat[k], tilted[k]);  // z ignored
    EXPECT_NEAR(flat[2], 5, 0.005);

    // Closing point equal in x and y but not in z stays a point of its own.
    auto open = square3(0, 0, 10, 0);
    open.push_back({0, 0, 3});
    double withZ[3];
    ASSERT_EQ(maxCir({open}, withZ), 0);
    EXPECT_NEAR(withZ[2], 5, 0.005);

    double two[3];
    ASSERT_EQ(maxCir({square3(0, 0, 4, 0), square3(10, 0, 8, 0)}, two), 0);
    EXPECT_NEAR(two[0], 14, 0.02);
    EXPECT_NEAR(two[2], 4, 0.005);

    double c[3] = {NAN, NAN, NAN};
    EXPECT_EQ(maxCir({{{0, 0, 0}, {1, 0, 0}}}, c), -3);
    EXPECT_TRUE(std::isnan(c[0]));
    T3DPOLYSET none{nullptr, 3};
    EXPECT_EQ(max_cir(&none, c), -1);
    T3DPOLY one{};
    T3DPOLYSET empty{&one, 0};
    EXPECT_EQ(max_cir(&empty, c), -2);
    auto nan = square3(0, 0, 10, 0);
    nan[1].y = NAN;
    EXPECT_EQ(maxCir({nan}, c), -5);
    nan[1].y = 0;
    nan[1].z = NAN;  // z is never read
    EXPECT_EQ(maxCir({nan}, c), 0);
    EXPECT_TRUE(std::isnan(withZ[0]) == false);
}

// Coordinates whose squares overflow (from about 1e154 on) made the circle
// infinite or put it at -inf, with status 0. The search scales such input by
// a power of two, exactly, to coordinates just below 2^128: there the circle
// of points times 2^k is the circle of the points times 2^k, bit for bit.
TEST(MaxCir, HugeCoordinatesScaleTheCircle)
{
    const double s = std::ldexp(0.75, 128);
    const auto scaled = [&](int k) {
        const double t = std::ldexp(s, k);
        return std::vector<std::vector<T3DVECF>>{square3(0, 0, t / 2, 0), square3(t * 0.6, -t / 8, t * 0.4, 0)};
    };
    double base[3];
    ASSERT_EQ(maxCir(scaled(0), base), 0);
    EXPECT_NEAR(base[2] / s, 0.25, 0.001);
    for (int k : {373, 500, 895}) {
        double c[3];
        ASSERT_EQ(maxCir(scaled(k), c), 0) << k;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(c[i], std::ldexp(base[i], k)) << k << " " << i;
    }
    // Side 1e160 and a box as wide as the doubles reach.
    double c[3];
    ASSERT_EQ(maxCir({square3(0, 0, 1e160, 0)}, c), 0);
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(c[i] / 5e159, 1.0, 0.001) << i;
    ASSERT_EQ(maxCir({{{-DBL_MAX, -DBL_MAX, 0}, {DBL_MAX, -DBL_MAX, 0}, {DBL_MAX, DBL_MAX, 0}, {-DBL_MAX, DBL_MAX, 0}}}, c), 0);
    EXPECT_NEAR(c[2] / DBL_MAX, 1.0, 0.001);
    EXPECT_LT(std::fabs(c[0]) / DBL_MAX, 0.001);

    // ins_mac runs the same search.
    const Result r = insMac({square(0, 0, 1e200)});
    EXPECT_TRUE(r.status == 0 || r.status == -7) << r.status;
    for (int i = 0; i < 3; ++i)
        EXPECT_NEAR(r.c[i] / 5e199, 1.0, 0.001) << i;
}
