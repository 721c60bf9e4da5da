// The division's free-share decision against the full narrowing, triangle
// by triangle, on the sample, the real meshes and a mesh with corners at
// apex heights.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "geokernel/gkHeightIndex.h"
#include "geokernel/gkTriTree.h"
#include "realScene.h"
#include "ucGap.h"
#include "ucGapDecide.h"
#include "ucWorkData.h"

namespace {

struct Setting
{
    double a, b, least;
};

// Wrapping sections, a whole turn, and shares from one half to all of the span.
const Setting kSettings[] = {
    {45, 135, 0.5}, {300, 60, 0.5}, {45, 135, 0.6}, {10, 170, 0.9}, {300, 60, 1.0}, {0, 360, 0.5},
};

struct Tally
{
    size_t decided = 0, kept = 0, removed = 0;
};

// Every step-th triangle of tris: the decision, where it is sure, must
// keep or remove as the narrowing does.
Tally compare(const T3DMESH& m, const std::vector<uint32_t>& tris, size_t step, const std::string& what,
              const std::vector<Setting>& settings = {std::begin(kSettings), std::end(kSettings)})
{
    Tally tally;
    C3DTriAABBTree tree;
    EXPECT_TRUE(tree.build(m)) << what;
    tree.setSkipOwn(1);
    C3DTriHeightIndex heights;
    TGapScratch scratch;
    EXPECT_TRUE(allocIdxList(scratch.candidates, m.triangleCount));
    scratch.segments = static_cast<T3DSGM*>(std::malloc(sizeof(T3DSGM) * m.triangleCount));
    scratch.intervals = static_cast<T2DVECF*>(std::malloc(sizeof(T2DVECF) * m.triangleCount));
    if (heights.build(tree))
        scratch.heights = &heights;
    std::vector<TSECTOR> sections(m.triangleCount);
    for (const Setting& c : settings) {
        CGapDecision decision;
        if (!decision.prepare(tree, c.a, c.b, c.least)) {
            ADD_FAILURE() << what << ": no decision for " << c.a << " " << c.b << " " << c.least;
            continue;
        }
        const double span = c.b - c.a + (c.a > c.b ? 360.0 : 0.0);
        for (size_t i = 0; i < tris.size(); i += step) {
            const uint32_t t = tris[i];
            sections[t] = initialSection(m, t, c.a, c.b, 10.0);
            TSECTOR decided = sections[t];
            EXPECT_EQ(narrowSection(tree, sections.data(), t, false, scratch), EGapStep::ok);
            if (!decision.apply(tree, decided, t))
                continue;
            const bool kept = keepsFreeShare(sections[t], span, c.least);
            ++tally.decided;
            (kept ? tally.kept : tally.removed)++;
            EXPECT_EQ(keepsFreeShare(decided, span, c.least), kept)
                << what << " triangle " << t << " section " << c.a << " " << c.b << " least " << c.least;
        }
    }
    return tally;
}

// Whether a decision stands in for the narrowing on a run over m.
bool decides(const T3DMESH& m, double a, double b, double least)
{
    C3DTriAABBTree tree;
    EXPECT_TRUE(tree.build(m));
    CGapDecision decision;
    return decision.prepare(tree, a, b, least);
}

std::vector<uint32_t> sampleRoi(const std::string& path)
{
    std::ifstream in(path);
    std::vector<uint32_t> roi;
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            roi.push_back(uint32_t(std::stoul(line)));
    return roi;
}

}  // namespace

TEST(UcShare, DecisionsEqualTheNarrowingOnTheSample)
{
    ucs::Scene s;
    ASSERT_TRUE(ucs::loadReal(CALVORA_SAMPLES "/geometry/undercut.stl", s));
    const std::vector<uint32_t> roi = sampleRoi(CALVORA_SAMPLES "/geometry/undercut_roi.txt");
    ASSERT_FALSE(roi.empty());
    const Tally t = compare(s.mesh.view(), roi, 1, "undercut.stl");
    EXPECT_GT(t.kept, 0u);
    EXPECT_GT(t.removed, 0u);
}

TEST(UcShare, DecisionsEqualTheNarrowingOnRealMeshes)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "no threads here: run under AddressSanitizer only";
#endif
    REALDATA_OR_SKIP("stl");
    Tally all;
    for (const char* name :
         {"1723719crown.stl", "2134356crown.stl", "15257cgt.stl", "1723719pna.stl", "15257cpna_crop.stl"}) {
        const std::string path = realdata::dir("stl") + "/" + name;
        if (!std::filesystem::exists(path)) {
            std::cout << path << " not available, skipped\n";
            continue;
        }
        ucs::Scene s;
        ASSERT_TRUE(ucs::loadReal(path, s)) << path;
        // About 150 triangles of each: the narrowing is slow under the sanitizers.
        const Tally t = compare(s.mesh.view(), s.roi, std::max<size_t>(1, s.roi.size() / 150), name);
        all.decided += t.decided;
        all.kept += t.kept;
        all.removed += t.removed;
    }
    EXPECT_GT(all.kept, 0u);
    EXPECT_GT(all.removed, 0u);
}

TEST(UcShare, CornersAtTheApexHeightLeaveItToTheNarrowing)
{
    // A fan around a corner at height zc whose rim alternates between 1 and
    // -1: every fan triangle has its centroid, the apex, at zc / 3, the
    // centre's height when zc is 0; a ring beyond it gives the sections more
    // to meet. Far out in x and y the cuts round in steps of some 1e-10, so
    // a centre 1e-6 from the apex height is too near there as well.
    struct Place
    {
        double x, y, zc;
    };
    for (const Place& at : {Place{0, 0, 0}, Place{1e6, -2e6, 1e-6}}) {
        gkb::MeshBuf mesh;
        mesh.v.push_back({at.x, at.y, at.zc});
        const int n = 8;
        for (int ring = 1; ring <= 2; ++ring)
            for (int k = 0; k < n; ++k) {
                const double w = 2 * M_PI * k / n;
                mesh.v.push_back({at.x + ring * std::cos(w), at.y + ring * std::sin(w),
                                  ring == 1 ? (k % 2 ? -1.0 : 1.0) : 0.25 * k});
            }
        for (int k = 0; k < n; ++k) {
            const uint32_t p = 1 + k, q = 1 + (k + 1) % n, P = 1 + n + k, Q = 1 + n + (k + 1) % n;
            mesh.t.insert(mesh.t.end(), {0, p, q, p, P, Q, p, Q, q});
        }
        const T3DMESH m = mesh.view();
        std::vector<uint32_t> all(m.triangleCount);
        for (uint32_t t = 0; t < m.triangleCount; ++t)
            all[t] = t;
        compare(m, all, 1, "fan");

        C3DTriAABBTree tree;
        ASSERT_TRUE(tree.build(m));
        tree.setSkipOwn(1);
        CGapDecision decision;
        ASSERT_TRUE(decision.prepare(tree, 45, 135, 0.5));
        double g1, g2;
        for (uint32_t t = 0; t < m.triangleCount; t += 3)  // the fan's triangles
            EXPECT_EQ(decision.decide(tree, initialSection(m, t, 45, 135, 10.0), t, g1, g2), EGapDecision::unsure)
                << t << " at " << at.x;
    }
}

TEST(UcShare, NoDecisionBelowHalfTheSpanOrOnNonManifoldEdges)
{
    ucs::Scene s = ucs::rampWithWall();
    const T3DMESH m = s.mesh.view();
    EXPECT_TRUE(decides(m, 45, 135, 0.5));
    EXPECT_FALSE(decides(m, 45, 135, 0.49));
    EXPECT_FALSE(decides(m, 45, 45, 0.5));
    EXPECT_FALSE(decides(m, 45, 135, NAN));
    // Two fins more on one edge: three triangles or more there.
    gkb::MeshBuf fin = s.mesh;
    for (double z : {7.0, 9.0}) {
        fin.v.push_back({fin.v[fin.t[0]].x, fin.v[fin.t[0]].y, z});
        fin.tri(fin.t[0], fin.t[1], uint32_t(fin.v.size() - 1));
    }
    EXPECT_FALSE(decides(fin.view(), 45, 135, 0.5));
}

TEST(UcShare, NoDecisionWhereCutsOfTwoEdgesCouldRoundToOnePoint)
{
    // A triangle with the edge (0, 0, 0)-(4, 2, 6) and a fin whose edge lies
    // on part of that edge (the two edges cut every plane of their common
    // heights at one point), crosses it, or passes it so near that the cuts
    // of some plane could round to one point. Where the fin's edge is
    // plainly off the line, or it ends at the ends of the edge, the pieces
    // meet at corners only.
    struct Case
    {
        T3DVECF p, q;
        bool decides;
    };
    const Case cases[] = {
        {{1, 0.5, 1.5}, {3, 1.5, 4.5}, false},  // inside the edge
        {{0, 0, 0}, {2, 1, 3}, false},  // from its end to its middle
        {{2, 1, 3}, {6, 3, 9}, false},  // overlapping it and beyond
        {{1, 0.5, 1.5}, {1, 0.5, 7}, false},  // a T: one corner on the edge
        {{1, 0.5, 1.5 + 1e-9}, {3, 1.5, 4.5 + 1e-9}, true},  // just off it
        {{0, 0, 0}, {4, 2, 6}, true},  // the same edge
        {{1, 2, 2}, {3, 0, 4}, false},  // crossing it at (2, 1, 3)
        {{1, 2, 2 + 1e-14}, {3, 0, 4 + 1e-14}, false},  // passing it within rounding of the cuts
        {{1, 2, 2 + 1e-9}, {3, 0, 4 + 1e-9}, true},  // passing it farther off
    };
    for (const Case& c : cases) {
        gkb::MeshBuf mesh;
        mesh.v = {{0, 0, 0}, {4, 2, 6}, {4, -3, 0}, c.p, c.q, {-5, 4, 3}};
        mesh.tri(0, 1, 2);
        mesh.tri(3, 4, 5);
        EXPECT_EQ(decides(mesh.view(), 45, 135, 0.5), c.decides) << c.p.x << " " << c.p.z << " " << c.q.z;
    }
}

TEST(UcShare, NoDecisionWhereTwoShellsCrossOnAnApexPlane)
{
    // Two tetrahedra whose edges 0-1 and 4-5 cross at (1000.3, -700.2, 300.1):
    // at z = 300.1 both cut there, so four cut segments meet at one point.
    // Seen from (1000.814, -700.132, 300.1) over 170.1-237.1 at least 0.6 the
    // narrowing keeps the share (the whole section is free), while the
    // decision, taking every cut as a pair of its chain, found the middle
    // blocked.
    gkb::MeshBuf mesh;
    mesh.v = {{1000.7922566799593, -699.55015963693506, 300.67912940140093},
              {999.80774332004057, -700.84984036306503, 299.52087059859912},
              {1000.9410962282867, -699.73199072266868, 300.00018545993532},
              {1000.6359014495857, -700.6204120490321, 300.28622951270017},
              {999.35009497210353, -700.08772962198998, 300.39167756204182},
              {1001.2499050278964, -700.31227037801011, 299.80832243795822},
              {1000.4843757022788, -700.93252447250904, 300.36346441426622},
              {1000.5432402016592, -699.89595557287635, 300.77512874970267},
              {1002.3, -703.2, 298.1},
              {1002.3, -697.2, 298.1},
              {1002.8, -700.2, 303.1},
              {1000, -700, 295},
              {1000.01, -700, 295},
              {1000, -699.99, 294.99}};
    mesh.t = {0, 1, 2, 0, 3, 1, 1, 3, 2, 0, 2, 3, 4, 5, 6, 4, 7, 5, 5, 7, 6, 4, 6, 7, 8, 9, 10, 11, 12, 13};
    const T3DMESH m = mesh.view();
    C3DTriAABBTree tree;
    ASSERT_TRUE(tree.build(m));
    tree.setSkipOwn(1);
    TSECTOR s = initialSection(m, 9, 170.095991, 237.122142, 10.0);
    s.apex = {1000.8140649764774, -700.13151542535718, 300.1};
    TSECTOR narrowed = s;
    std::vector<TSECTOR> sections(m.triangleCount, s);
    TGapScratch scratch;
    ASSERT_TRUE(allocIdxList(scratch.candidates, m.triangleCount));
    scratch.segments = static_cast<T3DSGM*>(std::malloc(sizeof(T3DSGM) * m.triangleCount));
    scratch.intervals = static_cast<T2DVECF*>(std::malloc(sizeof(T2DVECF) * m.triangleCount));
    ASSERT_EQ(narrowSection(tree, sections.data(), 9, false, scratch), EGapStep::ok);
    narrowed = sections[9];
    const double span = 237.122142 - 170.095991;
    EXPECT_TRUE(keepsFreeShare(narrowed, span, 0.6));
    CGapDecision decision;
    EXPECT_FALSE(decision.prepare(tree, 170.095991, 237.122142, 0.6));
    EXPECT_FALSE(decision.apply(tree, s, 9));
}

TEST(UcShare, ApexHeightsNearACornerOfASliverLeaveItToTheNarrowing)
{
    // The corner (0, 0, 0) with two rising edges to (3, 0, 3) and
    // (3, 3e-10, 3): 1e-10 rad apart, their cuts of z = h lie only
    // 1e-10 h apart, within rounding of each other up to h of about 1e-5.
    // Triangles whose apex lies that near the corner's height are left to
    // the narrowing (a margin from the corner's edges, far above 1e-9 of
    // the coordinates); the run itself is still decided.
    gkb::MeshBuf mesh;
    mesh.v = {{0, 0, 0}, {3, 0, 3}, {3, 3e-10, 3}, {-2, 2, 2}, {-1, -3, 1}};
    mesh.tri(0, 1, 2);
    mesh.tri(0, 2, 3);
    mesh.tri(0, 3, 4);
    mesh.tri(0, 4, 1);
    mesh.v.insert(mesh.v.end(), {{-5, -5, -3}, {-4.9, -5, -3}, {-5, -4.9, -3.1}});
    mesh.tri(5, 6, 7);
    const T3DMESH m = mesh.view();
    C3DTriAABBTree tree;
    ASSERT_TRUE(tree.build(m));
    tree.setSkipOwn(1);
    CGapDecision decision;
    ASSERT_TRUE(decision.prepare(tree, 300, 60, 0.5));
    for (double h : {1e-8, 1e-6, -1e-7, 1e-5}) {
        TSECTOR s = initialSection(m, 4, 300, 60, 10.0);
        s.apex = {-1, 1, h};
        double g1, g2;
        EXPECT_EQ(decision.decide(tree, s, 4, g1, g2), EGapDecision::unsure) << h;
    }
}

TEST(UcShare, DecisionsEqualTheNarrowingWhereTwoPiecesTouchAlongAVerticalLine)
{
    // A fin and a wall share the vertical line x = -1, y = 10 over different
    // heights, so their edges there are different edges but both cut the
    // plane z = 1 at (-1, 10): three cut segments meet at that point. The
    // roi triangle's apex is the origin at z = 1, its section 60 to 120; the
    // wall's cut from (-1, 10) to (4, 9) crosses the middle direction 90.
    gkb::MeshBuf mesh;
    auto add = [&](T3DVECF p, T3DVECF q, T3DVECF r) {
        const uint32_t o = uint32_t(mesh.v.size());
        mesh.v.insert(mesh.v.end(), {p, q, r});
        mesh.tri(o, o + 1, o + 2);
    };
    add({0.5, 0, 0.5}, {-0.25, 0.5, 1.25}, {-0.25, -0.5, 1.25});
    add({-1, 10, 0}, {-3, 11, 2}, {-1, 10, 2});
    add({9, 8, -1}, {-1, 10, -1}, {-1, 10, 3});
    add({-1, 10, -1}, {-1, 8, -1}, {-1, 8, 3});
    add({-1, 10, -1}, {-1, 8, 3}, {-1, 10, 3});
    add({-1, 8, -1}, {-13, 7, -1}, {-13, 7, 3});
    add({-1, 8, -1}, {-13, 7, 3}, {-1, 8, 3});
    const T3DMESH m = mesh.view();
    // The fin's corners lie on the wall's edge: the narrowing answers the run.
    EXPECT_FALSE(decides(m, 60, 120, 0.5));
    // The fin moved off the wall's line leaves the cut points apart.
    for (uint32_t k : {3u, 5u})
        mesh.v[k].x = -1.5;
    compare(mesh.view(), {0}, 1, "pieces apart", {{60, 120, 0.5}});
}
