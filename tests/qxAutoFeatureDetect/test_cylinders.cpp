// Region growing, the cylinder fit and the boundary loops on generated bores.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cylinderFit.h"

using namespace afd;
using namespace ScrewChannelModule;

namespace {

// A tube about the z axis: `segments` around the arc from 0 to `arc` radians (closed when the
// arc is a full turn), `rings` bands from z 0 to `height`. Inward normals make a bore wall,
// outward ones a peg.
TriMesh3 tube(float radius, int segments, int rings, float height, bool inward, float arc = 6.2831855f)
{
    const bool closed = arc > 6.28f;
    const int columns = closed ? segments : segments + 1;
    std::vector<float> coords;
    std::vector<uint32_t> idx;
    for (int j = 0; j <= rings; ++j)
        for (int i = 0; i < columns; ++i) {
            const float a = arc * float(i) / float(segments);
            coords.insert(coords.end(), {radius * std::cos(a), radius * std::sin(a), height * float(j) / float(rings)});
        }
    auto at = [&](int i, int j) { return uint32_t(j * columns + (i % columns)); };
    for (int j = 0; j < rings; ++j)
        for (int i = 0; i < segments; ++i) {
            const uint32_t a = at(i, j), b = at(i + 1, j), c = at(i, j + 1), d = at(i + 1, j + 1);
            if (inward)
                idx.insert(idx.end(), {a, d, b, a, c, d});
            else
                idx.insert(idx.end(), {a, b, d, a, d, c});
        }
    return TriMesh3(coords, idx);
}

// The mesh with one more triangle, the face after all of m's.
TriMesh3 withTriangle(const TriMesh3& m, const std::vector<Vec3f>& corners)
{
    std::vector<float> coords;
    std::vector<uint32_t> idx;
    for (const Vec3f& v : m.vertices)
        coords.insert(coords.end(), {v.x, v.y, v.z});
    for (const TriMesh3::Triangle& t : m.triangles)
        idx.insert(idx.end(), {t.a, t.b, t.c});
    const uint32_t n = uint32_t(m.vertices.size());
    for (const Vec3f& v : corners)
        coords.insert(coords.end(), {v.x, v.y, v.z});
    idx.insert(idx.end(), {n, n + 1, n + 2});
    return TriMesh3(coords, idx);
}

std::vector<uint32_t> allFaces(const TriMesh3& m)
{
    std::vector<uint32_t> f(m.triangles.size());
    for (uint32_t k = 0; k < f.size(); ++k)
        f[k] = k;
    return f;
}

}  // namespace

TEST(Cylinders, BoreIsFoundWithTwoLoops)
{
    const TriMesh3 bore = tube(1.2f, 24, 4, 3.0f, true);
    testing::internal::CaptureStdout();
    std::vector<Cylinder> found = findCylinders(bore, 0.01f);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(found.size(), 1u) << out;
    Cylinder& c = found[0];
    EXPECT_NEAR(c.radius(), 1.2f, 0.02f);
    EXPECT_NEAR(c.axis().z, 1, 1e-4);
    EXPECT_NEAR(c.centre().x, 0, 1e-3);
    EXPECT_EQ(c.faces.size(), bore.triangles.size());
    EXPECT_NE(out.find("[fitCylinders 0]: found cylinder in 192 faces with residual"), std::string::npos) << out;
    EXPECT_NE(out.find("--> return Cylinder with residual RMSME = "), std::string::npos) << out;
    EXPECT_NEAR(c.surfaceOffset({0, 0, 1}), -1, 1e-3);
    EXPECT_NEAR(c.surfaceOffset({1.2f, 0, 1}), 0, 0.02);

    computeBoundaryLoops(c);
    ASSERT_TRUE(c.upperBoundary.isClosed());
    ASSERT_TRUE(c.lowerBoundary.isClosed());
    EXPECT_EQ(c.upperBoundary.vertices.size(), 25u);
    // Which end counts as upper follows the frame's axis; the two loops lie at the two ends.
    const float zu = c.upperBoundary.centroid().z, zl = c.lowerBoundary.centroid().z;
    EXPECT_NEAR(std::fabs(zu - zl), 3.0f, 1e-5);
    EXPECT_GT(c.axialCoordinate(bore.vertices[c.upperBoundary.vertices[0]]),
              c.axialCoordinate(bore.vertices[c.lowerBoundary.vertices[0]]));
}

TEST(Cylinders, Rejections)
{
    // A peg: its normals point away from the axis.
    const TriMesh3 peg = tube(1.2f, 24, 4, 3.0f, false);
    testing::internal::CaptureStdout();
    EXPECT_TRUE(findCylinders(peg, 0.01f).empty());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "rejected at the first fit: silent";

    // Five faces: silent.
    const TriMesh3 bore = tube(1.2f, 24, 4, 3.0f, true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(fitCylinders(bore, {0, 1, 2, 3, 4}, 0.01f), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

    // A residual not below the tolerance.
    testing::internal::CaptureStdout();
    EXPECT_EQ(fitCylinders(bore, allFaces(bore), 0.0f), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("can't reduce face set -> not a cylinder\n"),
              std::string::npos);

    // A triangle of another part inside the bore, away from its ends, discards it; one beside
    // the bore does not.
    const struct { float x; bool kept; } others[] = {{0.0f, false}, {3.0f, true}};
    for (const auto& o : others) {
        const TriMesh3 m = withTriangle(bore, {{o.x, 0, 1.5f}, {o.x + 0.2f, 0, 1.5f}, {o.x, 0.2f, 1.6f}});
        testing::internal::CaptureStdout();
        const bool kept = fitCylinders(m, allFaces(bore), 0.01f) != nullptr;
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(kept, o.kept) << out;
        EXPECT_EQ(out.find("cylinder contains other triangles -> discard! \n") == std::string::npos, o.kept) << out;
    }

    // Less than half a turn does not spread the normals enough (rejected at once, silently);
    // an open pipe of three quarters is a cylinder.
    const TriMesh3 half = tube(1.2f, 18, 3, 3.0f, true, 1.5f * 3.1415927f);
    const TriMesh3 less = tube(1.2f, 12, 3, 3.0f, true, 0.8f * 3.1415927f);
    testing::internal::CaptureStdout();
    EXPECT_EQ(fitCylinders(less, allFaces(less), 0.01f), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    testing::internal::CaptureStdout();
    std::unique_ptr<Cylinder> h = fitCylinders(half, allFaces(half), 0.01f);
    const std::string arcs = testing::internal::GetCapturedStdout();
    ASSERT_NE(h, nullptr) << arcs;
    // An open pipe has one boundary loop: the upper one.
    computeBoundaryLoops(*h);
    EXPECT_TRUE(h->upperBoundary.isClosed());
    EXPECT_TRUE(h->lowerBoundary.vertices.empty());
}

TEST(Cylinders, ShortChainsAndRegionSeeds)
{
    // Nine segments around: each rim closes after 9 edges and is dropped.
    const TriMesh3 nine = tube(1.0f, 9, 3, 2.0f, true);
    Cylinder c;
    c.mesh = &nine;
    c.faces = allFaces(nine);
    c.frame = {0, 0, 0, 0, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 0, 0, 1};
    c.frame[1] = 1, c.frame[6] = 1;
    computeBoundaryLoops(c);
    EXPECT_TRUE(c.upperBoundary.vertices.empty());
    EXPECT_TRUE(c.lowerBoundary.vertices.empty());

    std::vector<uint32_t> out{7};
    testing::internal::CaptureStderr();
    EXPECT_FALSE(nine.growRegion(uint32_t(nine.triangles.size()), out, {}));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "faceIdx out of bounds\n");
    EXPECT_EQ(out, std::vector<uint32_t>{7});

    // An isolated face among a strip goes; the strip stays.
    std::vector<uint32_t> faces = {0, 1, 3, 40};
    const TriMesh3 bore = tube(1.2f, 24, 4, 3.0f, true);
    removeIsolatedTriangles(faces, bore);
    EXPECT_EQ(faces, (std::vector<uint32_t>{0, 1, 3}));
    faces = {40, 3, 1, 0};  // the list's order stays
    removeIsolatedTriangles(faces, bore);
    EXPECT_EQ(faces, (std::vector<uint32_t>{3, 1, 0}));
}
