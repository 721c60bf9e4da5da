/*
 * Builds box trees over generated and real triangle meshes and holds them to three standards:
 * structural invariants, exact STL dump text, and query answers equal to a plain loop over the
 * triangles. The query tests pass a built tree to one shared checker, which fires random rays and
 * horizontal sectors at it and compares hit lists element by element, so order counts as well as
 * content. The same sector queries also go through a height index built from the tree. The skip
 * flag is set after a build, because building clears it. Each random test seeds its own generator,
 * so a failure repeats.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "meshes.h"
#include "treecheck.h"
#include "geokernel/gkHeightIndex.h"
#include "geokernel/gkSpace.h"
#include "geokernel/gkTriTree.h"
#include "stl_fixture.h"

namespace {

// One notion of box equality, used both for the leaf boxes recomputed below and by checkTreeShape.
bool sameBox(const C3DAABB& a, const C3DAABB& b)
{
    return equal3d(a.min, b.min) && equal3d(a.max, b.max);
}

// Structural invariants of a built tree, with a leaf table that is a
// permutation of the triangles.
void checkStructure(const C3DTriAABBTree& t)
{
    // ASSERT macros return only from this helper, not from the calling test, which carries on
    // after a failure here.
    ASSERT_EQ(t.leafCount, t.mesh.triangleCount);
    gkb::checkTreeShape(
        t,
        [&](const T3DAABBLeaf& l) {
            // The leaf box is rebuilt from the triangle's three corners, looked up through the
            // leaf's own index, so a leaf that carries another triangle's box fails.
            C3DAABB b;
            for (int c = 0; c < 3; ++c) b.include(t.corner(l.index, c));
            EXPECT_TRUE(sameBox(b, l.box));
        },
        sameBox);
}

// Pins the split threshold: 10 triangles stay in one leaf node, 11 are the first to be divided.
TEST(TriTree, RootIsALeafUpToTenTriangles)
{
    std::mt19937 rng(1);
    for (uint32_t n : {1u, 10u, 11u, 12u, 57u}) {
        auto b = gkb::triangleSoup(n, rng, 10, 1);
        C3DTriAABBTree t;
        ASSERT_TRUE(t.build(b.view()));
        EXPECT_EQ(t.root->isLeaf(), n <= 10) << n;
        checkStructure(t);
    }
}

// Twenty triangles whose boxes are [-s, s] on each axis for s = 1 to 20, so all centres lie at the
// origin and no centre plane can separate them. The build must still make progress, which it does
// by giving leaves 0 to 4 to the left child.
TEST(TriTree, CoincidentCentresFallBackToFiveLeavesOnTheLeft)
{
    gkb::MeshBuf b;
    for (int i = 0; i < 20; ++i) {
        const double s = 1 + i;
        const uint32_t v = uint32_t(b.v.size());
        b.v.push_back({-s, -s, -s});
        b.v.push_back({s, s, s});
        b.v.push_back({s, -s, s});
        b.tri(v, v + 1, v + 2);
    }
    C3DTriAABBTree t;
    ASSERT_TRUE(t.build(b.view()));
    ASSERT_FALSE(t.root->isLeaf());
    EXPECT_EQ(t.root->left->last, 4u);
    checkStructure(t);
}

TEST(TriTree, CubeBoxSplitsOnZ)
{
    // Eleven thin triangles spread along the diagonal of a cube: a z split
    // orders the left child's leaves by z, an x split would not.
    gkb::MeshBuf b;
    for (int i = 0; i < 11; ++i) {
        // All three corners coincide, so each box centre is the point itself. The factors 7 and 3
        // modulo 11 visit 0 to 10 in a scrambled order: i = 1 gives (7, 3, 1) and i = 2 gives (3,
        // 6, 2), so an ordering by x or y differs from one by z.
        const uint32_t v = uint32_t(b.v.size());
        b.v.push_back({double((i * 7) % 11), double((i * 3) % 11), double(i)});
        b.v.push_back({double((i * 7) % 11), double((i * 3) % 11), double(i)});
        b.v.push_back({double((i * 7) % 11), double((i * 3) % 11), double(i)});
        b.tri(v, v + 1, v + 2);
    }
    b.v.push_back({0, 0, 0});
    b.v.push_back({10, 10, 10});
    // Vertex 0 is the (0, 0, 0) point of the first triangle. This twelfth triangle spans the whole
    // cube, so its centre has z = 5, exactly on the middle plane.
    b.tri(0, uint32_t(b.v.size() - 2), uint32_t(b.v.size() - 1));
    C3DTriAABBTree t;
    ASSERT_TRUE(t.build(b.view()));
    ASSERT_FALSE(t.root->isLeaf());
    // min.z + max.z is twice the centre, so 10 stands for the middle height 5. Points i = 0 to 4
    // go left; i = 5, whose sum is exactly 10, goes right with the rest and the diagonal triangle.
    for (uint32_t k = t.root->left->first; k <= t.root->left->last; ++k)
        EXPECT_LT(t.leaves[k]->box.min.z + t.leaves[k]->box.max.z, 10.0);
    for (uint32_t k = t.root->right->first; k <= t.root->right->last; ++k)
        EXPECT_GE(t.leaves[k]->box.min.z + t.leaves[k]->box.max.z, 10.0);
}

TEST(TriTree, BadMeshesGiveAnEmptyTree)
{
    T3DVECF v[3]{};
    uint32_t tri[3] = {0, 1, 2};
    uint32_t bad[3] = {0, 1, 3};
    // In order: no triangles, no vertex array, no index array, no vertices, and an index 3 where
    // only 0 to 2 exist.
    const T3DMESH cases[] = {
        {v, 3, tri, 0}, {nullptr, 3, tri, 1}, {v, 3, nullptr, 1}, {v, 0, tri, 1}, {v, 3, bad, 1},
    };
    for (const auto& m : cases) {
        C3DTriAABBTree t;
        // A good build comes first, so the null checks after the failed one prove that old
        // contents are dropped and not merely that nothing was added.
        ASSERT_TRUE(t.build(T3DMESH{v, 3, tri, 1}));
        EXPECT_FALSE(t.build(m));
        EXPECT_EQ(t.root, nullptr);
        EXPECT_EQ(t.leaves, nullptr);
        EXPECT_TRUE(t.mesh.triangles == nullptr);
    }
}

TEST(TriTree, ResetAndRebuild)
{
    std::mt19937 rng(2);
    auto b = gkb::triangleSoup(300, rng, 10, 1);
    C3DTriAABBTree t;
    // Resetting a tree that was never built must work, as must the double reset further down. The
    // leaf size of 5 survives a reset, while the count and the root do not.
    t.reset();
    ASSERT_TRUE(t.build(b.view()));
    t.setSkipOwn(1);
    ASSERT_TRUE(t.build(b.view()));
    EXPECT_EQ(t.skipOwn, 0);
    checkStructure(t);
    t.reset();
    t.reset();
    EXPECT_EQ(t.root, nullptr);
    EXPECT_EQ(t.leafCount, 0u);
    EXPECT_EQ(t.leafSize, 5u);
}

TEST(TriTree, SphereAndRealMeshStructure)
{
    auto s = gkb::uvSphere(40, 30);
    C3DTriAABBTree t;
    ASSERT_TRUE(t.build(s.view()));
    checkStructure(t);
    const auto files = stlfx::realDataStlFiles();
    if (files.empty()) GTEST_SKIP() << "no real meshes";
    T3DMESH m{};
    ASSERT_TRUE(stlfx::readStl(files.front(), m));
    ASSERT_TRUE(t.build(m));
    checkStructure(t);
    // The tree is emptied while the mesh it was built from still exists; keep this order.
    t.reset();
    releaseMesh(m);
}

// A file that cannot be opened yields an empty string, so a missing dump shows up in the callers'
// text checks.
std::string readAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

TEST(BoxDump, TwelveFacetsInFaceOrder)
{
    const std::string path = ::testing::TempDir() + "gkB_box.stl";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    EXPECT_TRUE(writeBoxStl(C3DAABB({-1, 0, 0}, {1, 2, 3}), f));
    std::fclose(f);
    const std::string s = readAll(path);
    std::remove(path.c_str());
    EXPECT_EQ(s.rfind("solid Box\n", 0), 0u);
    EXPECT_EQ(s.substr(s.size() - 13), "endsolid Box\n");
    size_t facets = 0;
    // The leading blank keeps the search off other lines, and p + 1 moves past the match just
    // found so the loop ends.
    for (size_t p = s.find(" facet normal"); p != std::string::npos; p = s.find(" facet normal", p + 1)) ++facets;
    EXPECT_EQ(facets, 12u);
    // The bottom face comes first. Its corners run (-1, 2), (1, 2), (1, 0), clockwise seen from
    // above, which agrees with the normal's z of -1. The blanks at the line ends are part of the
    // expected text, so trimming them breaks the comparison.
    const std::string first =
        " facet normal 0.000000 0.000000 -1.000000\n"
        "   outer loop            \n"
        "     vertex -1.000000 2.000000 0.000000  \n"
        "     vertex 1.000000 2.000000 0.000000  \n"
        "     vertex 1.000000 0.000000 0.000000  \n"
        "   endloop               \n"
        " endfacet                \n";
    // Offset 10 is the length of the "solid Box" line with its newline.
    EXPECT_EQ(s.substr(10, first.size()), first);
    EXPECT_NE(s.find(" facet normal 0.000000 0.000000 1.000000\n   outer loop            \n"
                     "     vertex -1.000000 0.000000 3.000000  \n"),
              std::string::npos);
}

// A default box starts inverted, with DBL_MAX and its negative as limits, so that the first
// included point sets both. Dumping it prints those limits in full decimal digits.
TEST(BoxDump, EmptyBoxPrintsHugeIntegers)
{
    const std::string path = ::testing::TempDir() + "gkB_empty.stl";
    FILE* f = std::fopen(path.c_str(), "w");
    ASSERT_NE(f, nullptr);
    writeBoxStl(C3DAABB(), f);
    std::fclose(f);
    const std::string s = readAll(path);
    std::remove(path.c_str());
    EXPECT_NE(s.find("vertex 179769313486231570814527423731704356798070567525844996598917476803157260780028538760589558632766878171540458953514382464234321326889464182768467546703537516986049910576551282076245490090389328944075868508455133942304583236903222948165808559332123348274797826204144723168738177180919299881250404026184124858368.000000"),
              std::string::npos);
    EXPECT_NE(s.find("-1797693134862315708145274237317043567980"), std::string::npos);
}

TEST(BoxDump, NodeDumpHoldsTrianglesAndBox)
{
    auto b = gkb::uvSphere(6, 3);
    C3DTriAABBTree t;
    ASSERT_TRUE(t.build(b.view()));
    const std::string path = ::testing::TempDir() + "gkB_node.stl";
    t.writeNodeStl(t.root, path.c_str());
    const std::string s = readAll(path);
    std::remove(path.c_str());
    EXPECT_EQ(s.rfind("solid Node\n", 0), 0u);
    EXPECT_NE(s.find("solid Box\n"), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 14), "endsolid Node\n");
    size_t facets = 0;
    for (size_t p = s.find(" facet normal"); p != std::string::npos; p = s.find(" facet normal", p + 1)) ++facets;
    // The root covers the whole mesh, so each index triple gives one facet, and the node's box
    // adds 12 more.
    EXPECT_EQ(facets, 12u + b.t.size() / 3);
    t.writeNodeStl(t.root, "/nonexistent-dir/x.stl");  // skipped silently
    // A null node is accepted as well; the test only requires that the call returns.
    t.writeNodeStl(nullptr, path.c_str());
}

// Owns an index list for one query and releases it at scope end. Capacity 2 forces growth on the
// third hit, and ids() copies the entries in stored order for comparison.
struct Hits {
    TIDXLIST l{};
    Hits() { allocIdxList(l, 2); }  // small on purpose: the queries grow it
    ~Hits() { releaseIdxList(l); }
    std::vector<uint32_t> ids() const { return {l.items, l.items + l.count}; }
};

// The directions are derived from the same degrees as the angles, since a sector carries both and
// they must agree. The apex's z is the height of the sector's plane.
TSECTOR sectorAt(const T3DVECF& apex, double from, double to)
{
    const double rad = std::acos(-1.0) / 180.0;
    return TSECTOR{from, to, apex, {std::cos(from * rad), std::sin(from * rad), 0},
                   {std::cos(to * rad), std::sin(to * rad), 0}, 1.0};
}

// Brute force in tree order (ascending leaf position) with the same exact
// triangle tests and no pruning.
template <class Hit>
std::vector<uint32_t> bruteHits(const C3DTriAABBTree& t, Hit hit)
{
    // Leaves are walked by position but reported by triangle index. A tree query has to return the
    // same sequence, not just the same set.
    std::vector<uint32_t> out;
    for (uint32_t k = 0; k < t.leafCount; ++k) {
        const uint32_t i = t.leaves[k]->index;
        const T3DVECF tri[3] = {t.corner(i, 0), t.corner(i, 1), t.corner(i, 2)};
        if (hit(i, tri)) out.push_back(i);
    }
    return out;
}

// Needs a built, non-empty tree: the root box is read at once, and leafCount serves as the modulus
// for picking triangles, which works because it equals the triangle count.
void checkQueries(const C3DTriAABBTree& t, std::mt19937& rng, int rays, int sections)
{
    C3DTriHeightIndex index;
    ASSERT_TRUE(index.build(t));
    const C3DAABB& box = t.root->box;
    std::uniform_real_distribution<double> u(0, 1), ang(0, 360);
    auto inBox = [&](double grow) {
        // Uniform over the range widened by grow at both ends: for 0 to 10 and grow 5 it gives -5
        // + 20u, so from -5 up to 15.
        auto at = [&](double lo, double hi) { return lo - grow + (hi - lo + 2 * grow) * u(rng); };
        return T3DVECF{at(box.min.x, box.max.x), at(box.min.y, box.max.y), at(box.min.z, box.max.z)};
    };
    for (int q = 0; q < rays; ++q) {
        const T3DVECF o = inBox(5);
        // Aim at a vertex now and then so that rays meet edges and corners exactly.
        const T3DVECF target = q % 3 == 0 ? t.corner(rng() % t.leafCount, 0) : inBox(0);
        // Left unnormalised, so the target lies at ray parameter 1.
        const T3DVECF d{target.x - o.x, target.y - o.y, target.z - o.z};
        Hits h;
        ASSERT_TRUE(t.collectRayHits(o, d, h.l));
        ASSERT_EQ(h.ids(), bruteHits(t, [&](uint32_t, const T3DVECF* tri) { return rayHitsTriangle(o, d, tri); }));
    }
    for (int q = 0; q < sections; ++q) {
        const uint32_t own = rng() % t.leafCount;
        // The centroid of triangle own serves as apex, so the sector normally touches that
        // triangle and leaving it out makes a visible difference.
        T3DVECF apex{0, 0, 0};
        for (int c = 0; c < 3; ++c) {
            apex.x += t.corner(own, c).x / 3;
            apex.y += t.corner(own, c).y / 3;
            apex.z += t.corner(own, c).z / 3;
        }
        if (q % 4 == 0) apex = inBox(1);
        // At a corner's height now and then: corners on the plane take the exact path.
        if (q % 8 == 1) apex.z = t.corner(rng() % t.leafCount, rng() % 3).z;
        const TSECTOR s = sectorAt(apex, ang(rng), ang(rng));
        auto hit = [&](uint32_t, const T3DVECF* tri) { return sectorHitsTriangle(tri[0], tri[1], tri[2], s); };
        const auto all = bruteHits(t, hit);
        Hits h;
        ASSERT_TRUE(t.collectSectorHits(s, h.l));
        ASSERT_EQ(h.ids(), all);
        std::vector<uint32_t> others;
        // With the tree's flag off, the skipping query must still report own; only with the flag
        // on is it dropped.
        for (uint32_t i : all)
            if (!t.skipOwn || i != own) others.push_back(i);
        Hits hs;
        ASSERT_TRUE(t.collectSectorHitsSkip(s, own, hs.l));
        ASSERT_EQ(hs.ids(), others);
        ASSERT_EQ(t.anySectorHit(s, own), !others.empty());
        // The height index: the same hits in the same order.
        for (bool skip : {false, true}) {
            // The index takes skip as an argument and does not follow the tree's flag, so both
            // values are tried whatever the tree is set to. If own was not hit, the erase below
            // removes nothing.
            Hits hi;
            bool stored = false;
            ASSERT_TRUE(index.collectSectorHits(s, skip, own, hi.l, stored));
            ASSERT_TRUE(stored);
            std::vector<uint32_t> want = all;
            if (skip) want.erase(std::remove(want.begin(), want.end(), own), want.end());
            ASSERT_EQ(hi.ids(), want) << "skip " << skip;
        }
    }
}

TEST(TriTreeQuery, RandomSoupsMatchBruteForce)
{
    std::mt19937 rng(31);
    for (uint32_t n : {1u, 11u, 500u, 3000u}) {
        auto b = gkb::triangleSoup(n, rng, 20, 2);
        C3DTriAABBTree t;
        ASSERT_TRUE(t.build(b.view()));
        checkQueries(t, rng, 150, 60);
        t.setSkipOwn(1);
        // No rays the second time: their query takes no own triangle, so the flag has nothing to
        // change.
        checkQueries(t, rng, 0, 60);
    }
}

TEST(TriTreeQuery, ClosedSphereAndHeightField)
{
    std::mt19937 rng(32);
    auto s = gkb::uvSphere(48, 32, 3.0);
    auto h = gkb::heightField(40, 30, [](double x, double y) { return std::sin(x * 0.3) + 0.1 * y; });
    for (auto* m : {&s, &h}) {
        C3DTriAABBTree t;
        ASSERT_TRUE(t.build(m->view()));
        t.setSkipOwn(1);
        checkQueries(t, rng, 200, 100);
    }
    // A flat field: every query lies in the triangles' plane (slow exact tests, so small).
    auto flat = gkb::heightField(6, 5, [](double, double) { return 0.5; });
    C3DTriAABBTree level;
    ASSERT_TRUE(level.build(flat.view()));
    checkQueries(level, rng, 0, 12);
    // A ray from the centre of a closed sphere leaves it through at least one triangle.
    C3DTriAABBTree t;
    ASSERT_TRUE(t.build(s.view()));
    Hits out;
    ASSERT_TRUE(t.collectRayHits({0, 0, 0}, {0.3, -0.2, 0.9}, out.l));
    EXPECT_GE(out.l.count, 1u);
}

// A sliver out to a far point, and many copies of one triangle: the centre
// split fails at every level, and the runs cut off five leaves at a time
// made chains thousands of levels deep, each sorting the rest again (the
// undercut decomposition of a million-triangle mesh with one stray sliver
// built its tree for about half an hour). Large runs are cut at their median.
TEST(TriTreeQuery, FarSliverAndCopiesKeepTheTreeShallow)
{
    std::mt19937 rng(33);
    auto h = gkb::heightField(80, 80, [](double x, double y) { return std::sin(x * 0.2) * std::cos(y * 0.3); });
    // Taken before the push, so it is the index of the new far vertex.
    const uint32_t far = uint32_t(h.v.size());
    h.v.push_back({1e4, 0.5, 0});
    h.tri(0, 1, far);
    gkb::MeshBuf copies;
    copies.v = {{0, 0, 0}, {1, 0, 0}, {0, 1, 1}};
    for (int i = 0; i < 5000; ++i) copies.tri(0, 1, 2);
    for (auto* m : {&h, &copies}) {
        C3DTriAABBTree t;
        ASSERT_TRUE(t.build(m->view()));
        checkStructure(t);
        // Cutting five leaves per level from 5000 copies would give nearly 1000 levels, far over
        // this limit.
        EXPECT_LT(gkb::treeDepth(t), 150u);
        // A query meets every copy or none, through the slow exact tests:
        // the queries run on the field.
        if (m == &h)
            checkQueries(t, rng, 40, 20);
    }
}

TEST(TriTreeQuery, RealMeshesMatchBruteForce)
{
    const auto files = stlfx::realDataStlFiles();
    if (files.empty()) GTEST_SKIP() << "no real meshes";
    std::mt19937 rng(33);
    for (const auto& f : files) {
        T3DMESH m{};
        ASSERT_TRUE(stlfx::readStl(f, m)) << f;
        C3DTriAABBTree t;
        ASSERT_TRUE(t.build(m));
        t.setSkipOwn(1);
        checkQueries(t, rng, 40, 25);
        t.reset();
        releaseMesh(m);
    }
}

TEST(TriTreeQuery, SkipOwnLeavesTheOnlyTouchedTriangleOut)
{
    gkb::MeshBuf b;
    b.v = {{0, 0, -1}, {2, 0, 1}, {0, 2, 1}, {10, 10, 5}, {11, 10, 5}, {10, 11, 6}};
    b.tri(0, 1, 2);
    b.tri(3, 4, 5);
    C3DTriAABBTree t;
    ASSERT_TRUE(t.build(b.view()));
    // At z = 0 the first triangle is cut from (1, 0) to (0, 1), and the apex lies on that piece.
    // The second triangle starts at z = 5 and is out of reach.
    const TSECTOR s = sectorAt({0.5, 0.5, 0}, 0, 90);
    Hits all;
    ASSERT_TRUE(t.collectSectorHits(s, all.l));
    ASSERT_EQ(all.ids(), std::vector<uint32_t>{0});
    EXPECT_TRUE(t.anySectorHit(s, 0));  // skipOwn not set yet
    t.setSkipOwn(1);
    EXPECT_FALSE(t.anySectorHit(s, 0));
    Hits skip;
    ASSERT_TRUE(t.collectSectorHitsSkip(s, 0, skip.l));
    EXPECT_EQ(skip.l.count, 0u);
    Hits again;
    ASSERT_TRUE(t.collectSectorHits(s, again.l));
    EXPECT_EQ(again.ids(), std::vector<uint32_t>{0});
}

// An unbuilt tree counts as a successful query with no hits, so the collectors return true and the
// list stays empty.
TEST(TriTreeQuery, EmptyTreeReportsNothing)
{
    C3DTriAABBTree t;
    Hits h;
    EXPECT_TRUE(t.collectRayHits({0, 0, 0}, {1, 0, 0}, h.l));
    EXPECT_TRUE(t.collectSectorHits(sectorAt({0, 0, 0}, 0, 90), h.l));
    EXPECT_FALSE(t.anySectorHit(sectorAt({0, 0, 0}, 0, 90), 0));
    EXPECT_EQ(h.l.count, 0u);
}

TEST(TriTreeQuery, HeightIndexDeclinesWhatItCannotAnswer)
{
    C3DTriHeightIndex index;
    C3DTriAABBTree empty;
    EXPECT_FALSE(index.build(empty));
    Hits h;
    bool stored = false;
    EXPECT_FALSE(index.collectSectorHits(sectorAt({0, 0, 0}, 0, 90), false, 0, h.l, stored));

    gkb::MeshBuf b;
    // Vertex 3 has no valid height, but no triangle uses it yet, so the first index build
    // succeeds.
    b.v = {{0, 0, -1}, {2, 0, 1}, {0, 2, 1}, {10, 10, NAN}, {11, 10, 5}, {10, 11, 6}};
    b.tri(0, 1, 2);
    C3DTriAABBTree t;
    ASSERT_TRUE(t.build(b.view()));
    ASSERT_TRUE(index.build(t));
    TSECTOR s = sectorAt({0.5, 0.5, 0}, 0, 90);
    ASSERT_TRUE(index.collectSectorHits(s, false, 0, h.l, stored));
    // The list was also passed to the refused query above, so the single entry shows that nothing
    // of that call is left in it.
    EXPECT_EQ(h.ids(), std::vector<uint32_t>{0});
    s.apex.y = NAN;
    EXPECT_FALSE(index.collectSectorHits(s, false, 0, h.l, stored));
    // Now a triangle uses the NaN vertex. The tree still builds, but the index refuses, so a
    // caller has to check the two results separately.
    b.tri(3, 4, 5);
    ASSERT_TRUE(t.build(b.view()));
    EXPECT_FALSE(index.build(t));
}

}  // namespace
