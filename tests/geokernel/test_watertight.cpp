// Rays aimed exactly at mesh vertices and edge midpoints, and rays starting
// on them: every triangle there that the ray touches reports it, and the
// tree answers exactly what the triangle test answers over all triangles.
#include "geokernel/gkSpace.h"
#include "geokernel/gkTriTree.h"
#include "exact_oracle.h"
#include "meshes.h"
#include "stl_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

using Ids = std::vector<uint32_t>;

// Exact sign of det[p - o, q - o, r - o] from the big-integer oracle.
int exactOrient3d(const T3DVECF& o, const T3DVECF& p, const T3DVECF& q, const T3DVECF& r)
{
    const oracle::Scaler s({o.x, o.y, o.z, p.x, p.y, p.z, q.x, q.y, q.z, r.x, r.y, r.z});
    const auto d = [&](double a, double b) { return s(a) - s(b); };
    const oracle::BigInt ux = d(p.x, o.x), uy = d(p.y, o.y), uz = d(p.z, o.z);
    const oracle::BigInt vx = d(q.x, o.x), vy = d(q.y, o.y), vz = d(q.z, o.z);
    const oracle::BigInt wx = d(r.x, o.x), wy = d(r.y, o.y), wz = d(r.z, o.z);
    return (ux * (vy * wz - vz * wy) + uy * (vz * wx - vx * wz) + uz * (vx * wy - vy * wx)).sign();
}

// True when o + d equals target exactly.
bool sumIsExact(const T3DVECF& o, const T3DVECF& d, const T3DVECF& target)
{
    const double a[3] = {o.x, o.y, o.z}, b[3] = {d.x, d.y, d.z}, t[3] = {target.x, target.y, target.z};
    for (int k = 0; k < 3; ++k) {
        const oracle::Scaler s({a[k], b[k], t[k]});
        if ((s(a[k]) + s(b[k]) - s(t[k])).sign() != 0)
            return false;
    }
    return true;
}

// Exact midpoint of a float-valued edge (a sum of two floats is exact).
T3DVECF midpoint(const T3DVECF& a, const T3DVECF& b)
{
    return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5, (a.z + b.z) * 0.5};
}

T3DVECF toFloat(const T3DVECF& p) { return {double(float(p.x)), double(float(p.y)), double(float(p.z))}; }

struct Mesh
{
    T3DMESH m{};
    std::vector<Ids> aroundVertex;
    std::map<std::pair<uint32_t, uint32_t>, Ids> aroundEdge;

    void index()
    {
        aroundVertex.assign(m.vertexCount, {});
        for (uint32_t t = 0; t < m.triangleCount; ++t)
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = m.triangles[3 * t + k], b = m.triangles[3 * t + (k + 1) % 3];
                aroundVertex[a].push_back(t);
                aroundEdge[{std::min(a, b), std::max(a, b)}].push_back(t);
            }
    }
    const T3DVECF& corner(uint32_t t, int k) const { return m.vertices[m.triangles[3 * t + k]]; }
};

Ids bruteForce(const Mesh& mesh, const T3DVECF& o, const T3DVECF& d)
{
    Ids out;
    for (uint32_t t = 0; t < mesh.m.triangleCount; ++t) {
        const T3DVECF tri[3] = {mesh.corner(t, 0), mesh.corner(t, 1), mesh.corner(t, 2)};
        if (rayHitsTriangle(o, d, tri))
            out.push_back(t);
    }
    return out;
}

Ids fromTree(const C3DTriAABBTree& tree, const T3DVECF& o, const T3DVECF& d)
{
    TIDXLIST hits{};
    EXPECT_TRUE(tree.collectRayHits(o, d, hits));
    Ids out(hits.items, hits.items + hits.count);
    releaseIdxList(hits);
    std::sort(out.begin(), out.end());
    return out;
}

struct Tally
{
    int rays = 0, missed = 0, treeDiffers = 0;
};

// A ray through `target` (exactly on it): every triangle of `around` whose
// plane does not hold the origin must report it.
void checkAimed(const Mesh& mesh, const C3DTriAABBTree& tree, const T3DVECF& o, const T3DVECF& target,
                const Ids& around, Tally& tally)
{
    const T3DVECF d{target.x - o.x, target.y - o.y, target.z - o.z};
    if (!sumIsExact(o, d, target))
        return;
    ++tally.rays;
    const Ids brute = bruteForce(mesh, o, d);
    for (uint32_t t : around) {
        if (exactOrient3d(mesh.corner(t, 0), mesh.corner(t, 1), mesh.corner(t, 2), o) == 0)
            continue;
        if (!std::binary_search(brute.begin(), brute.end(), t))
            ++tally.missed;
    }
    tally.treeDiffers += fromTree(tree, o, d) != brute;
}

void checkStarting(const Mesh& mesh, const C3DTriAABBTree& tree, const T3DVECF& o, const T3DVECF& d,
                   Tally& tally)
{
    ++tally.rays;
    tally.treeDiffers += fromTree(tree, o, d) != bruteForce(mesh, o, d);
}

// `rays` of each kind: aimed at vertices, aimed at edge midpoints, starting
// on a vertex, starting on an edge midpoint.
Tally runMesh(Mesh& mesh, int rays, double reach, uint32_t seed)
{
    mesh.index();
    C3DTriAABBTree tree;
    EXPECT_TRUE(tree.build(mesh.m));
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(-1.0, 1.0);
    const auto away = [&](const T3DVECF& p) {
        return toFloat({p.x + reach * u(rng), p.y + reach * u(rng), p.z + reach * u(rng)});
    };
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    for (const auto& e : mesh.aroundEdge)
        edges.push_back(e.first);
    Tally tally;
    for (int i = 0; i < rays; ++i) {
        const uint32_t v = uint32_t(rng() % mesh.m.vertexCount);
        const T3DVECF& V = mesh.m.vertices[v];
        checkAimed(mesh, tree, away(V), V, mesh.aroundVertex[v], tally);
        const auto& e = edges[rng() % edges.size()];
        const T3DVECF M = midpoint(mesh.m.vertices[e.first], mesh.m.vertices[e.second]);
        checkAimed(mesh, tree, away(M), M, mesh.aroundEdge[e], tally);
        const T3DVECF d{u(rng), u(rng), u(rng)};
        checkStarting(mesh, tree, V, d, tally);
        checkStarting(mesh, tree, M, d, tally);
    }
    return tally;
}

}  // namespace

TEST(Watertight, ClosedSphereThroughVerticesAndEdges)
{
    gkb::MeshBuf b = gkb::uvSphere(24, 12, 10.0, {1.5, -2.25, 3.0});
    for (T3DVECF& p : b.v)
        p = toFloat(p);
    Mesh mesh;
    mesh.m = b.view();
    const Tally t = runMesh(mesh, 400, 30.0, 11);
    EXPECT_GT(t.rays, 1200);
    EXPECT_EQ(t.missed, 0);
    EXPECT_EQ(t.treeDiffers, 0);
}

TEST(Watertight, RealMeshesThroughVerticesAndEdges)
{
    const auto files = stlfx::realDataStlFiles();
    if (files.empty())
        GTEST_SKIP() << "no real meshes";
    for (const auto& f : files) {
        Mesh mesh;
        ASSERT_TRUE(stlfx::readStl(f, mesh.m)) << f;
        const Tally t = runMesh(mesh, 60, 15.0, 5);
        EXPECT_GT(t.rays, 150) << f;
        EXPECT_EQ(t.missed, 0) << f;
        EXPECT_EQ(t.treeDiffers, 0) << f;
        releaseMesh(mesh.m);
    }
}

// The two rays of the fault report, on the meshes they were found on.
TEST(Watertight, ReportedRaysOnRealMeshes)
{
    const std::string dir = realdata::dir("stl");
    if (dir.empty())
        GTEST_SKIP() << "no real meshes";
    {
        Mesh mesh;
        ASSERT_TRUE(stlfx::readStl(dir + "/15257cgt.stl", mesh.m));
        const T3DVECF o{-0x1.d51e3048p+0, 0x1.54738f3dp+2, 0x1.7ba807adp+5};
        const T3DVECF d{0x1.54ebac12p+2, -0x1.2f4d6d9e8p+3, -0x1.410bcd68p+2};
        const T3DVECF vertex{0x1.bf484p+1, -0x1.0a274cp+2, 0x1.53868ep+5};
        ASSERT_TRUE(sumIsExact(o, d, vertex));
        const Ids hits = bruteForce(mesh, o, d);
        for (uint32_t t : {11402u, 11575u, 11576u, 11739u, 11740u})
            EXPECT_TRUE(std::binary_search(hits.begin(), hits.end(), t)) << t;
        releaseMesh(mesh.m);
    }
    {
        Mesh mesh;
        ASSERT_TRUE(stlfx::readStl(dir + "/1723719crown.stl", mesh.m));
        C3DTriAABBTree tree;
        ASSERT_TRUE(tree.build(mesh.m));
        const T3DVECF o{0x1.609cccp+4, -0x1.808cfep+1, 0x1.f7ccacp+2};
        const T3DVECF d{-0x1.2c2415cp-3, 0x1.de2bee7p-1, 0x1.4ddc29dp-2};
        const Ids hits = fromTree(tree, o, d);
        EXPECT_TRUE(std::binary_search(hits.begin(), hits.end(), 7661u));
        EXPECT_EQ(hits, bruteForce(mesh, o, d));
        releaseMesh(mesh.m);
    }
}

// A ray starting on a corner touches the closed triangle at its origin,
// whatever its direction, and its box test agrees.
TEST(Watertight, RayStartingOnTriangleCornerHitsIt)
{
    const T3DVECF t[3] = {{0, 0, 0}, {4, 0, 1}, {0, 4, 2}};
    // From each corner, into the triangle, along an edge, and away from it.
    const struct
    {
        int corner;
        T3DVECF d;
        bool want;
    } cases[] = {
        {0, {1, 1, 0.75}, true}, {0, {1, 0, 0.25}, true}, {0, {-1, -1, 0}, true},
        {1, {-1, 0.5, 0}, true}, {2, {0, 0, 1}, true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rayHitsTriangle(t[c.corner], c.d, t), c.want) << c.corner;
        C3DAABB box;
        for (const T3DVECF& p : t)
            box.include(p);
        EXPECT_TRUE(rayHitsBox(box, t[c.corner], c.d)) << c.corner;
    }
}
