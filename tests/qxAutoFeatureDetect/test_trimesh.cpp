// The mesh copy of the feature detection and its queries.
#include <gtest/gtest.h>

#include <cmath>

#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"
#include "triMesh3.h"

using namespace afd;

namespace {

// Two triangles on the edge (0, 1): the first in the xy plane, the second with its far
// corner at height h (0: flat).
TriMesh3 hinge(float h)
{
    return TriMesh3({0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, -1, h}, {0, 1, 2, 1, 0, 3});
}

qxGeo::mesh3d source(std::vector<qxGeo::point3d> p, std::vector<qxGeo::indexedTrianglePatch3d> t)
{
    return qxGeo::mesh3d(std::move(p), std::move(t));
}

}  // namespace

TEST(TriMesh3, DihedralAngles)
{
    const struct { float h; const char* what; } cases[] = {{0, "flat"}, {-0.5f, "folded below"}, {0.5f, "folded above"}};
    for (const auto& c : cases) {
        const TriMesh3 m = hinge(c.h);
        const float a = m.dihedralAngle(0, 1);
        if (c.h == 0)
            EXPECT_NEAR(a, kPi, 1e-6) << c.what;
        else if (c.h < 0)
            EXPECT_GT(a, kPi) << c.what;
        else
            EXPECT_LT(a, kPi) << c.what;
        EXPECT_EQ(m.dihedralAngle(1, 0), a) << c.what;
    }
    // A right-angled ridge gives 1.5 pi.
    const TriMesh3 ridge({0, 0, 0, 1, 0, 0, 0.5f, 1, 0, 0.5f, 0, -1}, {0, 1, 2, 1, 0, 3});
    EXPECT_NEAR(ridge.dihedralAngle(0, 1), 1.5f * kPi, 1e-5);
    EXPECT_TRUE(std::isnan(hinge(0).dihedralAngle(0, 2)));  // border edge
    EXPECT_TRUE(std::isnan(hinge(0).dihedralAngle(2, 3)));  // no edge
}

TEST(TriMesh3, Neighbourhoods)
{
    // Three triangles on the edge (0, 1), a fourth beside the first on (1, 2).
    const TriMesh3 m({0, 0, 0, 1, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 1, 1, 1, 0},
                     {0, 1, 2, 1, 0, 3, 0, 1, 4, 2, 1, 5});
    EXPECT_EQ(m.faceNeighbours(0), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(m.faceNeighbours(1), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(m.faceNeighbours(3), (std::vector<uint32_t>{0}));
    EXPECT_EQ(m.edgeFaces(1, 0), (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(m.vertexNeighbours[0], (std::vector<uint32_t>{1, 2, 3, 4}));
    EXPECT_EQ(m.vertexFaces[1], (std::vector<uint32_t>{0, 1, 2, 3}));
    EXPECT_EQ(m.sharedEdge(0, 1), (std::pair<uint32_t, uint32_t>{0, 1}));
    EXPECT_EQ(m.sharedEdge(1, 3), (std::pair<uint32_t, uint32_t>{kNone, kNone}));  // one corner only
    EXPECT_EQ(m.thirdVertex(0, 1, 0), 2u);
    EXPECT_EQ(m.thirdVertex(0, 2, 1), 0u);
    EXPECT_EQ(m.thirdVertex(0, 3, 1), kNone);
    EXPECT_NEAR(m.faceNormals[0].z, 1, 1e-7);
}

TEST(TriMesh3, FanApexEdges)
{
    // Face i is (0, i + 1, i + 2): the apex 0 is a corner of all 40 faces, a rim vertex of one or
    // two. An edge is answered alike whichever end is named first.
    std::vector<float> coords{0, 0, 1};
    std::vector<uint32_t> idx;
    for (uint32_t i = 0; i <= 40; ++i) {
        const float a = 0.15f * float(i);
        coords.insert(coords.end(), {std::cos(a), std::sin(a), 0});
        if (i < 40)
            idx.insert(idx.end(), {0, i + 1, i + 2});
    }
    const TriMesh3 m(coords, idx);
    EXPECT_EQ(m.faceNeighbours(0), (std::vector<uint32_t>{1}));
    EXPECT_EQ(m.faceNeighbours(7), (std::vector<uint32_t>{6, 8}));
    EXPECT_EQ(m.faceNeighbours(39), (std::vector<uint32_t>{38}));
    const struct { uint32_t u, v; std::vector<uint32_t> faces; } edges[] = {
        {0, 8, {6, 7}}, {8, 0, {6, 7}}, {0, 1, {0}}, {41, 0, {39}}, {8, 9, {7}}, {8, 10, {}}};
    for (const auto& e : edges)
        EXPECT_EQ(m.edgeFaces(e.u, e.v), e.faces) << e.u << " " << e.v;
    EXPECT_EQ(m.edgeNeighbour(7, 0, 8), 6u);
    EXPECT_EQ(m.edgeNeighbour(7, 8, 0), 6u);
    EXPECT_EQ(m.edgeNeighbour(6, 0, 8), 7u);
    EXPECT_EQ(m.edgeNeighbour(7, 8, 9), kNone);
    EXPECT_TRUE(std::isnan(m.dihedralAngle(0, 1)));
    EXPECT_GT(m.dihedralAngle(0, 8), kPi);  // the fan is a shallow cone
}

TEST(TriMesh3, AnglesAndLoops)
{
    const AngleTriple t = triangleAngles({0, 0, 0}, {1, 0, 0}, {0, 1, 0});
    EXPECT_NEAR(t.smallest, kPi / 4, 1e-6);
    EXPECT_NEAR(t.middle, kPi / 4, 1e-6);
    EXPECT_NEAR(t.largest, kPi / 2, 1e-6);
    EXPECT_TRUE(std::isnan(triangleAngles({0, 0, 0}, {0, 0, 0}, {1, 0, 0}).smallest));

    const TriMesh3 m = hinge(0);
    MeshLoop loop{{0, 1, 2, 0}, &m};
    EXPECT_TRUE(loop.isClosed());
    EXPECT_NEAR(loop.length(), 1 + 2 * std::sqrt(1.25f), 1e-6);
    EXPECT_NEAR(loop.centroid().x, 0.375f, 1e-7);
    EXPECT_FALSE((MeshLoop{{0, 0}, &m}).isClosed());
    const MeshLoop empty{{}, &m};
    EXPECT_EQ(empty.centroid().x, 0);
    EXPECT_EQ(empty.length(), 0);
}

TEST(AutoFeatureDetect, CopyDropsWhatCannotBeUsed)
{
    // Triangle 1 repeats a vertex, triangle 2 is collinear, triangle 3 has an area in doubles
    // but none in floats; the last keeps its place as face 1.
    const autoFeatureDetect d(
        source({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {1, 1 + 1e-9, 0}, {0, 0, 1}, {2, 1, 0}},
               {{{0, 1, 2}}, {{3, 3, 2}}, {{0, 1, 3}}, {{2, 6, 4}}, {{0, 1, 5}}}));
    ASSERT_NE(d.triMesh(), nullptr);
    ASSERT_EQ(d.triMesh()->triangles.size(), 2u);
    EXPECT_EQ(d.triMesh()->triangles[1].c, 5u);
    EXPECT_EQ(d.triMesh()->vertices.size(), 7u);
    EXPECT_TRUE(d.triMesh()->vertexFaces[3].empty());

    const autoFeatureDetect none(source({}, {}));
    ASSERT_NE(none.triMesh(), nullptr);
    EXPECT_TRUE(none.triMesh()->triangles.empty());
}
