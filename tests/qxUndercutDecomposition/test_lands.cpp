// Lands of triangle sets and the merging stage on flat grids.
#include <gtest/gtest.h>

#include <vector>

#include "geokernel/gkIncidence.h"
#include "meshes.h"
#include "ucLands.h"

namespace {

// A flat grid of n x n unit squares; square (x, y) holds triangles
// 2 (y n + x) (lower right) and 2 (y n + x) + 1 (upper left).
struct Grid
{
    uint32_t n;
    gkb::MeshBuf mesh;
    TINCIDENCE adj{};

    explicit Grid(uint32_t squares) : n(squares)
    {
        mesh = gkb::heightField(n + 1, n + 1, [](double, double) { return 0.0; });
        EXPECT_EQ(triangleAdjacency(mesh.view(), adj), 0);
    }
    ~Grid() { releaseIncidence(adj); }
    uint32_t count() const { return 2 * n * n; }
    uint32_t tri(uint32_t x, uint32_t y, int upper) const { return 2 * (y * n + x) + upper; }

    CBitVector set(const std::vector<uint32_t>& members) const
    {
        CBitVector v;
        v.resize(count());
        v.resetAll();
        for (uint32_t t : members)
            v.set(t);
        return v;
    }
};

std::vector<uint32_t> members(const CBitVector& v)
{
    std::vector<uint32_t> out;
    for (uint32_t t = 0; t < v.size(); ++t)
        if (v.test(t))
            out.push_back(t);
    return out;
}

std::vector<std::vector<uint32_t>> lists(const TIDXLISTS& l)
{
    std::vector<std::vector<uint32_t>> out;
    for (uint32_t k = 0; k < l.count; ++k)
        out.emplace_back(l.items[k].items, l.items[k].items + l.items[k].count);
    return out;
}

// Squares 1..3 x 1..3 around the hole square (2, 2) (hole 1: just that
// square; hole 2: squares 2..3 x 2..3 inside 1..4 x 1..4).
std::vector<uint32_t> ring(const Grid& g, uint32_t hole = 1)
{
    std::vector<uint32_t> r;
    for (uint32_t y = 1; y <= 2 + hole; ++y)
        for (uint32_t x = 1; x <= 2 + hole; ++x)
            if (x < 2 || x >= 2 + hole || y < 2 || y >= 2 + hole)
                for (int u = 0; u < 2; ++u)
                    r.push_back(g.tri(x, y, u));
    return r;
}

std::vector<uint32_t> block(const Grid& g, uint32_t lo, uint32_t hi)
{
    std::vector<uint32_t> r;
    for (uint32_t y = lo; y <= hi; ++y)
        for (uint32_t x = lo; x <= hi; ++x)
            for (int u = 0; u < 2; ++u)
                r.push_back(g.tri(x, y, u));
    return r;
}

}  // namespace

TEST(UcLands, FindLandsInSeedOrderBackToTheSeed)
{
    Grid g(4);
    const CBitVector s = g.set({g.tri(0, 0, 0), g.tri(0, 0, 1), g.tri(3, 3, 0)});
    TIDXLISTS out{};
    ASSERT_TRUE(findLands(g.adj, s, out));
    EXPECT_EQ(out.count, 2u);
    EXPECT_EQ(out.capacity, 2u);
    const auto l = lists(out);
    EXPECT_EQ(l[0], (std::vector<uint32_t>{1, 0}));
    EXPECT_EQ(l[1], (std::vector<uint32_t>{g.tri(3, 3, 0)}));
    releaseIdxLists(out);
    EXPECT_FALSE(findLands(TINCIDENCE{}, s, out));
}

TEST(UcLands, EnclosedLandsAndHoles)
{
    Grid g(6);
    const CBitVector s = g.set(ring(g));
    TIDXLISTS out{};
    ASSERT_TRUE(enclosedLands(g.adj, s, out));
    ASSERT_EQ(out.count, 1u);
    EXPECT_EQ(lists(out)[0], (std::vector<uint32_t>{g.tri(2, 2, 1), g.tri(2, 2, 0)}));
    releaseIdxLists(out);

    CBitVector filled = s;
    ASSERT_TRUE(fillHoles(g.adj, filled));
    EXPECT_EQ(filled.count(), s.count() + 2);

    // One connected land without a hole: nothing enclosed, nothing filled.
    const CBitVector corner = g.set({0, 1, 2, 3});
    ASSERT_TRUE(enclosedLands(g.adj, corner, out));
    EXPECT_EQ(out.count, 0u);
    releaseIdxLists(out);
    CBitVector same = corner;
    ASSERT_TRUE(fillHoles(g.adj, same));
    EXPECT_EQ(members(same), members(corner));
}

// Two shells: each piece of the mesh keeps its own surrounding area. With the lower half of
// each of two spheres as the set, the second sphere's upper half was taken for a hole of the
// first sphere's lands and filled; a hole inside one shell is still filled.
TEST(UcLands, EachShellKeepsItsOwnSurroundingArea)
{
    const gkb::MeshBuf a = gkb::uvSphere(12, 8), b = gkb::uvSphere(12, 8, 1.0, {10, 0, 0});
    gkb::MeshBuf two = a;
    const uint32_t base = uint32_t(a.v.size()), first = uint32_t(a.t.size() / 3);
    two.v.insert(two.v.end(), b.v.begin(), b.v.end());
    for (uint32_t i : b.t)
        two.t.push_back(base + i);
    const uint32_t count = uint32_t(two.t.size() / 3);
    TINCIDENCE adj{};
    ASSERT_EQ(triangleAdjacency(two.view(), adj), 0);

    // The triangles below the spheres' equators.
    auto below = [&](uint32_t t) {
        const uint32_t* v = &two.t[3 * t];
        return two.v[v[0]].z + two.v[v[1]].z + two.v[v[2]].z < 0;
    };
    CBitVector lower;
    lower.resize(count);
    lower.resetAll();
    for (uint32_t t = 0; t < count; ++t)
        if (below(t))
            lower.set(t);
    ASSERT_GT(lower.count(), 0u);

    TIDXLISTS out{};
    ASSERT_TRUE(enclosedLands(adj, lower, out));
    EXPECT_EQ(out.count, 0u);
    releaseIdxLists(out);
    CBitVector filled = lower;
    ASSERT_TRUE(fillHoles(adj, filled));
    EXPECT_EQ(members(filled), members(lower));

    // Within one shell the rule stands: the second sphere's set leaves out its north cap (its
    // first 12 triangles) and one triangle of the band below the next; the cap is that shell's
    // surrounding area and stays out, the single triangle is a hole and is filled.
    const uint32_t single = first + 12 + 24 + 5;
    CBitVector holed = lower;
    for (uint32_t t = first + 12; t < count; ++t)
        if (t != single)
            holed.set(t);
    CBitVector holedFilled = holed;
    ASSERT_TRUE(fillHoles(adj, holedFilled));
    EXPECT_TRUE(holedFilled.test(single));
    for (uint32_t t = first; t < first + 12; ++t)
        EXPECT_FALSE(holedFilled.test(t)) << t;
    for (uint32_t t = 0; t < first; ++t)
        EXPECT_EQ(holedFilled.test(t), lower.test(t)) << t;
    releaseIncidence(adj);
}

TEST(UcLands, NotchesNeedExactlyTwoMembers)
{
    Grid g(4);
    std::vector<uint32_t> all;
    for (uint32_t t = 0; t < g.count(); ++t)
        all.push_back(t);
    // An interior triangle with three member neighbours is no notch ...
    std::vector<uint32_t> withHole = all;
    withHole.erase(withHole.begin() + g.tri(1, 1, 0));
    CBitVector a = g.set(withHole);
    ASSERT_TRUE(fillNotches(g.adj, a));
    EXPECT_FALSE(a.test(g.tri(1, 1, 0)));
    // ... a corner triangle with its two neighbours in the set is one.
    std::vector<uint32_t> withCorner = all;
    withCorner.erase(withCorner.begin() + g.tri(0, 0, 1));
    CBitVector b = g.set(withCorner);
    ASSERT_TRUE(fillNotches(g.adj, b));
    EXPECT_TRUE(b.test(g.tri(0, 0, 1)));
    EXPECT_FALSE(fillNotches(TINCIDENCE{}, b));
}

TEST(UcLands, SpikesGoFromTheEndsInwards)
{
    Grid g(4);
    CBitVector s = g.set({g.tri(0, 0, 1), g.tri(0, 0, 0), g.tri(1, 0, 1), g.tri(1, 0, 0)});
    ASSERT_TRUE(removeSpikes(g.adj, s));
    EXPECT_EQ(members(s), (std::vector<uint32_t>{g.tri(0, 0, 0), g.tri(1, 0, 1)}));
    ASSERT_TRUE(removeSpikes(g.adj, s));
    EXPECT_TRUE(members(s).empty());
    CBitVector isolated = g.set({g.tri(2, 2, 0)});
    ASSERT_TRUE(removeSpikes(g.adj, isolated));
    EXPECT_EQ(isolated.count(), 0u);
}

TEST(UcLands, ListAreaAndMembership)
{
    Grid g(2);
    const CBitVector s = g.set({5, 1, 3});
    TIDXLIST l{};
    ASSERT_TRUE(listFromBits(s, l));
    EXPECT_EQ(std::vector<uint32_t>(l.items, l.items + l.count), (std::vector<uint32_t>{1, 3, 5}));
    EXPECT_EQ(l.capacity, 3u);
    EXPECT_DOUBLE_EQ(landArea(g.mesh.view(), l), 1.5);
    EXPECT_TRUE(landInSet(l, s));
    EXPECT_FALSE(landInSet(l, g.set({1, 3})));
    EXPECT_TRUE(landInSet(TIDXLIST{}, g.set({})));
    EXPECT_EQ(landArea(T3DMESH{}, l), 0.0);
    releaseIdxList(l);
}

TEST(UcMerge, SmallEnclosedRegularLandJoinsTheSingularSet)
{
    Grid g(6);
    CBitVector S = g.set(ring(g));
    CBitVector R = g.set({g.tri(2, 2, 0), g.tri(2, 2, 1)});
    const T3DMESH m = g.mesh.view();
    mergeLands(TMergeArgs{m, g.adj, 1.5}, S, R);
    EXPECT_TRUE(S.test(g.tri(2, 2, 0)));
    EXPECT_TRUE(S.test(g.tri(2, 2, 1)));
    EXPECT_EQ(R.count(), 0u);
}

TEST(UcMerge, LargeEnclosedRegularLandStaysInBothSets)
{
    Grid g(8);
    CBitVector S = g.set(ring(g, 2));
    CBitVector R = g.set(block(g, 2, 3));
    mergeLands(TMergeArgs{g.mesh.view(), g.adj, 0.0}, S, R);
    // Two corners of the block touch one block neighbour only: spikes of R.
    const uint32_t spikes[2] = {g.tri(3, 2, 0), g.tri(2, 3, 1)};
    for (uint32_t t : block(g, 2, 3)) {
        EXPECT_TRUE(S.test(t)) << t;
        EXPECT_EQ(R.test(t), t != spikes[0] && t != spikes[1]) << t;
    }
}

TEST(UcMerge, SpikesOfTheSetsGo)
{
    Grid g(6);
    CBitVector S = g.set(ring(g));
    CBitVector R = g.set({g.tri(5, 5, 0)});  // a corner triangle alone
    mergeLands(TMergeArgs{g.mesh.view(), g.adj, 0.0}, S, R);
    EXPECT_EQ(R.count(), 0u);
    EXPECT_TRUE(S.test(g.tri(2, 2, 0)));  // the hole is filled
}
