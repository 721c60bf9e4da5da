/*
 * Compares the signs of orient2d and incircle, and of their adaptive stages, with an exact integer
 * oracle. Random points are rarely hard, so the tests construct inputs on or within a few ulps of
 * a line or circle, far from the origin, or at scales where products overflow or underflow. The
 * expansion routines beneath the predicates are checked separately for exact sums and products.
 * Counters of zero results guard against input families that never reach the degenerate case.
 * Tests on the Predicates fixture have exactinit called beforehand; the two outside it examine the
 * constants themselves.
 */
#include "geokernel/gkPredicates.h"
#include "exact_oracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Reduces a determinant to -1, 0 or 1, because the predicates guarantee its sign and not its exact
// size. Both zeros give 0.
int sgn(double v) { return (v > 0) - (v < 0); }

// Moves v by n neighbouring doubles, upwards for positive n and downwards for negative n; n = 0
// leaves it alone. Rounding plays no part, so the result differs from v by the smallest possible
// steps.
double ulps(double v, int n)
{
    const double dir = n > 0 ? INFINITY : -INFINITY;
    for (int i = 0; i < std::abs(n); ++i)
        v = std::nextafter(v, dir);
    return v;
}

class Predicates : public ::testing::Test
{
protected:
    void SetUp() override { exactinit(); }
};

}  // namespace

// Uses TEST and not the fixture, whose SetUp would call exactinit before the first values are
// read.
TEST(PredicatesInit, ExactinitMatchesStartValuesAndIsRepeatable)
{
    using namespace gkpred;
    // The constants hold their final values before exactinit ever runs, and exactinit
    // changes nothing.
    const double before[] = {epsilon, splitter, resulterrbound, ccwerrboundA, ccwerrboundB,
                             ccwerrboundC, iccerrboundA, iccerrboundB, iccerrboundC,
                             o3derrboundA, isperrboundC};
    for (int run = 0; run < 3; ++run) {
        exactinit();
        const double after[] = {epsilon, splitter, resulterrbound, ccwerrboundA, ccwerrboundB,
                                ccwerrboundC, iccerrboundA, iccerrboundB, iccerrboundC,
                                o3derrboundA, isperrboundC};
        for (size_t i = 0; i < sizeof(before) / sizeof(before[0]); ++i)
            EXPECT_EQ(before[i], after[i]) << i;
    }
    EXPECT_EQ(epsilon, std::ldexp(1.0, -53));
    // This is 2^27 + 1, the factor used to split a 53-bit double into two halves whose products
    // are exact.
    EXPECT_EQ(splitter, 134217729.0);
    EXPECT_EQ(ccwerrboundA, (3.0 + 16.0 * epsilon) * epsilon);
}

TEST_F(Predicates, CollinearFarFromOriginIsExactlyZero)
{
    // Exactly collinear points; the plain determinant rounds to nonzero for some of them.
    int naiveNonzero = 0;
    for (int k = 0; k < 200; ++k) {
        // Near 1e15 neighbouring doubles are 0.125 apart, so steps of 0.5 and the offsets 3.0 and
        // 7.5 are represented exactly and the points really lie on y = x.
        const double o = 1e15 + 0.5 * k;
        const double a[2] = {o, o}, b[2] = {o + 3.0, o + 3.0}, c[2] = {o + 7.5, o + 7.5};
        EXPECT_EQ(orient2d(a, b, c), 0.0);
        // On y = 3x with coordinates whose triples are exact, so the points are exactly
        // collinear, while the differences to the far point round.
        const double u = (k + 1) * std::ldexp(3.0, -20), v = 12.5 + k, w = std::ldexp(1.0, 40) + 1024.0 * k;
        const double x[2] = {u, 3 * u}, y[2] = {v, 3 * v}, z[2] = {w, 3 * w};
        EXPECT_EQ(orient2d(x, y, z), 0.0);
        EXPECT_EQ(orient2d(z, x, y), 0.0);
        // Counts the sets for which the textbook formula, evaluated in doubles, misses the zero.
        naiveNonzero += ((x[0] - z[0]) * (y[1] - z[1]) - (x[1] - z[1]) * (y[0] - z[0])) != 0.0;
    }
    // The family is only a test of the exact stages if the plain formula gets some wrong.
    EXPECT_GT(naiveNonzero, 20);
}

TEST_F(Predicates, OrientSignSymmetries)
{
    std::mt19937_64 rng(7);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int i = 0; i < 2000; ++i) {
        // Half random, half nearly collinear.
        double a[2] = {u(rng), u(rng)}, b[2] = {u(rng), u(rng)}, c[2];
        // t may be negative, so the third point can lie on either side of a along the line. It is
        // drawn in both branches, though only the near-collinear one uses it.
        const double t = u(rng);
        if (i % 2) {
            // Each coordinate is shifted on its own by -2 to 2 ulps, which leaves the point on the
            // line or barely to one side.
            c[0] = ulps(a[0] + t * (b[0] - a[0]), int(rng() % 5) - 2);
            c[1] = ulps(a[1] + t * (b[1] - a[1]), int(rng() % 5) - 2);
        } else {
            c[0] = u(rng);
            c[1] = u(rng);
        }
        const double abc = orient2d(a, b, c);
        // Exchanging two points reverses the orientation, while rotating all three keeps it. Only
        // signs are compared, as the returned magnitudes may differ between orders.
        EXPECT_EQ(sgn(orient2d(b, a, c)), -sgn(abc));
        EXPECT_EQ(sgn(orient2d(b, c, a)), sgn(abc));
        EXPECT_EQ(sgn(orient2d(c, a, b)), sgn(abc));
        EXPECT_EQ(sgn(abc), oracle::orient2dExact(a, b, c));
    }
}

TEST_F(Predicates, OrientMatchesExactOracleOnUlpGrid)
{
    // The classic hard grid: points stepped by single ulps around a line.
    const double b[2] = {12.0, 12.0}, c[2] = {24.0, 24.0};
    int zeros = 0, pos = 0, neg = 0;
    for (int i = 0; i < 64; ++i)
        for (int j = 0; j < 64; ++j) {
            // The line is y = x, so the point is on it just when i equals j: 64 zeros, and 2016
            // points on each side. The oracle alone provides the counts checked at the end.
            const double a[2] = {ulps(0.5, i), ulps(0.5, j)};
            const int want = oracle::orient2dExact(a, b, c);
            ASSERT_EQ(sgn(orient2d(a, b, c)), want) << i << "," << j;
            zeros += want == 0;
            pos += want > 0;
            neg += want < 0;
        }
    EXPECT_GT(zeros, 0);
    EXPECT_GT(pos, 0);
    EXPECT_GT(neg, 0);
}

TEST_F(Predicates, OrientMatchesExactOracleOnPerturbedLines)
{
    std::mt19937_64 rng(11);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> scaleExp(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        const double s = std::ldexp(1.0, scaleExp(rng));
        // One offset, up to a million times the points' spread, is added to x and y alike. The
        // leading digits then cancel in the differences, and the low bits decide the sign.
        const double off = u(rng) * 1e6 * s;
        const double a[2] = {off + u(rng) * s, off + u(rng) * s};
        const double b[2] = {off + u(rng) * s, off + u(rng) * s};
        // Values of t up to 3 in size also put the third point well outside the segment from a to
        // b.
        const double t = u(rng) * 3.0;
        double c[2] = {a[0] + t * (b[0] - a[0]), a[1] + t * (b[1] - a[1])};
        c[0] = ulps(c[0], int(rng() % 3) - 1);
        c[1] = ulps(c[1], int(rng() % 3) - 1);
        ASSERT_EQ(sgn(orient2d(a, b, c)), oracle::orient2dExact(a, b, c)) << i;
    }
}

TEST_F(Predicates, IncircleCocircularAndCentre)
{
    for (double r : {1.0, 0.375, 1e-7, 3e8}) {
        for (double cx : {0.0, 1e6, -12.5}) {
            const double cy = cx / 4.0;
            // e, n and w run counterclockwise, the order in which a point inside their circle
            // gives a positive result. Reversing them to w, n, e makes the same point negative.
            const double e[2] = {cx + r, cy}, n[2] = {cx, cy + r}, w[2] = {cx - r, cy},
                         s[2] = {cx, cy - r}, ctr[2] = {cx, cy};
            // Exactly cocircular unless rounding moved a point off the rim.
            const bool exact = (cx + r) - cx == r && (cx - r) - cx == -r &&
                               (cy + r) - cy == r && (cy - r) - cy == -r;
            if (exact) {
                EXPECT_EQ(incircle(e, n, w, s), 0.0) << r << " " << cx;
            }
            EXPECT_EQ(sgn(incircle(e, n, w, s)), oracle::incircleExact(e, n, w, s));
            EXPECT_GT(incircle(e, n, w, ctr), 0.0);
            EXPECT_LT(incircle(w, n, e, ctr), 0.0);
            // One ulp off the rim either way.
            const double in[2] = {cx, ulps(cy - r, 1)}, out[2] = {cx, ulps(cy - r, -1)};
            const int wantIn = oracle::incircleExact(e, n, w, in);
            const int wantOut = oracle::incircleExact(e, n, w, out);
            EXPECT_EQ(sgn(incircle(e, n, w, in)), wantIn);
            EXPECT_EQ(sgn(incircle(e, n, w, out)), wantOut);
            if (in[1] != s[1] && out[1] != s[1]) {
                EXPECT_NE(wantIn, 0);
                EXPECT_NE(wantOut, 0);
            }
        }
    }
}

TEST_F(Predicates, IncircleMatchesExactOracleNearCircles)
{
    // Integer points on x^2 + y^2 = 25^2 scaled and shifted, then perturbed by
    // ulps; plus points rounded onto circles of arbitrary radius.
    const int lattice[][2] = {{25, 0}, {24, 7}, {20, 15}, {15, 20}, {7, 24}, {0, 25},
                              {-7, 24}, {-15, 20}, {-20, 15}, {-24, -7}, {-25, 0}, {0, -25},
                              {15, -20}, {24, -7}};
    const int nl = sizeof(lattice) / sizeof(lattice[0]);
    std::mt19937_64 rng(5);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> pick(0, nl - 1);
    std::uniform_int_distribution<int> scaleExp(-20, 20);
    int zeros = 0;
    for (int i = 0; i < 6000; ++i) {
        const double s = std::ldexp(1.0, scaleExp(rng));
        // The centre is a whole multiple of s, as are the lattice points once scaled. Their sums
        // stay small integers times a power of two, so no rounding spoils the cocircular sets.
        const double cx = std::round(u(rng) * 1000.0) * s, cy = std::round(u(rng) * 1000.0) * s;
        double p[4][2];
        if (i % 2) {
            for (auto& q : p) {
                const int* l = lattice[pick(rng)];
                q[0] = cx + l[0] * s;
                q[1] = cy + l[1] * s;
            }
        } else {
            // The radius lies between 0.1 and 0.9 times s. Cosine and sine are rounded, so these
            // points are only close to a common circle.
            const double r = (0.5 + u(rng) * 0.4) * s;
            for (auto& q : p) {
                const double ang = u(rng) * M_PI;
                q[0] = cx + r * std::cos(ang);
                q[1] = cy + r * std::sin(ang);
            }
        }
        // One point of the four is nudged in a third of the rounds, and which one varies, so that
        // each argument position gets its turn at being off the circle.
        const int k = int(rng() % 4);
        if (i % 3 == 0) {
            p[k][0] = ulps(p[k][0], int(rng() % 5) - 2);
            p[k][1] = ulps(p[k][1], int(rng() % 5) - 2);
        }
        const int want = oracle::incircleExact(p[0], p[1], p[2], p[3]);
        zeros += want == 0;
        ASSERT_EQ(sgn(incircle(p[0], p[1], p[2], p[3])), want) << i;
    }
    // 3000 rounds use the lattice and 2000 of those are not nudged, so zeros are plentiful unless
    // the construction breaks.
    EXPECT_GT(zeros, 100);
}

TEST_F(Predicates, IncircleMatchesExactOracleOnUlpGrid)
{
    // Four nearly cocircular points with every coordinate carrying low bits,
    // so the deepest tail stages run.
    const double r = 1.0 / 3.0;
    const double base[4][2] = {{0.1 + r, 0.2}, {0.1, 0.2 + r}, {0.1 - r, 0.2}, {0.1, 0.2 - r}};
    for (int i = -8; i <= 8; ++i)
        for (int j = -8; j <= 8; ++j) {
            double p[4][2];
            // The four rows are contiguous, so eight doubles copy the whole table. Each round
            // starts from the base again and shifts do not accumulate.
            std::copy(&base[0][0], &base[0][0] + 8, &p[0][0]);
            p[3][0] = ulps(p[3][0], i);
            p[3][1] = ulps(p[3][1], j);
            // The remainder takes the sign of i + j, so this shift runs from -2 to 2: i = -8, j =
            // 0 gives -2.
            p[0][1] = ulps(p[0][1], (i + j) % 3);
            ASSERT_EQ(sgn(incircle(p[0], p[1], p[2], p[3])),
                      oracle::incircleExact(p[0], p[1], p[2], p[3]))
                << i << "," << j;
        }
}

TEST_F(Predicates, ExpansionRoutinesAreExact)
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    for (int it = 0; it < 500; ++it) {
        // Build valid expansions by summing random terms with the routine
        // itself, then check the results against exact sums.
        auto makeExpansion = [&](int terms) {
            // An expansion represents one number as a sum of doubles stored by increasing
            // magnitude. It begins with a single term, which is a valid expansion by itself.
            std::vector<double> e{u(rng)};
            for (int k = 1; k < terms; ++k) {
                const double x = std::ldexp(u(rng), int(rng() % 120) - 60);
                // Adding one term can lengthen the expansion by one at most. The routine drops
                // zero components and returns the length really used, hence the resize.
                std::vector<double> h(e.size() + 1);
                const int n = fast_expansion_sum_zeroelim(int(e.size()), e.data(), 1, &x, h.data());
                h.resize(n);
                e = h;
            }
            return e;
        };
        const std::vector<double> e = makeExpansion(1 + int(rng() % 6));
        const std::vector<double> f = makeExpansion(1 + int(rng() % 6));
        for (size_t k = 1; k < e.size(); ++k)
            ASSERT_LT(std::fabs(e[k - 1]), std::fabs(e[k]));  // increasing, no zeros
        std::vector<double> h(e.size() + f.size());
        const int hn = fast_expansion_sum_zeroelim(int(e.size()), e.data(), int(f.size()), f.data(),
                                                   h.data());
        h.resize(hn);
        std::vector<double> all(e);
        all.insert(all.end(), f.begin(), f.end());
        std::vector<double> every(all);
        every.insert(every.end(), h.begin(), h.end());
        for (double& x : every)
            x = std::fabs(x);
        // Both exact sums must be taken at one scale before they can be subtracted. The base is
        // therefore the smallest lowExponent among the components of e, f and the result h, with
        // zeros left out.
        oracle::Scaler sc(std::initializer_list<double>{});
        int base = 0;
        bool first = true;
        for (double x : every)
            if (x != 0.0) {
                base = first ? oracle::lowExponent(x) : std::min(base, oracle::lowExponent(x));
                first = false;
            }
        sc.base = base;
        const auto sumIn = oracle::exactSum(all, sc);
        const auto sumOut = oracle::exactSum(h, sc);
        EXPECT_EQ((sumIn - sumOut).sign(), 0);
        // The last component is the largest and outweighs the others together, so it carries the
        // sign of the whole sum.
        EXPECT_EQ(sgn(h.back()), sumIn.sign());
        // A sum of zero is stored as one component 0.0, so zeros are forbidden only in longer
        // results.
        if (h.size() > 1) {
            for (double x : h)
                EXPECT_NE(x, 0.0);
        }

        const double b = u(rng) * 1e3;
        // Multiplying a component by b yields a rounded product and its error, so the result can
        // be twice as long as e.
        std::vector<double> g(2 * e.size());
        const int gn = scale_expansion_zeroelim(int(e.size()), e.data(), b, g.data());
        g.resize(gn);
        std::vector<double> mix(e);
        mix.push_back(b);
        mix.insert(mix.end(), g.begin(), g.end());
        mix.push_back(1.0);  // keeps the common base at or below 2^0
        oracle::Scaler sg(std::initializer_list<double>{});
        first = true;
        for (double x : mix)
            if (x != 0.0) {
                sg.base = first ? oracle::lowExponent(x) : std::min(sg.base, oracle::lowExponent(x));
                first = false;
            }
        // (sum e) * b carries the scale twice; bring the result to the same.
        const auto prod = oracle::exactSum(e, sg) * sg(b);
        // Multiplying by sg(1.0) supplies the second scale factor. With base -3, 0.5 * 3 becomes 4
        // * 24 = 96 on one side, and 1.5 becomes 12 * 8 = 96 on the other.
        const oracle::BigInt gotScaled = oracle::exactSum(g, sg) * sg(1.0);
        EXPECT_EQ((prod - gotScaled).sign(), 0);
    }
}

TEST_F(Predicates, ZeroExpansionsKeepASingleZero)
{
    const double z[1] = {0.0};
    double h[2];
    // Zero elimination must not produce an empty expansion: callers read the last component for
    // the sign, so a lone 0.0 is kept.
    EXPECT_EQ(fast_expansion_sum_zeroelim(1, z, 1, z, h), 1);
    EXPECT_EQ(h[0], 0.0);
    const double e[2] = {1e-20, 1.0};
    EXPECT_EQ(scale_expansion_zeroelim(2, e, 0.0, h), 1);
    EXPECT_EQ(h[0], 0.0);
    // f is e negated term by term, so the components cancel completely and only the single zero
    // may remain.
    const double f[2] = {-1e-20, -1.0};
    double s[4];
    EXPECT_EQ(fast_expansion_sum_zeroelim(2, e, 2, f, s), 1);
    EXPECT_EQ(s[0], 0.0);
}

TEST_F(Predicates, AdaptiveStagesAloneAreExact)
{
    // A huge error-bound argument makes every filter stage defer, so the
    // exact tail stages run for any input; mixed magnitudes give inexact
    // differences on chosen points only.
    std::mt19937_64 rng(17);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const double huge = 1e300;
    for (int i = 0; i < 4000; ++i) {
        double p[4][2];
        // The mask runs from 1 to 15, so at least one of the four points is eligible for tiny
        // coordinates.
        const int tailMask = 1 + int(rng() % 15);  // which points get tiny parts
        for (int k = 0; k < 4; ++k)
            for (int c = 0; c < 2; ++c) {
                // Multiples of 0.25 between -2 and 2 subtract without error. Next to a value of
                // size 2^-60, a difference from 1.75 needs more than 53 bits and leaves a tail.
                p[k][c] = std::round(u(rng) * 8.0) / 4.0;
                if ((tailMask >> k) & 1 && rng() % 2)
                    p[k][c] = std::ldexp(u(rng), -40 - int(rng() % 30));
            }
        // The adaptive function is called directly, bypassing the first quick filter in incircle,
        // which might settle the sign before these stages run.
        ASSERT_EQ(sgn(incircleadapt(p[0], p[1], p[2], p[3], huge)),
                  oracle::incircleExact(p[0], p[1], p[2], p[3]))
            << i;
        ASSERT_EQ(sgn(orient2dadapt(p[0], p[1], p[2], huge)),
                  oracle::orient2dExact(p[0], p[1], p[2]))
            << i;
    }
}

TEST_F(Predicates, UnderAndOverflowingProductsKeepTheExactSign)
{
    // The true determinant is 1e-400, positive but below the smallest double, so the plain product
    // would be 0 and the points would look collinear.
    const double o[2] = {0, 0}, a[2] = {1e-200, 0}, b[2] = {0, 1e-200};
    EXPECT_GT(orient2d(o, a, b), 0.0);
    EXPECT_LT(orient2d(o, b, a), 0.0);
    // incircle is of degree four in the coordinates, so 1e80 leads to terms near 1e320, past the
    // double range. The origin lies inside the circle through p, q and r, which run
    // counterclockwise.
    const double p[2] = {0, 1e80}, q[2] = {-1e80, -1e80}, r[2] = {1e80, -1e80}, s[2] = {0, 0};
    EXPECT_GT(incircle(p, q, r, s), 0.0);
    EXPECT_LT(incircle(q, p, r, s), 0.0);
    // Mixed magnitudes, subnormals and values near the largest double.
    std::mt19937_64 rng(23);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    std::uniform_int_distribution<int> e(-1070, 1020);
    // One value in five is exactly zero. The exponents reach from subnormal numbers almost to the
    // largest double, so a single set can mix both extremes.
    const auto any = [&]() { return rng() % 5 == 0 ? 0.0 : std::ldexp(u(rng), e(rng)); };
    for (int i = 0; i < 2000; ++i) {
        double pts[4][2];
        for (auto& pt : pts)
            for (double& c : pt)
                c = any();
        // Coordinates of nearby size within one set, so that signs vary.
        if (i % 2) {
            // All coordinates become integers from -8 to 8 times one power of two. Halving the
            // exponent keeps that power between 2^-535 and 2^510, where these values are exact.
            const int base = e(rng) / 2;
            for (auto& pt : pts)
                for (double& c : pt)
                    c = std::ldexp(std::round(u(rng) * 8.0), base);
        }
        ASSERT_EQ(sgn(orient2d(pts[0], pts[1], pts[2])), oracle::orient2dExact(pts[0], pts[1], pts[2]))
            << i;
        ASSERT_EQ(sgn(incircle(pts[0], pts[1], pts[2], pts[3])),
                  oracle::incircleExact(pts[0], pts[1], pts[2], pts[3]))
            << i;
    }
}

TEST_F(Predicates, HardCasesScaledByHugePowersOfTwo)
{
    // Near-collinear and near-cocircular sets, then every coordinate times
    // 2^500 or 2^-500 (exact): the sign is the oracle's at each scale.
    std::mt19937_64 rng(29);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    int zeros = 0;
    for (int i = 0; i < 1500; ++i) {
        double p[4][2];
        const double t = u(rng) * 2.0;
        p[0][0] = u(rng), p[0][1] = u(rng), p[1][0] = u(rng), p[1][1] = u(rng);
        // The third point is placed along the line through the first two, then each coordinate is
        // moved by at most one ulp.
        p[2][0] = ulps(p[0][0] + t * (p[1][0] - p[0][0]), int(rng() % 3) - 1);
        p[2][1] = ulps(p[0][1] + t * (p[1][1] - p[0][1]), int(rng() % 3) - 1);
        if (i % 10 == 0) {
            // Exactly on the line: halfway between the first two, both
            // integers times a power of two.
            p[0][0] = std::round(p[0][0] * 64), p[0][1] = std::round(p[0][1] * 64);
            // Adding twice an integer makes the midpoint an integer too: from 10 with 7 the second
            // value is 24 and the middle 17, with no rounding.
            p[1][0] = p[0][0] + 2 * std::round(u(rng) * 64), p[1][1] = p[0][1] + 2 * std::round(u(rng) * 64);
            p[2][0] = (p[0][0] + p[1][0]) / 2, p[2][1] = (p[0][1] + p[1][1]) / 2;
        }
        const double ang = u(rng) * M_PI;
        // The fourth point and the three in c are rounded onto one circle of radius 1 around
        // (0.25, 0), giving a near-cocircular set separate from the near-collinear one.
        p[3][0] = 0.25 + std::cos(ang);
        p[3][1] = std::sin(ang);
        double c[3][2];
        for (int k = 0; k < 3; ++k) {
            const double a = u(rng) * M_PI;
            c[k][0] = 0.25 + std::cos(a);
            c[k][1] = std::sin(a);
        }
        for (int scale : {0, 500, -500}) {
            double s[4][2], cs[3][2];
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 2; ++j)
                    s[k][j] = std::ldexp(p[k][j], scale);
            for (int k = 0; k < 3; ++k)
                for (int j = 0; j < 2; ++j)
                    cs[k][j] = std::ldexp(c[k][j], scale);
            const int want = oracle::orient2dExact(s[0], s[1], s[2]);
            zeros += want == 0;
            ASSERT_EQ(sgn(orient2d(s[0], s[1], s[2])), want) << i << " at 2^" << scale;
            // Scaling by a power of two cannot change the orientation, so the oracle must give the
            // unscaled points the same sign. This also confirms that ldexp rounded nothing.
            ASSERT_EQ(want, oracle::orient2dExact(p[0], p[1], p[2]));
            ASSERT_EQ(sgn(incircle(cs[0], cs[1], cs[2], s[3])),
                      oracle::incircleExact(cs[0], cs[1], cs[2], s[3]))
                << i << " at 2^" << scale;
        }
    }
    // Every tenth round is exactly collinear, which provides 150 sets at three scales each.
    EXPECT_GT(zeros, 0);
}

// Points rounded onto a circle, one nudged by an ulp (or none), at the edges
// of the range where the double-double stage may decide, and beyond them:
// tiny determinants beside a large permanent, near-underflowing tails.
TEST_F(Predicates, NearCocircularSetsAcrossTheRange)
{
    std::mt19937_64 rng(31);
    std::uniform_real_distribution<double> u(0, 2 * M_PI);
    int zeros = 0;
    for (int i = 0; i < 800; ++i) {
        double p[4][2];
        for (auto& q : p) {
            const double a = u(rng);
            q[0] = 0.1 + std::cos(a) / 3.0;
            q[1] = 0.2 + std::sin(a) / 3.0;
        }
        if (i % 4 == 0) {
            // Exactly cocircular: the lattice circle x^2 + y^2 = 5^2.
            const double lattice[4][2] = {{3, 4}, {-4, 3}, {-5, 0}, {0, -5}};
            // The copy replaces the random points drawn above, so the generator advances equally
            // in all rounds.
            std::copy(&lattice[0][0], &lattice[0][0] + 8, &p[0][0]);
        }
        // The shift cycles through -1, 0 and 1 ulp. A lattice set stays exactly cocircular only
        // when it is 0, as in rounds 4, 16 and 28.
        p[3][1] = ulps(p[3][1], int(i % 3) - 1);
        // The terms are of degree four, so 2^300 takes them to around 2^1200, beyond the double
        // range, while the other scales shift them by smaller amounts in both directions.
        for (int scale : {0, -200, -206, 180, 236, 300}) {
            double s[4][2];
            for (int k = 0; k < 4; ++k)
                for (int j = 0; j < 2; ++j)
                    s[k][j] = std::ldexp(p[k][j], scale);
            const int want = oracle::incircleExact(s[0], s[1], s[2], s[3]);
            zeros += want == 0;
            ASSERT_EQ(sgn(incircle(s[0], s[1], s[2], s[3])), want) << i << " at 2^" << scale;
        }
    }
    EXPECT_GT(zeros, 0);
}

TEST(PredicatesLinkage, ConstantsLiveInTheKernelNamespace)
{
    // A global `epsilon` of another copy of the predicates may coexist.
    EXPECT_EQ(gkpred::epsilon, std::ldexp(1.0, -53));
    EXPECT_EQ(gkpred::splitter, 134217729.0);
}
