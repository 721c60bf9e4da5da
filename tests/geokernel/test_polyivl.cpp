/*
 * Checks the interval trees that class a point against closed outlines by counting edge crossings
 * on the horizontal line through it. bruteLocate applies the same rule to each edge without a tree
 * and serves as the reference for both C2DPolyIvlTree, which answers -1, 0 or 1 for inside, on and
 * outside, and CEdgeIvlTree, which answers with letters. Later tests go inside the build: its heap
 * sort must keep a fixed order of ties, its median search must equal a real merge, and its nodes
 * must each hold an edge. Coordinates are mostly small integers or simple fractions, so ties and
 * boundary hits are frequent.
 */
#include "geokernel/gkPolyIvlTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <random>
#include <vector>

#include "polyIvlCore.h"

namespace {

// Collects closed rings as points plus index pairs, two indices per segment. Several rings may be
// added; each has its own points, and nesting or overlap is resolved by the parity of crossings.
struct Graph
{
    std::vector<T2DVECF> pts;
    std::vector<uint32_t> pairs;
    void polygon(const std::vector<T2DVECF>& poly)
    {
        const uint32_t first = uint32_t(pts.size()), n = uint32_t(poly.size());
        for (uint32_t j = 0; j < n; ++j) {
            pts.push_back(poly[j]);
            pairs.push_back(first + j);
            // The modulo closes the ring: with four vertices the last edge joins index 3 back to
            // index 0.
            pairs.push_back(first + (j + 1) % n);
        }
    }
    // The view points into the two vectors, so it becomes invalid when a later polygon() makes
    // them grow, or when the Graph is destroyed.
    T2DPSLG view() { return {pts.data(), uint32_t(pts.size()), pairs.data(), uint32_t(pairs.size() / 2)}; }
};

// The same half-open crossing rule over every edge, without a tree.
double bruteLocate(const Graph& g, const T2DVECF& p)
{
    int64_t left = 0, right = 0;
    for (size_t k = 0; k < g.pairs.size() / 2; ++k) {
        const T2DVECF& P = g.pts[g.pairs[2 * k]];
        const T2DVECF& Q = g.pts[g.pairs[2 * k + 1]];
        // Vertices are tested before crossings, since the half-open rule below would not recognise
        // all of them as boundary points.
        if ((P.x == p.x && P.y == p.y) || (Q.x == p.x && Q.y == p.y))
            return 0.0;
        const double a = P.y - p.y, b = Q.y - p.y;
        // One end must be at or below the line and the other strictly above. Horizontal edges
        // therefore never count, and a vertex on the line where the outline passes through counts
        // once: for (10, 0), (14, 2), (10, 4) at y = 2 the lower edge is ignored and the upper one
        // counted.
        if ((a <= 0 && b > 0) || (b <= 0 && a > 0)) {
            // The crossing's x relative to p. For the edge (4, 0) to (4, 4) and p = (0.5, 2), a =
            // -2 and b = 2 give (2 * 3.5 + 2 * 3.5) / 4 = 3.5, a crossing to the right. A value of
            // exactly 0 raises neither counter.
            const double X = (b * (P.x - p.x) - a * (Q.x - p.x)) / (b - a);
            right += X > 0;
            left += X < 0;
        }
    }
    // Closed rings cross the line an even number of times, so both sides have the same parity
    // unless a crossing fell on p itself. At (4, 2) on the square 0 .. 4 there is one crossing on
    // the left and none on the right, hence "on".
    if ((left & 1) != (right & 1))
        return 0.0;
    return (right & 1) ? -1.0 : 1.0;
}

// Star-shaped polygon with vertices on an integer grid.
std::vector<T2DVECF> star(std::mt19937& rng, double cx, double cy, int n, int rmax)
{
    std::uniform_int_distribution<int> r(2, rmax);
    std::vector<T2DVECF> out;
    for (int i = 0; i < n; ++i) {
        // Rounding can put neighbouring vertices of a small radius on the same grid point, so
        // zero-length edges are part of the input.
        const double a = 2 * M_PI * i / n, rr = r(rng);
        out.push_back({std::round(cx + rr * std::cos(a)), std::round(cy + rr * std::sin(a))});
    }
    return out;
}

}  // namespace

TEST(PolyIvlTree, RandomPolygonsMatchBruteForce)
{
    std::mt19937 rng(3);
    for (int round = 0; round < 40; ++round) {
        Graph g;
        const int polys = 1 + round % 4;
        // Centres lie about 20 apart while radii reach 12, so neighbouring polygons can overlap as
        // well as stand apart.
        for (int k = 0; k < polys; ++k)
            g.polygon(star(rng, 20.0 * k, 5.0 * (k % 2), 3 + int(rng() % 40), 12));
        C2DPolyIvlTree t;
        ASSERT_TRUE(t.build(g.view()));
        std::uniform_int_distribution<int> q(-15, 75);
        for (int i = 0; i < 600; ++i) {
            // Grid points hit vertices, edges and split values often.
            const T2DVECF p{q(rng) * (i % 3 ? 1.0 : 0.5), q(rng) * 0.25};
            ASSERT_EQ(t.locate(p), bruteLocate(g, p)) << round << " " << p.x << "," << p.y;
        }
    }
}

TEST(PolyIvlTree, BoundaryRules)
{
    Graph g;
    g.polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    g.polygon({{1, 1}, {1, 3}, {3, 3}, {3, 1}});  // nested (a hole)
    g.polygon({{10, 0}, {14, 2}, {10, 4}});        // triangle with a vertex at y = 2
    C2DPolyIvlTree t;
    ASSERT_TRUE(t.build(g.view()));
    const struct
    {
        T2DVECF p;
        double want;
        const char* what;
    } cases[] = {
        {{0, 0}, 0.0, "vertex"},
        {{4, 2}, 0.0, "non-horizontal edge"},
        {{0.5, 2}, -1.0, "inside the ring"},
        {{2, 2}, 1.0, "inside the hole: outside"},
        {{5, 2}, 1.0, "outside"},
        {{2, 0}, -1.0, "bottom edge: classed by the vertical sides, not on"},
        {{8, 2}, 1.0, "line through the triangle's vertex counts it once"},
        {{12, 2}, -1.0, "inside the triangle on its vertex's line"},
        {{14, 2}, 0.0, "on the triangle's vertex"},
    };
    // Running the reference through the same table verifies the brute force itself, which the
    // random tests rely on.
    for (const auto& c : cases) {
        EXPECT_EQ(t.locate(c.p), c.want) << c.what;
        EXPECT_EQ(bruteLocate(g, c.p), c.want) << c.what;
    }
    // A point on a split value: the root's split is one of the y ends.
    ASSERT_NE(t.root, nullptr);
    // The point lies left of all rings, at exactly the height where the root divides its edges;
    // the descent must not lose edges ending at that height.
    const T2DVECF onSplit{-1, t.root->split};
    EXPECT_EQ(t.locate(onSplit), bruteLocate(g, onSplit));
}

TEST(PolyIvlTree, HorizontalEdgeInteriorIsClassedByTheOthers)
{
    // A point on a horizontal edge is classed by the other edges (half-open
    // rule): inside on the bottom edge, outside on the top one.
    Graph g;
    g.polygon({{0, 0}, {4, 0}, {4, 4}, {0, 4}});
    C2DPolyIvlTree t;
    ASSERT_TRUE(t.build(g.view()));
    // At y = 4 neither vertical side has an end strictly above the line, so nothing is counted and
    // the answer is outside. At y = 0 both sides count, one to the left and one to the right,
    // which gives inside.
    EXPECT_EQ(t.locate({2, 4}), bruteLocate(g, {2, 4}));
    EXPECT_EQ(t.locate({2, 0}), -1.0);
}

TEST(PolyIvlTree, EmptyAndMissingGraphs)
{
    C2DPolyIvlTree t;
    // DBL_MAX means "no answer" and is distinct from the three classes; a tree that was never
    // built returns it.
    EXPECT_EQ(t.locate({0, 0}), DBL_MAX);
    T2DVECF p{0, 0};
    uint32_t e[2] = {0, 0};
    EXPECT_FALSE(t.build(T2DPSLG{nullptr, 0, e, 0}));
    // A graph with points but no edges builds successfully and still has no answer to give,
    // whereas CEdgeIvlTree below refuses the same input and answers '?'.
    EXPECT_TRUE(t.build(T2DPSLG{&p, 1, e, 0}));
    EXPECT_EQ(t.locate({0, 0}), DBL_MAX);
    CEdgeIvlTree c;
    EXPECT_FALSE(c.build(T2DPSLG{&p, 1, e, 0}));
    EXPECT_EQ(c.locate({0, 0}), '?');
}

TEST(PolyIvlTree, FarAndTinyScalesClassLikeOrdinaryOnes)
{
    // Scaling by a power of two is exact, so every class must stay; the
    // crossing's products overflowed from about 1e154 on and underflowed
    // below about 1e-154, and points came out on the contour or outside.
    std::mt19937 rng(5);
    for (int round = 0; round < 12; ++round) {
        Graph g;
        for (int k = 0; k < 1 + round % 3; ++k)
            g.polygon(star(rng, 20.0 * k, 5.0 * (k % 2), 3 + int(rng() % 30), 12));
        C2DPolyIvlTree t;
        ASSERT_TRUE(t.build(g.view()));
        CEdgeIvlTree c;
        ASSERT_TRUE(c.build(g.view()));
        std::uniform_int_distribution<int> q(-15, 55);
        std::vector<T2DVECF> probes;
        for (int i = 0; i < 200; ++i)
            probes.push_back({q(rng) * 0.5, q(rng) * 0.25});
        // At 2^960 the coordinates still fit a double but the product of two does not; at 2^-600
        // such a product falls below the smallest subnormal. Even at 2^-1000 the quarter steps of
        // the probes remain exact.
        for (int e : {-1000, -600, 600, 960}) {
            Graph s = g;
            for (T2DVECF& v : s.pts)
                v = {std::ldexp(v.x, e), std::ldexp(v.y, e)};
            C2DPolyIvlTree ts;
            ASSERT_TRUE(ts.build(s.view()));
            CEdgeIvlTree cs;
            ASSERT_TRUE(cs.build(s.view()));
            for (const T2DVECF& p : probes) {
                const T2DVECF ps{std::ldexp(p.x, e), std::ldexp(p.y, e)};
                // The unscaled tree is the reference here, not bruteLocate, whose own products
                // would overflow or vanish at these scales.
                ASSERT_EQ(ts.locate(ps), t.locate(p)) << round << " 2^" << e << " " << p.x << "," << p.y;
                ASSERT_EQ(cs.locate(ps), c.locate(p)) << round << " 2^" << e << " " << p.x << "," << p.y;
            }
        }
    }
}

TEST(EdgeIvlTree, CollectOverlappingMatchesBruteForce)
{
    std::mt19937 rng(9);
    for (int round = 0; round < 30; ++round) {
        Graph g;
        g.polygon(star(rng, 0, 0, 5 + int(rng() % 60), 20));
        g.polygon(star(rng, 3, 30, 3 + int(rng() % 10), 8));
        CEdgeIvlTree t;
        ASSERT_TRUE(t.build(g.view()));
        std::uniform_int_distribution<int> y(-25, 45);
        for (int i = 0; i < 200; ++i) {
            double lo = y(rng), hi = y(rng);
            if (lo > hi)
                std::swap(lo, hi);
            TIDXLIST list{};
            ASSERT_TRUE(t.collectOverlapping(lo, hi, list));
            // The list's storage is handed to the caller, who releases it with std::free; the
            // indices are copied out before that.
            std::vector<uint32_t> got(list.items, list.items + list.count), want;
            std::free(list.items);
            for (uint32_t k = 0; k < g.pairs.size() / 2; ++k) {
                const double a = g.pts[g.pairs[2 * k]].y, b = g.pts[g.pairs[2 * k + 1]].y;
                if (std::max(a, b) >= lo && std::min(a, b) <= hi)  // touching ends count
                    want.push_back(k);
            }
            // The tree may report edges in another order, while want is built in ascending order.
            // Sorting keeps duplicates, so an edge reported twice still fails.
            std::sort(got.begin(), got.end());
            ASSERT_EQ(got, want) << round << " [" << lo << ", " << hi << "]";
            const T2DVECF p{double(y(rng)), double(y(rng))};
            const double b = bruteLocate(g, p);
            const char want2 = b == 0.0 ? 'e' : (b < 0 ? 'i' : 'o');
            const char got2 = t.locate(p);
            // CEdgeIvlTree separates a vertex ('v') from an edge ('e'), but bruteLocate gives 0.0
            // for both, so the two letters are merged before comparing.
            ASSERT_EQ(got2 == 'v' ? 'e' : got2, want2);
        }
    }
}

namespace {

// The build's heap sort as first written: whole records, a max-heap over
// [s, e] with children 2j - s + 1 and 2j - s + 2, sifted by swaps.
void swappingHeapSort(std::vector<TIvlEndpoint>& r, int64_t s, int64_t e)
{
    auto sift = [&](int64_t last, int64_t j) {
        for (;;) {
            int64_t big = j;
            // Children are counted from s, not from 0: with s = 5 the root 5 has children 6 and 7,
            // and 6 has 8 and 9.
            const int64_t l = 2 * j - s + 1, rr = 2 * j - s + 2;
            if (l <= last && r[size_t(l)].y > r[size_t(big)].y)
                big = l;
            // The comparisons are strict, so equal keys are not swapped and of two equal children
            // the left one is chosen. That choice fixes the order of ties, and a comparison with
            // NaN moves nothing.
            if (rr <= last && r[size_t(rr)].y > r[size_t(big)].y)
                big = rr;
            if (big == j)
                return;
            std::swap(r[size_t(j)], r[size_t(big)]);
            j = big;
        }
    };
    if (e <= s)
        return;
    for (int64_t j = (s + e) / 2; j >= s; --j)
        sift(e, j);
    // The largest remaining record goes to the end of the shrinking range, and the record swapped
    // into the root is sifted down again.
    for (int64_t last = e; last > s; --last) {
        std::swap(r[size_t(s)], r[size_t(last)]);
        sift(last - 1, s);
    }
}

}  // namespace

// Equal heights are common (grid outlines); the tree's records must come out
// of the sort in the same order as from the swapping sort, ties included.
TEST(PolyIvlTree, HeapSortKeepsTheSwappingOrderOfTies)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> few(0, 3), many(0, 1000);
    const double nan = std::nan("");
    struct Case { const char* name; int n; std::function<double(int)> y; };
    // Apart from the plain random heights, the inputs stress ties, presorted order, -0.0 against
    // 0.0 (which compare equal) and NaN.
    const Case cases[] = {
        {"all equal", 37, [](int) { return 2.5; }},
        {"four heights", 200, [&](int) { return double(few(rng)); }},
        {"descending", 64, [](int i) { return -double(i); }},
        {"ascending pairs", 65, [](int i) { return double(i / 2); }},
        {"random", 1000, [&](int) { return double(many(rng)); }},
        {"four heights, large", 4099, [&](int) { return double(few(rng)); }},
        {"signed zeros", 300, [&](int i) { return i % 3 ? 0.0 : -0.0; }},
        {"with NaN", 50, [&](int i) { return i % 7 == 3 ? nan : double(few(rng)); }},
        {"one", 1, [](int) { return 1.0; }},
    };
    for (const Case& c : cases)
        for (int64_t s : {int64_t(0), int64_t(5)}) {
            // When s is 5, five filler records with edge -1 precede the range; the final
            // comparison covers them too, so a write before s would show up.
            std::vector<TIvlEndpoint> recs(size_t(c.n + s), TIvlEndpoint{-1, 0.0, '!', 0});
            for (int i = 0; i < c.n; ++i)
                recs[size_t(s + i)] = {int32_t(i), c.y(i), 'a', 0};
            std::vector<TIvlEndpoint> expected = recs, scratch(recs.size());
            swappingHeapSort(expected, s, s + c.n - 1);
            // The sort receives a scratch array as long as all records, so the same positions s ..
            // e are valid in both.
            gk_detail::heapSortByKey(recs.data(), s, s + c.n - 1, scratch.data());
            // Comparing edge, the original position, and not y is what exposes a different order
            // among equal heights.
            for (size_t k = 0; k < recs.size(); ++k)
                ASSERT_EQ(recs[k].edge, expected[k].edge) << c.name << " from " << s << " at " << k;
        }
}

// The split's median: the y at each position of the merge of two sorted runs
// where, on equal y, the second run goes first (sign of zero included).
TEST(PolyIvlTree, MedianSearchEqualsTheMerge)
{
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> few(-2, 2), many(-500, 500);
    struct Case { const char* name; int upper, lower; std::function<double()> y; };
    const Case cases[] = {
        {"heavy ties", 40, 40, [&] { return double(few(rng)); }},
        {"signed zeros", 30, 30, [&] { return rng() % 2 ? 0.0 : -0.0; }},
        {"spread", 200, 200, [&] { return double(many(rng)); }},
        {"unequal runs", 7, 31, [&] { return double(few(rng)); }},
        {"one each", 1, 1, [&] { return double(few(rng)); }},
    };
    for (const Case& c : cases)
        for (int round = 0; round < 20; ++round) {
            const int n = c.upper + c.lower;
            std::vector<TIvlEndpoint> rec(size_t(n + 3), TIvlEndpoint{0, 0.0, 'b', 0});
            auto fill = [&](int from, int count) {
                std::vector<double> y(static_cast<size_t>(count));
                for (double& v : y)
                    v = c.y();
                // Both zeros compare equal, so a run may mix their signs in the order drawn; the
                // search has to reproduce that order.
                std::stable_sort(y.begin(), y.end());
                for (int k = 0; k < count; ++k)
                    rec[size_t(from + k)].y = y[size_t(k)];
            };
            // The first run is s .. a - 1 and the second a .. e, both inclusive. Starting at 3 and
            // not at 0 reveals a forgotten offset.
            const int s = 3, a = s + c.upper, e = a + c.lower - 1;
            fill(s, c.upper);
            fill(a, c.lower);
            gk_detail::PolyIvlBuilder<int32_t> b{rec.data(), nullptr, nullptr, nullptr, 0, true};
            int i = s, j = a;
            for (int k = 1; k <= n; ++k) {
                // The <= gives ties to the second run: {1, 2} and {1, 3} merge as second 1, first
                // 1, 2, 3. Position k counts from 1.
                const bool takeLower = j <= e && (i >= a || rec[size_t(j)].y <= rec[size_t(i)].y);
                const double merged = takeLower ? rec[size_t(j++)].y : rec[size_t(i++)].y;
                const double found = b.mergedAt(s, a, e, k);
                ASSERT_EQ(found, merged) << c.name << " at " << k;
                // -0.0 == 0.0 holds, so equality alone would not notice a zero taken from the
                // wrong run.
                ASSERT_EQ(std::signbit(found), std::signbit(merged)) << c.name << " at " << k;
            }
        }
}

// Edges with few distinct heights (grids, horizontal runs) make many slices
// end on equal values; every node still keeps an edge, so the build places
// at most one node per edge, and the answers stay the brute force's.
TEST(PolyIvlTree, FewHeightsKeepOneNodePerEdgeAtMost)
{
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> x(0, 30), y(0, 2);
    // With only the heights 0, 1 and 2, many edges are horizontal or share both end heights. The
    // random vertices also make outlines that cross themselves, which parity handles.
    for (int round = 0; round < 30; ++round) {
        Graph g;
        for (int k = 0; k < 1 + round % 5; ++k) {
            std::vector<T2DVECF> poly;
            for (int i = 0; i < 3 + round; ++i)
                poly.push_back({double(x(rng)), double(y(rng))});
            g.polygon(poly);
        }
        C2DPolyIvlTree t;
        ASSERT_TRUE(t.build(g.view()));
        size_t nodes = 0;
        // Walks the tree with an explicit stack; null children are pushed as well and dropped when
        // popped.
        std::vector<const TPolyIvlNode<int32_t>*> stack{t.root};
        while (!stack.empty()) {
            const auto* n = stack.back();
            stack.pop_back();
            if (!n)
                continue;
            ++nodes;
            // start and end are inclusive, so a node holding one edge has them equal and an empty
            // one would have start past end.
            EXPECT_LE(n->start, n->end) << "a node without an edge";
            stack.push_back(n->left);
            stack.push_back(n->right);
        }
        EXPECT_LE(nodes, g.pairs.size() / 2) << round;
        for (int q = 0; q < 200; ++q) {
            const T2DVECF p{x(rng) * 0.5 - 1, y(rng) * 0.5 + (q % 3) * 0.25};
            ASSERT_EQ(t.locate(p), bruteLocate(g, p)) << round << " " << p.x << "," << p.y;
        }
    }
}
