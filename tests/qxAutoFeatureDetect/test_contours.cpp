// The abutment-base ring and the emergence ridge around a bore, and the edge tracer.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "generatedMeshes.h"
#include "screwChannel.h"

using namespace ScrewChannelModule;

namespace {

constexpr float kPi = 3.1415927f;

std::vector<float> steps(int n, float from = 0, float to = 360)
{
    std::vector<float> d;
    for (int i = 0; i < n; ++i)
        d.push_back(from + (to - from) * float(i) / float(n));
    return d;
}

// The bore: an open tube of radius 1.2 from z 4 down to 0, its normals towards the axis.
gen::Generated bore()
{
    return gen::revolve({{1.2f, 4.0f}, {1.2f, 3.0f}, {1.2f, 2.0f}, {1.2f, 1.0f}, {1.2f, 0.0f}}, 24, false);
}

struct Found
{
    std::vector<ScrewChannel> channels;
    std::string out;
};

Found detect(const afd::TriMesh3& m)
{
    testing::internal::CaptureStdout();
    Found f{detectScrewChannels(m), ""};
    f.out = testing::internal::GetCapturedStdout();
    return f;
}

bool has(const std::string& out, const std::string& text)
{
    return out.find(text) != std::string::npos;
}

}  // namespace

TEST(AbutmentBase, Rims)
{
    // A rim round the axis with a gap from 230 to 310 degrees: its box centre lies off the axis.
    std::vector<float> gapped;
    for (int a = 0; a <= 230; a += 10)
        gapped.push_back(float(a));
    for (int a = 310; a < 360; a += 10)
        gapped.push_back(float(a));
    struct Case
    {
        const char* name;
        std::vector<gen::Generated> rims;
        float radius;  // 0: no ring stored
        float z;
        bool lower, outside, reported;
        size_t points = 25;
    } cases[] = {
        {"24-edge rim", {gen::band(steps(24), 2.7f, 3.0f, 1.0f)}, 3.0f, 1.0f, false, false, true},
        {"9-edge rim", {gen::band(steps(9), 2.7f, 3.0f, 1.0f)}, 0, 0, false, false, false},
        {"equal rims: the lower wins",
         {gen::band(steps(24), 2.7f, 3.0f, 3.0f), gen::band(steps(24), 2.7f, 3.0f, 1.0f)},
         3.0f,
         1.0f,
         true,
         false,
         true},
        {"a narrower lower rim ends the walk",
         {gen::band(steps(24), 2.9f, 3.0f, 3.0f), gen::band(steps(24), 2.0f, 2.5f, 1.0f)},
         3.0f,
         3.0f,
         false,
         false,
         true},
        {"elliptic rim", {gen::band(steps(96), 2.7f, 3.0f, 1.0f, 1.033f)}, 0, 0, false, false, false},
        {"box centre off the axis", {gen::band(gapped, 2.95f, 3.0f, 1.0f)}, 0, 0, false, true, true},
        // At the height of the channel's centre the box of 25 edges, 0.012 off the axis as an odd
        // count has it, is centred.
        {"25-edge rim at the channel centre's height",
         {gen::band(steps(25), 2.7f, 3.0f, 2.0f)},
         3.0f,
         2.0f,
         false,
         false,
         true,
         26},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gen::Generated g = bore();
        for (const gen::Generated& r : c.rims)
            g = gen::join(g, r);
        const afd::TriMesh3 m = g.tri();
        const Found f = detect(m);
        ASSERT_EQ(f.channels.size(), 1u) << f.out;
        const MeshLoop& base = f.channels[0].abutmentBase;
        EXPECT_TRUE(has(f.out, "~~ Start Abutment Basis Computation ~~\n"));
        EXPECT_EQ(has(f.out, "Loop from "), c.reported) << f.out;
        EXPECT_EQ(has(f.out, "Found lower loop from "), c.lower) << f.out;
        EXPECT_EQ(has(f.out, "Loop center outside screwchannel.\n"), c.outside) << f.out;
        if (c.radius == 0) {
            EXPECT_TRUE(base.vertices.empty());
            continue;
        }
        ASSERT_TRUE(base.isClosed()) << f.out;
        EXPECT_EQ(base.vertices.size(), c.points);
        for (uint32_t v : base.vertices) {
            const afd::Vec3f& p = m.vertices[v];
            EXPECT_NEAR(std::hypot(p.x, p.y), c.radius, 1e-4);
            EXPECT_FLOAT_EQ(p.z, c.z);
        }
    }
}

TEST(AbutmentBase, ChannelWithoutCylinder)
{
    const afd::TriMesh3 m = bore().tri();
    testing::internal::CaptureStdout();
    std::vector<ScrewChannel> found = detectScrewChannels(m);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(found.size(), 1u);
    ScrewChannel ch = found[0];
    ch.cylinders.clear();
    ch.abutmentBase.vertices.clear();
    testing::internal::CaptureStdout();
    ch.computeAbutmentBasis();
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error computing abutment basis contour: Screw channel undefined.\n");
    EXPECT_TRUE(ch.abutmentBase.vertices.empty());
}

TEST(AbutmentBase, RingCentredExactlyOnTheChannelCentre)
{
    // A ring at the height of the channel's centre, its box centre exactly there: the centring
    // value is 0, not a NaN that would reject it.
    gen::Generated g = gen::join(bore(), gen::band(steps(12), 2.5f, 3.0f, 2.0f));
    for (size_t k = 0; k < g.coords.size(); ++k)
        g.coords[k] = std::round(g.coords[k] * 1e4f) / 1e4f;
    const afd::TriMesh3 m = g.tri();
    Found f = detect(m);
    ASSERT_EQ(f.channels.size(), 1u);
    ScrewChannel ch = f.channels[0];
    Cylinder& c = ch.cylinders[0];
    c.frame[3] = 0, c.frame[7] = 0, c.frame[11] = 2.0f;  // the centre exactly on the ring's box centre
    ch.abutmentBase.vertices.clear();
    testing::internal::CaptureStdout();
    ch.computeAbutmentBasis();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(has(out, "outside")) << out;
    EXPECT_EQ(ch.abutmentBase.vertices.size(), 13u) << out;
}

namespace {

// An abutment with a bore: a flared foot whose widest rings (radius 3.5) are the base, a
// vertical collar up to a ridge at z 2 that bends by `bend` x pi, then a cone up to the bore.
gen::Generated abutment(float bend, int segments = 24)
{
    const float t = bend * kPi;
    const float rise = (3.5f - 1.2f) / std::tan(t);
    gen::Profile p = {{1.2f, 0.0f}, {3.0f, 0.0f}, {3.5f, 0.5f}, {3.5f, 1.0f}, {3.5f, 1.5f}};
    gen::segment(p, {3.5f, 2.0f}, {1.2f, 2.0f + rise}, 8);
    gen::segment(p, {1.2f, 2.0f + rise}, {1.2f, 0.0f}, 6);
    return gen::revolve(p, segments, true);
}

}  // namespace

TEST(EmergenceProfile, RidgeAcceptedAboveTheLimit)
{
    struct Case
    {
        float bend;
        bool accepted;
    } cases[] = {{0.045f, false}, {0.065f, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bend);
        const afd::TriMesh3 m = abutment(c.bend).tri();
        const Found f = detect(m);
        ASSERT_EQ(f.channels.size(), 1u) << f.out;
        const ScrewChannel& ch = f.channels[0];
        ASSERT_EQ(ch.abutmentBase.vertices.size(), 25u) << f.out;
        EXPECT_FLOAT_EQ(m.vertices[ch.abutmentBase.vertices[0]].z, 0.5f);
        EXPECT_TRUE(has(f.out, "\nStartig Point #0:  ")) << f.out;
        EXPECT_TRUE(has(f.out, "vRoot: ")) << f.out;
        const std::string best = "\nbest emergence contour candidate edginess: ";
        const size_t at = f.out.find(best);
        ASSERT_NE(at, std::string::npos) << f.out;
        EXPECT_NEAR(std::stod(f.out.substr(at + best.size())), c.bend, 0.002);
        EXPECT_TRUE(has(f.out, c.accepted ? " accepted!\n" : " DISCARED!\n")) << f.out;
        if (!c.accepted) {
            EXPECT_TRUE(ch.emergenceProfile.empty());
            continue;
        }
        ASSERT_EQ(ch.emergenceProfile.size(), 1u);
        const MeshLoop& ridge = ch.emergenceProfile[0];
        EXPECT_TRUE(ridge.isClosed());
        EXPECT_EQ(ridge.vertices.size(), 25u);
        for (uint32_t v : ridge.vertices)
            EXPECT_FLOAT_EQ(m.vertices[v].z, 2.0f);
    }
}

TEST(EmergenceProfile, TraceEdge)
{
    // Along the ridge the trace closes; on the open rim of a half tube it cannot start.
    const afd::TriMesh3 m = abutment(0.25f).tri();
    const uint32_t ridge = 5 * 24;  // profile point 5 is the ridge
    testing::internal::CaptureStdout();
    const MeshLoop loop = traceEdge(m, ridge, ridge + 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(loop.isClosed());
    EXPECT_EQ(loop.vertices.size(), 25u);

    const afd::TriMesh3 open = bore().tri();
    testing::internal::CaptureStdout();
    const MeshLoop none = traceEdge(open, 0, 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " > Error: Couldn't trace edge, edge has 1 wing faces.\n");
    EXPECT_TRUE(none.vertices.empty());
}
