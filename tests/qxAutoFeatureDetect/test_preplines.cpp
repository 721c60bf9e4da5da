// Preparation lines: start pairs, the strip walk, the loop choice and the ordering rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "generatedMeshes.h"
#include "prepLines.h"
#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"

using namespace afd;

namespace {

// A prepared stump: the root wall rises at radius 4 to the margin at z 0; a flat shoulder
// runs in to radius 3.5 (a band between two vertex rings, one rung per segment); the stump
// wall rises to a dome without sharp edges. Open below as a scan is, or closed by a dome.
gen::Generated stump(bool closedBelow, int segments = 64)
{
    gen::Profile p;
    if (closedBelow)
        p = {{2.1f, -4.15f}, {3.1f, -3.9f}, {3.7f, -3.5f}};
    gen::segment(p, {4.0f, -3.0f}, {4.0f, 0.0f}, 3);
    p.push_back({4.0f, 0.0f});
    gen::segment(p, {3.5f, 0.0f}, {3.0f, 4.0f}, 4);
    for (const auto& q : gen::Profile{{3.0f, 4.0f}, {2.7f, 4.5f}, {2.1f, 4.9f}, {1.2f, 5.15f}})
        p.push_back(q);
    return gen::revolve(p, segments, false, closedBelow, true);
}

float radiusOf(const TriMesh3& m, uint32_t v)
{
    return std::hypot(m.vertices[v].x, m.vertices[v].y);
}

}  // namespace

TEST(PrepLines, ShoulderOfAStump)
{
    // The walk runs round the shoulder band (128 triangles); the open scan's regions reach its
    // border, so the shorter chain, the inner ring, is the line; closed below, the ring whose
    // far side looks less upward, the outer one, is.
    struct Case
    {
        bool closedBelow;
        float radius;
        int kind;
    } cases[] = {{false, 3.5f, 1}, {true, 4.0f, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.closedBelow);
        const TriMesh3 m = stump(c.closedBelow).tri();
        const std::vector<StartPair> pairs = findStartPairs(m);
        ASSERT_FALSE(pairs.empty());
        EXPECT_FLOAT_EQ(pairs[0].score, 0.5f);
        for (size_t k = 1; k < pairs.size(); ++k)
            EXPECT_GE(pairs[k - 1].score, pairs[k].score);
        const StripWalk w = walkStrip(m, std::vector<bool>(m.triangles.size()), pairs[0].e, pairs[0].f);
        EXPECT_EQ(w.faces.size(), 128u);
        EXPECT_GE(w.quality, 0.98f);
        EXPECT_LE(w.quality, 127.0f / 128);

        const std::vector<MeshLoop> loops = findLoops(m, {});
        ASSERT_EQ(loops.size(), 1u);
        const MeshLoop& line = loops[0];
        EXPECT_TRUE(line.isClosed());
        EXPECT_EQ(line.vertices.size(), 65u);
        for (uint32_t v : line.vertices) {
            EXPECT_FLOAT_EQ(m.vertices[v].z, 0.0f);
            EXPECT_NEAR(radiusOf(m, v), c.radius, 1e-5);
        }
        EXPECT_EQ(line.kind, c.kind);
    }
}

TEST(PrepLines, WalksThatFail)
{
    const TriMesh3 m = stump(false).tri();
    const StartPair sp = findStartPairs(m)[0];
    const std::vector<bool> none(m.triangles.size(), false);
    const StripWalk ok = walkStrip(m, none, sp.e, sp.f);
    ASSERT_TRUE(ok.lineA.isClosed() && ok.lineB.isClosed());

    // An excluded face on the way (a channel or an accepted strip) stops the walk.
    std::vector<bool> excluded = none;
    excluded[ok.faces[60]] = true;
    const StripWalk blocked = walkStrip(m, excluded, sp.e, sp.f);
    EXPECT_EQ(blocked.quality, 0.0f);
    EXPECT_FALSE(blocked.lineA.isClosed());
    EXPECT_TRUE(blocked.lineB.vertices.empty());

    // A root of the band cut open: no face on the far side, the walk has no candidate.
    gen::Generated cut = stump(false);
    const uint32_t far = ok.faces[64];
    for (int k = 0; k < 3; ++k)
        cut.idx[3 * far + uint32_t(k)] = cut.idx[3 * far];
    autoFeatureDetect opened(cut.mesh());
    ASSERT_EQ(opened.triMesh()->triangles.size(), m.triangles.size() - 1);
    const StripWalk broken = walkStrip(*opened.triMesh(), none, sp.e, sp.f);
    EXPECT_FALSE(broken.lineA.isClosed());
}

TEST(PrepLines, BoundedRegion)
{
    const TriMesh3 m = stump(false).tri();
    const MeshLoop empty{{}, &m, 1};
    // Centred far away: no neighbour lies within 18, so only the start face.
    const BoundedRegion alone = growBoundedRegion(m, 5, empty, empty, 100, 0, 18);
    EXPECT_EQ(alone.faces, std::vector<uint32_t>{5});
    // Centred on the axis, the open root is reached.
    const BoundedRegion all = growBoundedRegion(m, 5, empty, empty, 0, 0, 18);
    EXPECT_EQ(all.faces.size(), m.triangles.size());
    EXPECT_TRUE(all.borderReached);
}

namespace {

// A ring of the stump: profile point k, its 64 vertices and the first again.
MeshLoop ring(const TriMesh3& m, uint32_t k)
{
    MeshLoop l{{}, &m, 1};
    for (uint32_t i = 0; i <= 64; ++i)
        l.vertices.push_back(k * 64 + i % 64);
    return l;
}

std::vector<uint32_t> range(uint32_t from, uint32_t to)
{
    std::vector<uint32_t> r;
    for (uint32_t f = from; f < to; ++f)
        r.push_back(f);
    return r;
}

}  // namespace

TEST(PrepLines, OverlappingLoops)
{
    // Two loops around the same centre: the margin ring (point 3) and the shoulder's inner
    // ring (point 4). Faces 0-383 are the root wall (vertical: no upward area), the last 64
    // the top cap.
    const TriMesh3 m = stump(false).tri();
    const uint32_t F = uint32_t(m.triangles.size());
    const std::vector<uint32_t> root = range(0, 384), cap = range(F - 64, F);
    struct Case
    {
        const char* name;
        std::vector<uint32_t> regionA, regionB;
        uint32_t survivor;  // profile point of the kept ring
    } cases[] = {
        {"shared face: the larger region goes", {1, 2, 3}, {3, 4}, 4},
        {"shared face: B larger goes", {3, 4}, {1, 2, 3}, 3},
        {"disjoint: the more upward goes", cap, root, 4},
        {"disjoint: B more upward goes", root, cap, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<LoopCandidate> kept =
            removeOverlappingLoops({{ring(m, 3), c.regionA}, {ring(m, 4), c.regionB}});
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(kept[0].loop.vertices[0], c.survivor * 64);
    }
    // Far apart, both stay in their order.
    MeshLoop moved = ring(m, 4);
    const TriMesh3 far = [&] {
        gen::Generated g = stump(false);
        for (size_t k = 0; k < g.coords.size(); k += 3)
            g.coords[k] += 50;
        return g.tri();
    }();
    moved.mesh = &far;
    const std::vector<LoopCandidate> both = removeOverlappingLoops({{ring(m, 3), root}, {moved, root}});
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].loop.mesh, &far);
}

TEST(PrepLines, LoopsAroundAChannel)
{
    // A bore from z 3 down to 0 with bands around it at z -1 and 1 (radius 2.5) and one far off.
    gen::Generated g = gen::revolve({{1.2f, 3.0f}, {1.2f, 2.0f}, {1.2f, 1.0f}, {1.2f, 0.0f}}, 24, false);
    const uint32_t low = uint32_t(g.coords.size() / 3);
    std::vector<float> deg;
    for (int i = 0; i < 24; ++i)
        deg.push_back(float(15 * i));
    g = gen::join(g, gen::band(deg, 2.3f, 2.5f, -1.0f));
    const uint32_t high = uint32_t(g.coords.size() / 3);
    g = gen::join(g, gen::band(deg, 2.3f, 2.5f, 1.0f));
    const uint32_t away = uint32_t(g.coords.size() / 3);
    g = gen::join(g, gen::band(deg, 2.3f, 2.5f, 1.0f, 1, 30));
    const TriMesh3 m = g.tri();
    testing::internal::CaptureStdout();
    const std::vector<ScrewChannelModule::ScrewChannel> channels = ScrewChannelModule::detectScrewChannels(m);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(channels.size(), 1u);
    auto loopFrom = [&](uint32_t first) {
        MeshLoop l{{}, &m, 1};
        for (uint32_t i = 0; i <= 24; ++i)
            l.vertices.push_back(first + 24 + i % 24);  // the outer ring of the band
        return LoopCandidate{l, {}};
    };
    const std::vector<LoopCandidate> out =
        filterByScrewChannels(channels, {loopFrom(high), loopFrom(away), loopFrom(low)});
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].loop.vertices[0], away + 24);
    EXPECT_EQ(out[1].loop.vertices[0], low + 24);
    // Only a loop above the bore's bottom: none of the channel's loops is returned.
    const std::vector<LoopCandidate> above = filterByScrewChannels(channels, {loopFrom(high)});
    EXPECT_TRUE(above.empty());
}
