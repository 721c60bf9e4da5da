// Free gap of a milling section, polyline chaining and the thread partition.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "geokernel/gkRecords.h"
#include "geokernel/gkTriTree.h"
#include "meshes.h"
#include "realScene.h"
#include "ucGap.h"
#include "ucWorkData.h"

namespace {

// The intervals are taken by value, so widestGap works on a copy and the table of the test stays
// as written, even if the array is reordered.
T2DVECF gap(std::vector<T2DVECF> blocked, double a, double b)
{
    return widestGap(blocked.data(), uint32_t(blocked.size()), a, b);
}

// Blocked intervals depend on the direction seen from the apex, so one radius serves for all
// points.
T3DVECF atAngle(double deg, double r = 5.0)
{
    const double rad = deg * std::acos(-1.0) / 180.0;
    return {r * std::cos(rad), r * std::sin(rad), 0.0};
}

}  // namespace

TEST(UcGap, WidestGapTable)
{
    // For 20..40 and 30..60 the union is 20..60, leaving 10 degrees before it and 110 after, hence
    // 60..170. With 35..38 inside 30..40 the reach must stay at 40 and not fall back to 38. A
    // section from 350 to 10 is unrolled to 350..370; blocking 355..362 leaves 5 and 8 degrees, so
    // the answer 362..370 may exceed 360. When nothing is free, the gap has no width and sits at
    // the section's start.
    const struct { std::vector<T2DVECF> blocked; double a, b, lo, hi; } cases[] = {
        {{{20, 40}, {30, 60}}, 10, 170, 60, 170},     // overlapping merge
        {{{60, 100}}, 10, 170, 100, 170},             // wider right side
        {{{80, 100}}, 10, 170, 10, 80},               // equal widths: the earlier
        {{{30, 40}, {35, 38}}, 10, 170, 40, 170},     // one inside the other
        {{{20, 30}, {100, 110}}, 10, 170, 30, 100},   // the gap between
        {{{355, 362}}, 350, 10, 362, 370},            // wrapping section
        {{{10, 170}}, 10, 170, 10, 10},               // all blocked
    };
    for (const auto& c : cases) {
        const T2DVECF g = gap(c.blocked, c.a, c.b);
        EXPECT_EQ(g.x, c.lo) << c.a << " " << c.b;
        EXPECT_EQ(g.y, c.hi) << c.a << " " << c.b;
    }
}

TEST(UcGap, BlockedIntervalOfAPolyline)
{
    const T3DVECF apex{0, 0, 0};
    // In the unrolled section 350..370 the point at 2 degrees counts as 362, so the interval runs
    // upwards across zero.
    T3DVECF wrap[2] = {atAngle(355), atAngle(2)};
    T2DVECF iv;
    ASSERT_TRUE(blockedInterval(T3DPOLY{wrap, 2}, apex, 350, 10, iv));
    EXPECT_NEAR(iv.x, 355, 1e-9);
    EXPECT_NEAR(iv.y, 362, 1e-9);

    // Only segments with both ends in the section count. The one from 5 to 40 is dropped whole
    // rather than cut at 10, so the interval starts at 40.
    T3DVECF partly[3] = {atAngle(5), atAngle(40), atAngle(70)};  // first pair leaves [10, 170]
    ASSERT_TRUE(blockedInterval(T3DPOLY{partly, 3}, apex, 10, 170, iv));
    EXPECT_NEAR(iv.x, 40, 1e-9);
    EXPECT_NEAR(iv.y, 70, 1e-9);

    T3DVECF outside[2] = {atAngle(200), atAngle(300)};
    EXPECT_FALSE(blockedInterval(T3DPOLY{outside, 2}, apex, 10, 170, iv));
    // The point at 5 degrees is inside the section from 350 to 10, but its partner at 20 is not,
    // so no segment remains and false is returned.
    T3DVECF between[2] = {atAngle(20), atAngle(5)};  // 20 lies between 10 and 350
    EXPECT_FALSE(blockedInterval(T3DPOLY{between, 2}, apex, 350, 10, iv));
}

namespace {

// Owns the polylines that chainSegmentGraph fills in and releases them at the end of the scope,
// including when an ASSERT leaves the test early.
struct Chained
{
    T3DPOLYLIST l{};
    ~Chained() { releasePolyList(l); }
    std::vector<std::vector<double>> xs() const
    {
        std::vector<std::vector<double>> out;
        for (uint32_t k = 0; k < l.count; ++k) {
            out.emplace_back();
            for (uint32_t i = 0; i < l.items[k].count; ++i)
                out.back().push_back(l.items[k].points[i].x);
        }
        return out;
    }
};

}  // namespace

TEST(UcChain, Graphs)
{
    // Each point's x equals its index, so the lists returned by xs() read as point indices.
    std::vector<T3DVECF> pts = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}};
    using V = std::vector<std::vector<double>>;
    // The direction of each chain is part of the expectation: the segment 0-1 comes out as 1, 0.
    // The triangle 0-1, 1-2, 2-0 gives four entries because its start is repeated to mark it
    // closed.
    const struct { std::vector<uint32_t> pairs; V expected; } cases[] = {
        {{0, 1}, V{{1, 0}}},  // points without segments are left out
        {{0, 1, 1, 2}, V{{2, 1, 0}}},
        {{0, 1, 1, 2, 2, 0}, V{{1, 2, 0, 1}}},                  // closed: first point again
        {{0, 1, 2, 3}, V{{1, 0}, {3, 2}}},
        {{}, V{{0}, {1}, {2}, {3}}},                              // no segments: single points
    };
    for (const auto& c : cases) {
        std::vector<uint32_t> pairs = c.pairs;
        T3DPSLG g{pts.data(), uint32_t(pts.size()), pairs.empty() ? nullptr : pairs.data(),
                  uint32_t(pairs.size() / 2)};
        Chained out;
        ASSERT_TRUE(chainSegmentGraph(&g, &out.l));
        EXPECT_EQ(out.xs(), c.expected);
    }
    // A graph without points is an error, unlike points without segments, which come out one by
    // one.
    T3DPSLG empty{};
    Chained out;
    EXPECT_FALSE(chainSegmentGraph(&empty, &out.l));
}

TEST(UcPartition, SliceCounts)
{
    // A slice takes the quotient of entries and threads rounded down, and the remainder adds
    // slices. For 11 entries and 4 threads that is 2 per slice: five full slices and one of 1, so
    // 6. For 1000 and 3 it is 333 per slice and one entry left over, so 4. There can thus be more
    // slices than threads asked for.
    EXPECT_EQ(sliceCount(11, 4), 6u);
    EXPECT_EQ(sliceCount(8, 8), 8u);
    EXPECT_EQ(sliceCount(12, 4), 4u);
    EXPECT_EQ(sliceCount(1000, 3), 4u);
}

namespace {

int g_created = 0;
int countingCreate(pthread_t* h, const pthread_attr_t* a, void* (*f)(void*), void* arg)
{
    ++g_created;
    return pthread_create(h, a, f, arg);
}

// The values are assigned by position. Two are checked below: the second, -120, for a worker
// failing on the calling thread, and the last, -113, for one failing on a started thread.
constexpr TThreadCodes kCodes{-119, -120, -121, -122, -123, -124, -125, -113};

}  // namespace

TEST(UcPartition, ThreadsStartedAndWorkerFailures)
{
    // 4 x 4 points make 3 x 3 squares of two triangles, 18 in all, which is just enough for the
    // longest list below.
    gkb::MeshBuf m = gkb::heightField(4, 4, [](double x, double y) { return x * y; });
    C3DTriAABBTree tree;
    ASSERT_TRUE(tree.build(m.view()));
    std::vector<TSECTOR> sections(tree.mesh.triangleCount, TSECTOR{10, 170, {}, {}, {}, 10});
    ucThreadCreate = countingCreate;
    // One thread is started per slice, so 11 entries with 4 threads start 6. With fewer entries
    // than threads, as in 7 and 8, the work is done on the calling thread and none is started.
    const struct { uint32_t n, threads; int started; } cases[] = {{11, 4, 6}, {8, 8, 8}, {7, 8, 0}, {18, 18, 18}};
    for (const auto& c : cases) {
        std::vector<uint32_t> list(c.n);
        for (uint32_t i = 0; i < c.n; ++i)
            list[i] = i;
        g_created = 0;
        runGapThreads(TIDXLIST{list.data(), c.n, c.n}, m.view(), tree, sections.data(), c.threads, kCodes);
        EXPECT_EQ(g_created, c.started) << c.n << "/" << c.threads;
    }
    // A worker that fails (no vertices) fails the stage, inline or threaded.
    std::vector<uint32_t> list = {0, 1, 2, 3, 4, 5, 6, 7};
    T3DMESH broken = m.view();
    broken.vertices = nullptr;
    const TIDXLIST l{list.data(), 8, 8};
    try {
        // 8 entries and 4 threads give slices of 2 on started threads, so the worker's own error
        // is replaced by -113.
        runGapThreads(l, broken, tree, sections.data(), 4, kCodes);
        ADD_FAILURE() << "no code";
    } catch (int code) {
        EXPECT_EQ(code, -113);
    }
    try {
        // With 9 threads for 8 entries the same failure happens on the calling thread and has its
        // own code.
        runGapThreads(l, broken, tree, sections.data(), 9, kCodes);
        ADD_FAILURE() << "no code";
    } catch (int code) {
        EXPECT_EQ(code, -120);
    }
    // The pointer is global, so it is put back for the tests that follow.
    ucThreadCreate = pthread_create;
}

TEST(UcWorker, Codes)
{
    gkb::MeshBuf m = gkb::heightField(3, 3, [](double, double) { return 0.0; });
    C3DTriAABBTree tree;
    ASSERT_TRUE(tree.build(m.view()));
    std::vector<TSECTOR> sections(8);
    std::vector<uint32_t> list = {0};
    // A valid work record for the first of the 8 triangles. Each variant copies it and breaks one
    // field, so just one check can answer.
    TUcWork w{0, 1, TIDXLIST{list.data(), 1, 1}, m.view(), &tree, sections.data(), 0, nullptr, nullptr, nullptr};
    TUcWork noVerts = w;
    noVerts.mesh.vertices = nullptr;
    TUcWork noTris = w;
    noTris.mesh.triangleCount = 0;
    TUcWork noTree = w;
    noTree.tree = nullptr;
    EXPECT_EQ(freeGapWorker(&noVerts, sections.data()), -1);
    EXPECT_EQ(freeGapWorker(&noTris, sections.data()), -1);
    EXPECT_EQ(freeGapWorker(&noTree, sections.data()), -2);
    // The record still holds a valid sections pointer here; it is the second argument that is
    // checked.
    EXPECT_EQ(freeGapWorker(&w, nullptr), -3);
}

// Every thread count narrows every section exactly as one worker over the
// whole list does, however the slices share the list out.
TEST(UcPartition, ThreadedSectionsEqualOneWorkersSections)
{
    gkb::MeshBuf m = gkb::heightField(14, 14, [](double x, double y) { return 2 * std::sin(x) * std::cos(0.7 * y); });
    C3DTriAABBTree tree;
    ASSERT_TRUE(tree.build(m.view()));
    // Set before any worker runs, so that the single worker and all threaded runs query the tree
    // under the same rule.
    tree.setSkipOwn(1);
    const T3DMESH mesh = m.view();
    std::vector<TSECTOR> start(mesh.triangleCount);
    std::vector<uint32_t> list;
    for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
        T3DVECF c{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const T3DVECF& p = mesh.vertices[mesh.triangles[3 * t + k]];
            c = {c.x + p.x / 3, c.y + p.y / 3, c.z + p.z / 3};
        }
        const double rad = std::acos(-1.0) / 180.0;
        start[t] = TSECTOR{10, 170, c, {std::cos(10 * rad), std::sin(10 * rad), 0}, {std::cos(170 * rad), std::sin(170 * rad), 0}, 10};
        // Every third triangle is left out, so a position in the list differs from the triangle
        // number, and a worker confusing the two would be noticed. Of the 338 triangles 225 are
        // listed: 7 threads give slices of 32 and an eighth with the last entry, 50 threads give
        // 57 slices.
        if (t % 3 != 1)
            list.push_back(t);
    }
    const TIDXLIST l{list.data(), uint32_t(list.size()), uint32_t(list.size())};
    std::vector<TSECTOR> want = start;
    TUcWork one{0, l.count, l, mesh, &tree, want.data(), 0, nullptr, nullptr, nullptr};
    ASSERT_EQ(freeGapWorker(&one, want.data()), 0);
    int narrowed = 0;
    for (uint32_t t : list)
        narrowed += want[t].from != 10 || want[t].to != 170;
    // Guards against a comparison of sections that were never narrowed.
    EXPECT_GT(narrowed, 20);
    for (uint32_t threads : {1u, 2u, 3u, 4u, 7u, 50u}) {
        // Narrowing changes a section in place, so each run needs the untouched starting sections.
        std::vector<TSECTOR> got = start;
        runGapThreads(l, mesh, tree, got.data(), threads, kCodes);
        // Runs over all triangles, not just the listed ones: those left out must still have their
        // starting section.
        for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
            ASSERT_EQ(got[t].from, want[t].from) << threads << " threads, triangle " << t;
            ASSERT_EQ(got[t].to, want[t].to) << threads << " threads, triangle " << t;
            ASSERT_EQ(got[t].dirFrom.x, want[t].dirFrom.x);
            ASSERT_EQ(got[t].dirTo.y, want[t].dirTo.y);
        }
    }
}

namespace {

// Every listed triangle narrowed with the height index and with the tree
// alone, for each wedge, own-triangle rule and skip setting: bit-identical.
void expectIndexMatchesTree(const T3DMESH& mesh, uint32_t step, const char* what)
{
    C3DTriAABBTree tree;
    ASSERT_TRUE(tree.build(mesh));
    C3DTriHeightIndex index;
    ASSERT_TRUE(index.build(tree));
    const uint32_t n = mesh.triangleCount;
    TGapScratch plain, fast;
    // Both buffers have room for every triangle of the mesh, the most that one query can yield.
    // They differ only in heights, set below for one of them; the other searches the tree alone.
    for (TGapScratch* g : {&plain, &fast}) {
        ASSERT_TRUE(allocIdxList(g->candidates, n));
        g->segments = static_cast<T3DSGM*>(std::malloc(sizeof(T3DSGM) * n));
        g->intervals = static_cast<T2DVECF*>(std::malloc(sizeof(T2DVECF) * n));
    }
    fast.heights = &index;
    // A plain wedge, one of 20 degrees across zero, and one from 200 round to 100, which spans 260
    // degrees and so more than a half turn.
    const double wedges[][2] = {{45, 135}, {350, 10}, {200, 100}};
    const struct { uint8_t skipOwn; bool withOwn; } rules[] = {{1, false}, {1, true}, {0, false}};
    int narrowed = 0;
    for (const auto& w : wedges)
        for (const auto& r : rules) {
            tree.setSkipOwn(r.skipOwn);
            std::vector<TSECTOR> want(n), got(n);
            // Both start from the same section, so a difference can only come from the search.
            for (uint32_t t = 0; t < n; ++t)
                want[t] = got[t] = initialSection(mesh, t, w[0], w[1], 10.0);
            // The step samples the mesh to limit the run time.
            for (uint32_t t = 0; t < n; t += step) {
                ASSERT_EQ(narrowSection(tree, want.data(), t, r.withOwn, plain), EGapStep::ok);
                ASSERT_EQ(narrowSection(tree, got.data(), t, r.withOwn, fast), EGapStep::ok);
                ASSERT_EQ(got[t].from, want[t].from) << what << " triangle " << t << " wedge " << w[0];
                ASSERT_EQ(got[t].to, want[t].to) << what << " triangle " << t << " wedge " << w[0];
                ASSERT_EQ(got[t].dirFrom.y, want[t].dirFrom.y);
                narrowed += want[t].from != w[0] || want[t].to != w[1];
            }
        }
    EXPECT_GT(narrowed, 10) << what;
}

}  // namespace

TEST(UcGap, HeightIndexNarrowsAsTheTree)
{
    // A failed ASSERT in the helper leaves only the helper, so the remaining meshes are still
    // compared.
    gkb::MeshBuf bumps = gkb::heightField(12, 10, [](double x, double y) { return 2 * std::sin(x) * std::cos(0.7 * y); });
    expectIndexMatchesTree(bumps.view(), 3, "bumps");
    // Whole-number heights: corners on the cutting planes of their neighbours.
    gkb::MeshBuf steps = gkb::heightField(6, 6, [](double x, double y) { return std::floor(x / 3) + std::fmod(y, 2); });
    expectIndexMatchesTree(steps.view(), 2, "steps");
    gkb::MeshBuf sphere = gkb::uvSphere(16, 10, 4.0);
    expectIndexMatchesTree(sphere.view(), 5, "sphere");
}

TEST(UcGap, HeightIndexNarrowsAsTheTreeOnACrown)
{
    REALDATA_OR_SKIP("stl");
    const std::string path = realdata::dir("stl") + "/2134356crown.stl";
    ucs::Scene s;
    // A crown that cannot be read skips the test instead of failing it.
    if (!ucs::loadReal(path, s))
        GTEST_SKIP() << path << " not available";
    expectIndexMatchesTree(s.mesh.view(), 211, "crown");
}
