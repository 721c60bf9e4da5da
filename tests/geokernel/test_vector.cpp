/*
 * Checks vector arithmetic, point classification, ray casting and sorting against hand-computed
 * answers, an exact oracle and one adaptive worst case. Most classifiers answer with a character:
 * '1' inside, 'r' on the boundary, '0' outside, '?' for a shape they cannot classify; the segment
 * and ray tests use side codes instead. Tests share no data, but the last one feeds its comparator
 * through a global pointer that must be set before the sort runs.
 */
#include "geokernel/gkVector.h"
#include "geokernel/gkPredicates.h"
#include "exact_oracle.h"
#include "planar.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

using gkb::sector;

// Not exact at every right angle: 90 degrees gives an x near 6e-17, while 0 degrees gives exactly
// (1, 0).
T2DVECF dirDeg(double deg) { return {std::cos(deg * M_PI / 180.0), std::sin(deg * M_PI / 180.0)}; }

}  // namespace

TEST(Vector, ArithmeticAndDegenerateDivisors)
{
    T3DVECF r;
    add3d(r, {1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(r.z, 9.0);
    sub3d(r, r, {1, 1, 1});
    EXPECT_EQ(r.x, 4.0);
    cross3d(r, {1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(r.z, 1.0);
    T3DVECF a{1, 2, 3};
    // If x were written before y is computed, y would become 0 - 2*1 = -2 instead of -1.
    cross3d(a, a, {0, 0, 1});  // output aliases an input
    EXPECT_EQ(a.x, 2.0);
    EXPECT_EQ(a.y, -1.0);
    EXPECT_EQ(a.z, 0.0);
    T2DVECF v{3, 4};
    // A zero divisor leaves the vector as it was, so the next step still normalizes {3, 4} and
    // gets 4/5 = 0.8.
    divide2d(v, v, 0.0);
    EXPECT_EQ(v.x, 3.0);
    normalize2d(v);
    EXPECT_DOUBLE_EQ(v.y, 0.8);
    T3DVECF z{0, 0, 0};
    normalize3d(z);
    EXPECT_EQ(z.x, 0.0);
    EXPECT_FALSE(std::isnan(z.x));
    scaleInPlace3d(a, 2.0);
    EXPECT_EQ(a.x, 4.0);
    EXPECT_DOUBLE_EQ(length3d({2, 3, 6}), 7.0);
    const double nan = std::nan("");
    // Comparisons with NaN are false, so the second argument comes back; the result therefore
    // depends on argument order.
    EXPECT_EQ(max2(nan, 1.0), 1.0);
    EXPECT_TRUE(std::isnan(max2(1.0, nan)));
    EXPECT_EQ(min2(nan, 1.0), 1.0);
    EXPECT_EQ(max3(1, 5, 3), 5.0);
    EXPECT_EQ(min3(4, 5, -3), -3.0);
}

TEST(Vector, AngleDegrees)
{
    struct Case
    {
        T2DVECF v;
        double deg;
    };
    // The range is half open, [0, 360). For {1, -1e-300} the raw angle is a tiny negative number,
    // and adding 360 rounds to exactly 360, which has to wrap to 0.
    const Case cases[] = {{{1, 0}, 0}, {{0, 1}, 90}, {{-1, 0}, 180}, {{0, -1}, 270},
                          {{0, 0}, 0}, {{1, -1e-300}, 0}, {{1, -0.0}, 0}};
    for (const Case& c : cases) {
        const double a = angleDeg2d(c.v);
        EXPECT_NEAR(a, c.deg, 1e-12) << c.v.x << "," << c.v.y;
        EXPECT_GE(a, 0.0);
        EXPECT_LT(a, 360.0);
    }
    EXPECT_EQ(angleDeg2d({0, -1}), 270.0);
}

TEST(Vector, PointOnSegmentClasses)
{
    struct Case
    {
        // Codes follow the direction a to b: '<' before a, '>' past b, '1' strictly between, 'a'
        // and 'b' the endpoints, '+' left, '-' right. Swapping the ends of a segment thus turns
        // {2, 0} from '>' into '<'.
        T2DVECF p, a, b;
        char want;
    };
    const Case cases[] = {
        {{-1, 0}, {0, 0}, {1, 0}, '<'},   {{2, 0}, {0, 0}, {1, 0}, '>'},
        {{0.5, 0}, {0, 0}, {1, 0}, '1'},  {{0, 0}, {0, 0}, {1, 0}, 'a'},
        {{1, 0}, {0, 0}, {1, 0}, 'b'},    {{0.5, 1}, {0, 0}, {1, 0}, '+'},
        {{0.5, -1}, {0, 0}, {1, 0}, '-'}, {{2, 0}, {1, 0}, {0, 0}, '<'},
        {{-1, 0}, {1, 0}, {0, 0}, '>'},   {{0, 3}, {0, 0}, {0, 2}, '>'},
        {{0, -3}, {0, 0}, {0, 2}, '<'},   {{0, 1}, {0, 0}, {0, 2}, '1'},
        // A point segment holds only its own point.
        {{5, 0}, {0, 0}, {0, 0}, '>'},    {{-5, 0}, {0, 0}, {0, 0}, '<'},
        {{0, 0}, {0, 0}, {0, 0}, 'a'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(classifyPointOnSegment(c.p, c.a, c.b), c.want) << c.p.x << "," << c.p.y;
        EXPECT_EQ(classifyPointOnSegmentExact(c.p, c.a, c.b), c.want) << c.p.x << "," << c.p.y;
    }
}

TEST(Vector, ExactSegmentSideMatchesOracleNearTheLine)
{
    // The exact predicates need their rounding constants set up before first use.
    exactinit();
    std::mt19937_64 rng(8);
    std::uniform_real_distribution<double> u(-100, 100);
    for (int i = 0; i < 3000; ++i) {
        const T2DVECF a{u(rng), u(rng)}, b{u(rng), u(rng)};
        // t runs from -2 to 2, so points fall before, within and beyond the segment.
        const double t = u(rng) / 50.0;
        T2DVECF p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
        // One representable step off the rounded point keeps it so close to the line that plain
        // double arithmetic can get the sign wrong.
        p.y = std::nextafter(p.y, (rng() & 1) ? 1e9 : -1e9);
        const char c = classifyPointOnSegmentExact(p, a, b);
        // Passing the address of x relies on y following it directly in T2DVECF.
        const int s = oracle::orient2dExact(&a.x, &b.x, &p.x);
        if (s > 0)
            EXPECT_EQ(c, '+');
        else if (s < 0)
            EXPECT_EQ(c, '-');
        else
            EXPECT_TRUE(c == '1' || c == '<' || c == '>' || c == 'a' || c == 'b');
    }
}

TEST(Vector, PointInTriangleAndQuad)
{
    const T2DVECF t0{0, 0}, t1{4, 0}, t2{0, 4};
    struct Case
    {
        T2DVECF p;
        char want;
    };
    const Case cases[] = {{{1, 1}, '1'}, {{2, 0}, 'r'}, {{0, 0}, 'r'}, {{2, 2}, 'r'},
                          {{3, 3}, '0'}, {{-1, 1}, '0'}};
    for (const Case& c : cases) {
        EXPECT_EQ(classifyPointInTriangle(c.p, t0, t1, t2), c.want);
        EXPECT_EQ(classifyPointInTriangle(c.p, t0, t2, t1), c.want);  // clockwise
    }
    // Collinear corners give '?' even though the point lies on them.
    EXPECT_EQ(classifyPointInTriangle({1, 1}, {0, 0}, {1, 1}, {2, 2}), '?');

    const T2DVECF q[4] = {{0, 0}, {2, 0}, {2, 2}, {0, 2}};
    // The centre lies on both diagonals, so each half alone would see it on an edge; the quad must
    // still answer '1'.
    EXPECT_EQ(classifyPointInQuad({1, 1}, q[0], q[1], q[2], q[3]), '1');
    EXPECT_EQ(classifyPointInQuad({2, 1}, q[0], q[1], q[2], q[3]), 'r');
    EXPECT_EQ(classifyPointInQuad({3, 1}, q[0], q[1], q[2], q[3]), '0');
    EXPECT_EQ(classifyPointInQuad({1, 1}, q[3], q[2], q[1], q[0]), '1');
    // Bow tie: the two halves turn opposite ways.
    EXPECT_EQ(classifyPointInQuad({1, 1}, q[0], q[2], q[1], q[3]), '?');
}

TEST(Vector, PointInSector)
{
    struct Case
    {
        double from, to, dir;
        char want;
    };
    // Sectors run counter-clockwise from the first angle to the second, through 0 if needed: 350
    // to 10 holds 5 but not 180. They may exceed a half turn: 10 to 300 holds 200 but not 330.
    const Case cases[] = {{350, 10, 0, '1'},  {350, 10, 180, '0'}, {350, 10, 5, '1'},
                          {300, 60, 0, '1'},  {300, 60, 180, '0'}, {10, 100, 45, '1'},
                          {10, 100, 200, '0'}, {0, 90, 0, 'r'},    {90, 180, 90, 'r'},
                          {10, 300, 200, '1'}, {10, 300, 330, '0'}};
    for (const Case& c : cases)
        EXPECT_EQ(classifyPointInSector(dirDeg(c.dir), sector(c.from, c.to)), c.want)
            << c.from << " " << c.to << " " << c.dir;
    // The bounding ray at 350 degrees exactly.
    const double a = angleDeg2d({5, -1});
    // Seen from the apex (1, 1), the point (6, 0) is offset by (5, -1), the very vector that gave
    // the start angle of about 348.69, so both angles match bit for bit.
    TSECTOR s = sector(a, 10, 1, 1);
    EXPECT_EQ(classifyPointInSector({6, 0}, s), 'r');
}

TEST(Vector, PointInCircleBoxAndIntervals)
{
    C2DCIRC c;
    c.setCentre({1, 2});
    c.setRadius(3);
    EXPECT_EQ(classifyPointInCircle({1, 2}, c), '1');
    EXPECT_EQ(classifyPointInCircle({4, 2}, c), 'r');
    EXPECT_EQ(classifyPointInCircle({1, -1}, c), 'r');
    // Here and in the next check 2 - y rounds to exactly 3, so a distance computed in plain
    // doubles would call both points boundary points.
    EXPECT_EQ(classifyPointInCircle({1, std::nextafter(-1.0, 0.0)}, c), '1');
    EXPECT_EQ(classifyPointInCircle({1, std::nextafter(-1.0, -2.0)}, c), '0');
    EXPECT_EQ(classifyPointInCircle({10, 2}, c), '0');

    EXPECT_TRUE(boxInCircle(C2DAABB({0, 1}, {2, 3}), c));
    // The far corner (4, 5) is sqrt(18), about 4.24, from the centre, beyond the radius of 3.
    EXPECT_FALSE(boxInCircle(C2DAABB({0, 1}, {4, 5}), c));
    EXPECT_TRUE(boxInSector(C2DAABB({1, 1}, {2, 2}), sector(0, 90)));
    EXPECT_TRUE(boxInSector(C2DAABB({0, 0}, {2, 2}), sector(0, 90)));  // apex corner
    EXPECT_FALSE(boxInSector(C2DAABB({-1, 1}, {2, 2}), sector(0, 90)));

    C3DAABB box({0, 0, 0}, {1, 2, 3});
    EXPECT_EQ(classifyPointInBox3d({0.5, 1, 1}, box), '1');
    EXPECT_EQ(classifyPointInBox3d({0.5, 2, 1}, box), 'r');
    EXPECT_EQ(classifyPointInBox3d({0.5, 2.5, 1}, box), '0');

    // The bounds may come in descending order, and touching an end counts as inside.
    const double b[2] = {10, 0};
    const double in[2] = {3, 10}, out[2] = {-1, 5};
    EXPECT_TRUE(intervalInside(in, b));
    EXPECT_FALSE(intervalInside(out, b));
}

TEST(Vector, ClosestPointOnSegment)
{
    // Both ends coincide, so there is no length to divide by and the shared point is the answer.
    EXPECT_EQ(closestPointOnSegment2d({5, 5}, {1, 1}, {1, 1}).x, 1.0);
    const T2DVECF a{0, 0}, b{4, 0};
    EXPECT_EQ(closestPointOnSegment2d({-1, 3}, a, b).x, 0.0);
    // The projection parameter 9/4 is clamped to 1, giving the far end.
    EXPECT_EQ(closestPointOnSegment2d({9, 3}, a, b).x, 4.0);
    const T2DVECF f = closestPointOnSegment2d({1.5, 3}, a, b);
    EXPECT_DOUBLE_EQ(f.x, 1.5);
    EXPECT_EQ(f.y, 0.0);
}

TEST(Vector, FrameRoundTripAndRayCast)
{
    TFRAME f;
    frameFromPlane(TPLANE{{1, 2, 3}, {1, -2, 0.5}}, f);
    const T3DVECF p{4, -1, 7};
    const T3DVECF back = pointFromFrame(f, pointToFrame(f, p));
    EXPECT_NEAR(back.x, p.x, 1e-12);
    EXPECT_NEAR(back.y, p.y, 1e-12);
    EXPECT_NEAR(back.z, p.z, 1e-12);

    const T3DVECF tri[3] = {{-1, -1, 5}, {3, -1, 5}, {-1, 3, 5}};
    T3DVECF hit;
    // The direction need not be unit length: z = 5 is reached at parameter 2.5. The start lies on
    // the side the counter-clockwise normal points away from, hence '-'.
    EXPECT_EQ(rayTriangleSide(tri, {0, 0, 0}, {0, 0, 2}, hit), '-');
    EXPECT_NEAR(hit.z, 5.0, 1e-12);
    EXPECT_NEAR(hit.x, 0.0, 1e-12);
    // The triangle is behind the start, yet the side is still reported instead of a miss.
    EXPECT_EQ(rayTriangleSide(tri, {0, 0, 9}, {0, 0, 1}, hit), '+');
    EXPECT_EQ(rayTriangleSide(tri, {0, 0, 5}, {0, 0, 1}, hit), 'x');
    EXPECT_EQ(rayTriangleSide(tri, {5, 5, 0}, {0, 0, 1}, hit), '0');
    EXPECT_EQ(rayTriangleSide(tri, {0, 0, 0}, {0.1, 0.1, 1}, hit), '-');
    EXPECT_NEAR(hit.x, 0.5, 1e-9);
    // No direction: no frame, no hit (the world axes must not stand in).
    const T3DVECF far[3] = {{-1, -1, 5}, {3, -1, 5}, {-1, 3, 5}};
    EXPECT_EQ(rayTriangleSide(far, {50, 50, 0}, {0, 0, 0}, hit), '0');
    // With a zero direction the hit point is the ray's start.
    EXPECT_EQ(hit.x, 50.0);
}

namespace {
// Only the last three digits count, so 7 and 1007 tie.
bool lessU64(uint64_t a, uint64_t b) { return (a % 1000) < (b % 1000); }
}  // namespace

TEST(Vector, SortByComparatorMatchesStdSort)
{
    std::mt19937_64 rng(9);
    for (int n : {1, 2, 8, 9, 10, 50, 1000}) {
        std::vector<uint64_t> v(n);
        for (auto& x : v)
            x = rng() % 5000;
        std::vector<uint64_t> want = v;
        // Both bounds are inclusive. For n = 50 the sort covers 2 to 47 and must leave two items
        // at each end untouched.
        const int64_t first = n > 4 ? 2 : 0, last = n > 4 ? n - 3 : n - 1;
        sortByComparator(v.data(), first, last, lessU64);
        std::sort(want.begin() + first, want.begin() + last + 1, lessU64);
        for (int i = 0; i < n; ++i) {
            if (i < first || i > last)
                EXPECT_EQ(v[i], want[i]);
            else
                EXPECT_EQ(v[i] % 1000, want[i] % 1000);
        }
        std::vector<uint64_t> a = v, b = want;
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);  // a permutation
    }
}

namespace {

// McIlroy's adversary for quicksorts: an item gets its value only when a
// comparison of two open items needs one, and the open item keeps being the
// pivot candidate, so every partition comes out as lopsided as the pivot
// choice allows. It also notes the deepest stack frame a comparison runs in.
struct adversary
{
    std::vector<uint64_t> value;
    // An open item holds the value open, which must exceed every value handed out from fixed.
    uint64_t open = 0, fixed = 0, candidate = 0;
    const char* top = nullptr;
    size_t deepest = 0;
};
// The comparator is a plain function with no context argument, so its state is reached from here.
adversary* gAdversary = nullptr;

bool lessAdversary(uint64_t a, uint64_t b)
{
    adversary& s = *gAdversary;
    // Assumes a stack that grows downwards, so the outer frame has the higher address.
    const size_t depth = size_t(s.top - static_cast<const char*>(__builtin_frame_address(0)));
    s.deepest = std::max(s.deepest, depth);
    // On a fresh state, comparing 3 with 7 gives 7 the value 0 and makes 3 the candidate;
    // comparing 3 with 5 then gives 3 the value 1 and leaves 5 open. Values only grow, and stay
    // below the open one, so earlier answers remain true.
    if (s.value[a] == s.open && s.value[b] == s.open)
        s.value[a == s.candidate ? a : b] = s.fixed++;
    if (s.value[a] == s.open)
        s.candidate = a;
    else if (s.value[b] == s.open)
        s.candidate = b;
    return s.value[a] < s.value[b];
}

}  // namespace

TEST(Vector, SortByComparatorStaysShallowOnAdversarialKeys)
{
    // Recursing on the upper part whatever its size, these keys nested a
    // call per two of them (200,000 keys overflowed the stack).
    constexpr uint64_t n = 10000;
    adversary s;
    s.value.assign(n, n);
    s.open = n;
    s.top = static_cast<const char*>(__builtin_frame_address(0));
    gAdversary = &s;
    std::vector<uint64_t> items(n);
    for (uint64_t i = 0; i < n; ++i)
        items[i] = i;
    sortByComparator(items.data(), 0, int64_t(n) - 1, lessAdversary);
    gAdversary = nullptr;
    // One nested call per two keys would mean 5,000 frames, far more than 64 KiB can hold.
    EXPECT_LT(s.deepest, size_t(64) << 10);
    // Checked with the final values, which agree with every answer given during the sort.
    for (uint64_t i = 1; i < n; ++i)
        ASSERT_LE(s.value[items[i - 1]], s.value[items[i]]);
}
