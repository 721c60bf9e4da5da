/*
 * Checks the lists that connect mesh elements: which triangles share an edge with a triangle,
 * which triangles use a vertex, and which segments use a point. Results come back as a record of
 * list pointers and counts, held here by a small owner that releases it at scope exit. Expected
 * lists come from slow reference builders written straight from the definitions, and comparison is
 * exact, so order and repeats matter as well as membership. Inputs go from hand-made sets through
 * random indices to meshes read from disk.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "meshes.h"
#include "geokernel/gkIncidence.h"
#include "stl_fixture.h"

namespace {

using Lists = std::vector<std::vector<uint32_t>>;

// Owns one incidence record. r starts zeroed and the destructor always releases it, so releasing a
// record that was never filled, or whose build failed, has to work. Do not copy an Inc: both
// copies would release the same arrays.
struct Inc {
    TINCIDENCE r{};
    ~Inc() { releaseIncidence(r); }
    // Copies the first n lists, so the result stays valid after the record is released. The caller
    // supplies n, which must not exceed the number of elements the record was built for.
    Lists lists(size_t n) const
    {
        Lists out(n);
        for (size_t k = 0; k < n; ++k) out[k].assign(r.lists[k], r.lists[k] + r.counts[k]);
        return out;
    }
};

bool names(const uint32_t* t, uint32_t v) { return t[0] == v || t[1] == v || t[2] == v; }

// Quadratic adjacency straight from the definition.
Lists bruteAdjacency(const T3DMESH& m)
{
    Lists out(m.triangleCount);
    for (uint32_t t = 0; t < m.triangleCount; ++t) {
        const uint32_t* a = m.triangles + 3 * t;
        for (int e = 0; e < 3; ++e) {
            // Edges are taken in corner order, and triangles in ascending order within each edge.
            // That fixes the order of every expected list.
            const uint32_t u = a[e], w = a[(e + 1) % 3];
            // The vertex list of u names a triangle once per corner equal to u.
            for (uint32_t s = 0; s < m.triangleCount; ++s) {
                const uint32_t* b = m.triangles + 3 * s;
                if (s == t || !names(b, u) || !names(b, w)) continue;
                // The start corner u decides the repeats: for edge (0, 2), a triangle {0, 0, 2} is
                // listed twice, while for edge (2, 0) it is listed once.
                const int mult = (b[0] == u) + (b[1] == u) + (b[2] == u);
                for (int k = 0; k < mult; ++k) out[t].push_back(s);
            }
        }
    }
    return out;
}

// Adjacency through an edge map; valid for triangles with distinct corners.
Lists edgeMapAdjacency(const T3DMESH& m)
{
    std::map<std::pair<uint32_t, uint32_t>, std::vector<uint32_t>> edges;
    // Neighbouring triangles usually run along a shared edge in opposite directions, so the key
    // sorts its two ends: (2, 1) and (1, 2) are the same edge.
    auto key = [](uint32_t u, uint32_t w) { return std::make_pair(std::min(u, w), std::max(u, w)); };
    for (uint32_t t = 0; t < m.triangleCount; ++t)
        for (int e = 0; e < 3; ++e)
            edges[key(m.triangles[3 * t + e], m.triangles[3 * t + (e + 1) % 3])].push_back(t);
    Lists out(m.triangleCount);
    for (uint32_t t = 0; t < m.triangleCount; ++t)
        for (int e = 0; e < 3; ++e)
            for (uint32_t s : edges[key(m.triangles[3 * t + e], m.triangles[3 * t + (e + 1) % 3])])
                if (s != t) out[t].push_back(s);
    return out;
}

// Works for triangles (k = 3) and segments (k = 2) alike. Tuples are visited in ascending order,
// and one that repeats an element is listed once for each occurrence. Each index must be below
// elements, since out is not bounds-checked.
Lists bruteIncidence(const uint32_t* tuples, uint32_t count, unsigned k, uint32_t elements)
{
    Lists out(elements);
    for (uint32_t t = 0; t < count; ++t)
        for (unsigned c = 0; c < k; ++c) out[tuples[k * t + c]].push_back(t);
    return out;
}

TEST(Incidence, TwoTrianglesSharingAnEdge)
{
    gkb::MeshBuf b;
    b.v.resize(4);
    b.tri(0, 1, 2);
    // The shared edge is 1-2 in the first triangle and 2-1 in the second, so the match must ignore
    // direction.
    b.tri(2, 1, 3);
    Inc adj;
    ASSERT_EQ(triangleAdjacency(b.view(), adj.r), 0);
    EXPECT_EQ(adj.lists(2), (Lists{{1}, {0}}));
}

TEST(Incidence, SpecialTriangleSets)
{
    struct Case {
        const char* name;
        std::vector<uint32_t> tris;
        Lists expect;
    };
    // In the tetrahedron, triangle 0 has edges 0-1, 1-2 and 2-0, which belong also to triangles 1,
    // 2 and 3, hence {1, 2, 3}.
    const std::vector<Case> cases = {
        // Closed tetrahedron: three neighbours each, in edge order.
        {"tetrahedron", {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0}, {{1, 2, 3}, {3, 2, 0}, {1, 3, 0}, {2, 1, 0}}},
        // Non-manifold edge 0-1 shared by three triangles.
        {"fan", {0, 1, 2, 1, 0, 3, 0, 1, 4}, {{1, 2}, {0, 2}, {0, 1}}},
        // Same three vertices twice: each lists the other once per edge.
        {"twin", {0, 1, 2, 2, 1, 0}, {{1, 1, 1}, {0, 0, 0}}},
        // Repeated corner: edge (0, 0) matches every other triangle using vertex 0,
        // while that triangle sees no edge of its own shared.
        {"repeated", {0, 0, 1, 0, 2, 3}, {{1}, {}}},
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> t = c.tris;
        T3DVECF v[5]{};
        T3DMESH m{v, 5, t.data(), uint32_t(t.size() / 3)};
        Inc adj;
        ASSERT_EQ(triangleAdjacency(m, adj.r), 0) << c.name;
        EXPECT_EQ(adj.lists(m.triangleCount), c.expect) << c.name;
        // Running the reference on the hand-written cases also checks the reference itself, which
        // the random tests rely on.
        EXPECT_EQ(adj.lists(m.triangleCount), bruteAdjacency(m)) << c.name;
    }
}

TEST(Incidence, VertexAndPointListsKeepRepeatsAndUnusedElements)
{
    std::vector<uint32_t> tris{0, 0, 2, 2, 3, 0};
    T3DVECF v[5]{};
    Inc vt;
    ASSERT_EQ(vertexTriangleIncidence(T3DMESH{v, 5, tris.data(), 2}, vt.r), 0);
    // Triangle 0 uses vertex 0 twice and so appears twice in its list. Vertices 1 and 4 are unused
    // but still get an empty list.
    EXPECT_EQ(vt.lists(5), (Lists{{0, 0, 1}, {}, {0, 1}, {1}, {}}));
    // Lists lie back to back in one array, so the empty list of vertex 1 starts where the list of
    // vertex 2 starts.
    EXPECT_EQ(vt.r.lists[1], vt.r.lists[2]);

    std::vector<uint32_t> pairs{1, 1, 0, 1};
    T2DVECF p[3]{};
    Inc ps;
    ASSERT_EQ(pointSegmentIncidence(T2DPSLG{p, 3, pairs.data(), 2}, ps.r), 0);
    // Segment 0 runs from point 1 to itself, so point 1 lists it twice before segment 1.
    EXPECT_EQ(ps.lists(3), (Lists{{1}, {0, 0, 1}, {}}));
}

TEST(Incidence, FailuresLeaveAZeroRecord)
{
    T3DVECF v[3]{};
    std::vector<uint32_t> bad{0, 1, 3};
    const struct {
        T3DMESH mesh;
        int adjCode;
        int vtCode;
    } cases[] = {
        {{v, 3, nullptr, 1}, -1, -1},
        {{v, 3, bad.data(), 1}, -2, -5},  // index beyond vertexCount
    };
    // Negative codes report the failure, and the two builders number the bad index differently: -2
    // for adjacency and -5 for vertex lists. The record must stay zero because Inc still releases
    // it.
    for (const auto& c : cases) {
        Inc a, b;
        EXPECT_EQ(triangleAdjacency(c.mesh, a.r), c.adjCode);
        EXPECT_EQ(a.r.lists, nullptr);
        EXPECT_EQ(a.r.counts, nullptr);
        EXPECT_EQ(vertexTriangleIncidence(c.mesh, b.r), c.vtCode);
        EXPECT_EQ(b.r.lists, nullptr);
    }
    T2DPSLG g{nullptr, 0, nullptr, 0};
    Inc c;
    // A null segment array is refused even when the segment count is 0.
    EXPECT_EQ(pointSegmentIncidence(g, c.r), -1);
}

TEST(Incidence, EmptyResultsReleaseCleanly)
{
    // Gives the index arrays a non-null address although no element is read, since a null pointer
    // would count as a failure and not as an empty set.
    uint32_t none = 0;
    Inc a, b, c;
    ASSERT_EQ(triangleAdjacency(T3DMESH{nullptr, 0, &none, 0}, a.r), 0);
    ASSERT_EQ(pointSegmentIncidence(T3DPSLG{nullptr, 0, &none, 0}, b.r), 0);
    T2DVECF p[4]{};
    ASSERT_EQ(pointSegmentIncidence(T2DPSLG{p, 4, &none, 0}, c.r), 0);
    // Points without any segment still make a full table of four empty lists.
    EXPECT_EQ(c.lists(4), Lists(4));
    releaseIncidence(a.r);
    // Release must reset the record, because it runs twice here and once more in the destructor.
    releaseIncidence(a.r);
    EXPECT_EQ(a.r.lists, nullptr);
}

TEST(Incidence, ClosedSphereHasThreeNeighboursEverywhere)
{
    auto b = gkb::uvSphere(12, 8);
    const T3DMESH m = b.view();
    Inc adj;
    ASSERT_EQ(triangleAdjacency(m, adj.r), 0);
    const Lists got = adj.lists(m.triangleCount);
    EXPECT_EQ(got, bruteAdjacency(m));
    // On a closed surface each edge has exactly one other triangle. Matching goes by vertex index
    // and not by position, so this also needs the sphere's seam and poles to share their vertices.
    for (const auto& l : got) EXPECT_EQ(l.size(), 3u);
    Inc vt;
    ASSERT_EQ(vertexTriangleIncidence(m, vt.r), 0);
    EXPECT_EQ(vt.lists(m.vertexCount), bruteIncidence(m.triangles, m.triangleCount, 3, m.vertexCount));
}

TEST(Incidence, RandomIndexSetsMatchBruteForce)
{
    std::mt19937 rng(17);
    for (int round = 0; round < 20; ++round) {
        const uint32_t nv = 3 + rng() % 15, nt = rng() % 60;
        std::vector<uint32_t> t(3 * nt);
        // Corners are drawn independently from as few as 3 vertices, so repeated corners,
        // coinciding triangles and crowded edges are frequent.
        for (auto& x : t) x = rng() % nv;
        std::vector<T3DVECF> v(nv);
        const T3DMESH m{v.data(), nv, t.data(), nt};
        Inc adj, vt, ps;
        ASSERT_EQ(triangleAdjacency(m, adj.r), 0);
        EXPECT_EQ(adj.lists(nt), bruteAdjacency(m));
        ASSERT_EQ(vertexTriangleIncidence(m, vt.r), 0);
        EXPECT_EQ(vt.lists(nv), bruteIncidence(t.data(), nt, 3, nv));
        std::vector<T3DVECF> pts(nv);
        // Reuses the triangle indices as segment end pairs. Integer division drops a last unpaired
        // index when the total is odd.
        const T3DPSLG g{pts.data(), nv, t.data(), uint32_t(t.size() / 2)};
        ASSERT_EQ(pointSegmentIncidence(g, ps.r), 0);
        EXPECT_EQ(ps.lists(nv), bruteIncidence(t.data(), g.segmentCount, 2, nv));
    }
}

// A vertex of many triangles: an edge is looked up from its end with the
// shorter list. A fan of 200,000 triangles round one vertex took minutes, each
// triangle walking the centre's whole list; small fans and meshes mixing
// repeated corners with crowded vertices match the definition.
TEST(Incidence, FanRoundOneVertex)
{
    const uint32_t n = 200000;
    std::vector<uint32_t> t;
    for (uint32_t i = 0; i < n; ++i) t.insert(t.end(), {0, i + 1, i + 2});
    std::vector<T3DVECF> v(n + 2);
    const T3DMESH fan{v.data(), n + 2, t.data(), n};
    Inc adj;
    ASSERT_EQ(triangleAdjacency(fan, adj.r), 0);
    // The quadratic reference would need about 4e10 triangle pairs here, so three triangles with
    // known neighbours are checked instead.
    const Lists got = adj.lists(n);
    EXPECT_EQ(got[0], (std::vector<uint32_t>{1}));
    // Triangle i is (0, i + 1, i + 2). Its edge 0-(i + 1) is shared with i - 1 and its edge (i +
    // 2)-0 with i + 1, in that order; the outer edge has no partner. The first and last triangles
    // each lack one side.
    EXPECT_EQ(got[n / 2], (std::vector<uint32_t>{n / 2 - 1, n / 2 + 1}));
    EXPECT_EQ(got[n - 1], (std::vector<uint32_t>{n - 2}));

    std::mt19937 rng(5);
    for (int round = 0; round < 20; ++round) {
        const uint32_t nt = 10 + rng() % 60, nv = 40;
        std::vector<uint32_t> tris;
        for (uint32_t k = 0; k < nt; ++k) {
            // Mostly round vertex 0 or 1, now and then a repeated corner.
            uint32_t c[3] = {uint32_t(rng() % 2), uint32_t(2 + rng() % (nv - 2)), uint32_t(2 + rng() % (nv - 2))};
            if (rng() % 5 == 0) c[2] = c[rng() % 2];
            // Shuffling puts the crowded vertex at either end of an edge, so a search from the
            // shorter list must still give the repeats defined by the edge's start corner.
            std::shuffle(c, c + 3, rng);
            tris.insert(tris.end(), c, c + 3);
        }
        std::vector<T3DVECF> pts(nv);
        const T3DMESH m{pts.data(), nv, tris.data(), nt};
        Inc a;
        ASSERT_EQ(triangleAdjacency(m, a.r), 0);
        EXPECT_EQ(a.lists(nt), bruteAdjacency(m)) << round;
    }
}

// Open crowns: border triangles have fewer than three neighbours.
TEST(Incidence, RealOpenMeshesMatchEdgeMap)
{
    const auto files = stlfx::realDataStlFiles();
    if (files.empty()) GTEST_SKIP() << "no real meshes";
    for (const auto& f : files) {
        T3DMESH m{};
        ASSERT_TRUE(stlfx::readStl(f, m)) << f;
        // The edge map only follows the definition when no triangle repeats a corner, so that
        // comparison is skipped for meshes where one does.
        bool distinct = true;
        for (uint32_t t = 0; t < m.triangleCount; ++t) {
            const uint32_t* a = m.triangles + 3 * t;
            distinct = distinct && a[0] != a[1] && a[1] != a[2] && a[0] != a[2];
        }
        Inc adj;
        ASSERT_EQ(triangleAdjacency(m, adj.r), 0) << f;
        const Lists got = adj.lists(m.triangleCount);
        if (distinct) {
            EXPECT_EQ(got, edgeMapAdjacency(m)) << f;
        }
        size_t border = 0;
        for (const auto& l : got) border += l.size() < 3;
        // An open mesh must have at least one triangle with a free edge; finding none would mean
        // the input is closed or the lists hold false neighbours.
        EXPECT_GT(border, 0u) << f;
        Inc vt;
        ASSERT_EQ(vertexTriangleIncidence(m, vt.r), 0);
        EXPECT_EQ(vt.lists(m.vertexCount), bruteIncidence(m.triangles, m.triangleCount, 3, m.vertexCount));
        // The mesh arrays are read by the reference builder just above, so they can be released
        // only now.
        releaseMesh(m);
    }
}

}  // namespace
