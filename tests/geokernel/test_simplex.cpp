#include "geokernel/gkSimplex.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

struct Counted
{
    double (*f)(const T2DVECF&);
    std::vector<T2DVECF> calls;
    double operator()(const T2DVECF& p)
    {
        calls.push_back(p);
        return f(p);
    }
};

double bowl(const T2DVECF& p) { return (p.x - 1) * (p.x - 1) + 2 * (p.y + 2) * (p.y + 2); }
double flat(const T2DVECF&) { return 5.0; }
// Only the right half-plane is admissible.
double halfPlane(const T2DVECF& p) { return p.x < 0 ? DBL_MAX : (p.x - 2) * (p.x - 2) + p.y * p.y; }

TSimplex2d start(T2DVECF a, T2DVECF b, T2DVECF c, uint32_t limit, double tol = 1e-9)
{
    TSimplex2d s{};
    s.vertex0 = a, s.vertex1 = b, s.vertex2 = c;
    s.tolerance = tol;
    s.maxIterations = limit;
    return s;
}

}  // namespace

TEST(Simplex, CasesOnSmallObjectives)
{
    struct Case
    {
        const char* what;
        double (*f)(const T2DVECF&);
        TSimplex2d s;
        double x, y, tol;
        uint32_t iterations;  // UINT32_MAX: below the limit, any count
    };
    const Case cases[] = {
        {"converges on a bowl", bowl, start({5, 5}, {6, 5}, {5, 6}, 500), 1, -2, 1e-6, UINT32_MAX},
        {"start already small: 0 iterations, best start vertex", bowl,
         start({1, -2}, {1 + 1e-12, -2}, {1, -2 + 1e-12}, 50, 1e-9), 1, -2, 0, 0},
        {"limit reached", bowl, start({5, 5}, {6, 5}, {5, 6}, 3), NAN, NAN, 0, 3},
        {"limit 0: best of three", bowl, start({5, 5}, {1, -1}, {5, 6}, 0), 1, -1, 0, 0},
        {"domain edge never crossed by the best vertex", halfPlane, start({1, 1}, {1.5, 1}, {1, 1.5}, 200), 2,
         0, 1e-5, UINT32_MAX},
    };
    for (const Case& c : cases) {
        TSimplex2d s = c.s;
        TSimplexResult r{};
        Counted obj{c.f, {}};
        downhillSimplex2d(r, obj, s);
        if (!std::isnan(c.x)) {
            EXPECT_NEAR(r.x, c.x, c.tol) << c.what;
            EXPECT_NEAR(r.y, c.y, c.tol) << c.what;
        }
        if (c.iterations != UINT32_MAX) {
            EXPECT_EQ(s.iterations, c.iterations) << c.what;
        } else {
            EXPECT_LT(s.iterations, c.s.maxIterations) << c.what;
        }
        EXPECT_EQ(r.value, c.f({r.x, r.y})) << c.what;
        EXPECT_EQ(s.vertex0.x, r.x) << c.what;
        if (c.f == halfPlane) {
            EXPECT_GE(r.x, 0.0) << c.what;
        }
    }
}

TEST(Simplex, TiesKeepTheirOrder)
{
    // Equal values everywhere: no vertex moves in the ordering, and the
    // spread is below tolerance only after shrinking towards vertex 0.
    TSimplex2d s = start({0, 0}, {1, 0}, {0, 1}, 1);
    TSimplexResult r{};
    Counted obj{flat, {}};
    downhillSimplex2d(r, obj, s);
    EXPECT_EQ(r.x, 0.0);
    EXPECT_EQ(r.y, 0.0);
    // One iteration: reflection and contraction fail (not strictly better),
    // so the triangle shrinks towards the unchanged first vertex.
    EXPECT_EQ(s.vertex0.x, 0.0);
    EXPECT_EQ(s.vertex1.x, 0.5);
    EXPECT_EQ(s.vertex1.y, 0.0);
}

TEST(Simplex, ExpansionJudgedAgainstTheBestVertex)
{
    // Start (0,0) = 0, (2,0) = 1, (0,2) = 3: c = (1, 0), d = (1, -2),
    // R = (2, -2) with -1, E = (3, -4). E replaces the worst vertex only when
    // it beats the best vertex, even when it is worse than R.
    static double eValue;
    static const auto f = +[](const T2DVECF& p) {
        if (p.x == 0 && p.y == 0) return 0.0;
        if (p.x == 2 && p.y == 0) return 1.0;
        if (p.x == 0 && p.y == 2) return 3.0;
        if (p.x == 2 && p.y == -2) return -1.0;
        if (p.x == 3 && p.y == -4) return eValue;
        return 9.0;
    };
    for (const double e : {0.0, -0.5}) {
        eValue = e;
        TSimplex2d s = start({0, 0}, {2, 0}, {0, 2}, 1);
        TSimplexResult r{};
        downhillSimplex2d(r, f, s);
        const T2DVECF want = e < 0.0 ? T2DVECF{3, -4} : T2DVECF{2, -2};
        EXPECT_EQ(s.vertex2.x, want.x) << e;
        EXPECT_EQ(s.vertex2.y, want.y) << e;
        // The result is the best vertex of the last ordering, not the new one.
        EXPECT_EQ(r.value, 0.0);
    }
}

TEST(Simplex, ReflectedPointKeptBeforeShrink)
{
    // Values: best 0, good 1, worst 3; R evaluates to 2 (between good and
    // worst), C to 5 (worse): R replaces the worst point with value 3 kept,
    // and the shrink then pulls R halfway to the best vertex.
    static const auto f = +[](const T2DVECF& p) {
        if (p.x == 0 && p.y == 0) return 0.0;
        if (p.x == 2 && p.y == 0) return 1.0;
        if (p.x == 0 && p.y == 2) return 3.0;
        if (p.x == 2 && p.y == -2) return 2.0;  // R = c + d, c = (1, 0), d = (1, -2)
        return 5.0;
    };
    TSimplex2d s = start({0, 0}, {2, 0}, {0, 2}, 1);
    TSimplexResult r{};
    Counted obj{f, {}};
    downhillSimplex2d(r, obj, s);
    EXPECT_EQ(s.vertex1.x, 1.0);   // (2,0) halfway to (0,0)
    EXPECT_EQ(s.vertex2.x, 1.0);   // R (2,-2) halfway to (0,0)
    EXPECT_EQ(s.vertex2.y, -1.0);
    EXPECT_EQ(r.value, 0.0);
}
