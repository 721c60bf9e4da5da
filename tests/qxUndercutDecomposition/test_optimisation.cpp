// The direction optimisation: codes, the later stages on hand-made free
// gaps, and the result block.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "geokernel/gkIncidence.h"
#include "qxUndercutDecomposition/ucApi.h"
#include "ucGap.h"
#include "ucOptimisation.h"
#include "ucParams.h"
#include "ucScene.h"

namespace {

// The optimisation parameters are process-wide, so each test starts from the defaults and puts
// back what it found. Without this, a method or thread count set by one test would leak into the
// next.
class UcOptimisation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        saved_ = optParams();
        initOptParams(optParams());
        // The stage report is switched off after the reset, because initOptParams would overwrite
        // the switch. StageLabels turns it on again for itself.
        const uint8_t off = 0;
        opt_b_rti(&off);
    }
    void TearDown() override { copyOptParams(optParams(), saved_); }

private:
    TUcOptPrm saved_;
};

// Runs the whole public call on a scene. The codes the tests compare are the return values of
// get_opt, not exceptions.
int optimise(ucs::Scene& s, ucs::Result& r) { return get_opt(&s.request(), &r.r); }

// A flat strip of squares along x (row 0) or a grid, with free gaps set by
// hand and the later stages run directly.
struct Hand
{
    gkb::MeshBuf mesh;
    std::vector<uint32_t> roi;
    COptimisation o;
    CStageReport quiet{false};

    // An nx by ny grid gives 2 * nx * ny triangles, the lower right half of a square having the
    // even index and the upper left the odd one. The angles a and b are the initial range in
    // degrees; a greater than b means a range across 360.
    Hand(uint32_t nx, uint32_t ny, std::vector<uint32_t> roiList, double a = 10, double b = 170,
         const std::function<void(gkb::MeshBuf&)>& extra = {})
        : roi(std::move(roiList))
    {
        mesh = gkb::heightField(nx + 1, ny + 1, [](double, double) { return 0.0; });
        // The extra geometry goes in before the view is taken, so added triangles are part of the
        // tree, the adjacency and the sections too, and no view is left pointing at moved
        // vertices.
        if (extra)
            extra(mesh);
        initOptParams(o.prm);
        o.mesh = mesh.view();
        // The list borrows the storage of the member roi, so it stays valid only as long as this
        // object lives and roi is not resized.
        o.roi = TIDXLIST{roi.data(), uint32_t(roi.size()), uint32_t(roi.size())};
        o.roiBits.resize(o.mesh.triangleCount);
        o.roiBits.resetAll();
        for (uint32_t t : roi)
            o.roiBits.set(t);
        EXPECT_TRUE(o.tree.build(o.mesh));
        EXPECT_EQ(triangleAdjacency(o.mesh, o.adj.inc), 0);
        o.sections.alloc(o.mesh.triangleCount);
        // Each triangle gets the full initial range, inside the roi or not. A test then overrides
        // with gap() just the triangles that should differ.
        for (uint32_t t = 0; t < o.mesh.triangleCount; ++t)
            o.sections[t] = initialSection(o.mesh, t, a, b, 15.0);
        o.initial[0] = a;
        // Keeps the upper end at or above the lower one: 350 and 10 become 350 and 370, while
        // equal ends such as 90 and 90 stay a range of width 0.
        o.initial[1] = a > b ? b + 360 : b;
    }
    void gap(uint32_t t, double from, double to)
    {
        o.sections[t].from = from;
        o.sections[t].to = to;
    }
    void run(TUcRes& res) { runLaterStages(o, res, quiet); }
    // Goes straight to region growing and skips the common range, which could otherwise succeed
    // and leave nothing to grow. The two bit sets are sized and cleared here because this path
    // bypasses run().
    void grow(uint32_t seed)
    {
        o.visitedBits.resize(o.mesh.triangleCount);
        o.acceptedBits.resize(o.mesh.triangleCount);
        o.visitedBits.resetAll();
        o.acceptedBits.resetAll();
        growRegion(o, seed, quiet);
    }
    std::vector<uint32_t> accepted() const
    {
        std::vector<uint32_t> out;
        // Walking the indices upwards gives a sorted list, so tests can compare it with a literal
        // whatever order the triangles were accepted in.
        for (uint32_t t = 0; t < o.acceptedBits.size(); ++t)
            if (o.acceptedBits.test(t))
                out.push_back(t);
        return out;
    }
};

using Ids = std::vector<uint32_t>;

// Copies the list in its stored order, so comparisons with a literal also require ascending
// indices.
Ids covered(const TUcRes& r) { return Ids(r.covered.items, r.covered.items + r.covered.count); }

}  // namespace

TEST_F(UcOptimisation, IniReqAloneFailsWithNoVertices)
{
    // ini_Req leaves the vertex pointer null, and that is the first thing reported.
    TUcReq req;
    ini_Req(&req);
    ucs::Result r;
    EXPECT_EQ(get_opt(&req, &r.r), -9);
}

TEST_F(UcOptimisation, RequestChecksInOrder)
{
    using Edit = std::function<void(ucs::Scene&, TUcReq&)>;
    // Each row breaks one thing in an otherwise valid request. The angle limits have no tolerance:
    // -1e-9 and 360.0001 are refused, 0 and 360 pass. A NaN angle gets the code of an angle below
    // 0. In the last row both corners are finite, but 1e308 + 1e308 exceeds the largest double,
    // about 1.8e308.
    const struct { const char* what; Edit edit; int code; } cases[] = {
        {"no triangles", [](ucs::Scene&, TUcReq& q) { q.mesh.triangles = nullptr; }, -10},
        {"vertex count 0", [](ucs::Scene&, TUcReq& q) { q.mesh.vertexCount = 0; }, -11},
        {"triangle count 0", [](ucs::Scene&, TUcReq& q) { q.mesh.triangleCount = 0; }, -12},
        {"no roi", [](ucs::Scene&, TUcReq& q) { q.roi.items = nullptr; }, -13},
        {"capacity 0 with a count", [](ucs::Scene&, TUcReq& q) { q.roi.capacity = 0; }, -14},
        {"count 0", [](ucs::Scene&, TUcReq& q) { q.roi.count = 0; }, -15},
        {"index = triangle count", [](ucs::Scene& s, TUcReq& q) { s.roi[3] = q.mesh.triangleCount; }, -22},
        {"a_ph2 below 0", [](ucs::Scene&, TUcReq& q) { q.a_ph2 = -1; }, -25},
        {"b_ph2 below 0", [](ucs::Scene&, TUcReq& q) { q.b_ph2 = -1e-9; }, -26},
        {"a_ph2 360.0001", [](ucs::Scene&, TUcReq& q) { q.a_ph2 = 360.0001; }, -29},
        {"b_ph2 above 360", [](ucs::Scene&, TUcReq& q) { q.b_ph2 = 400; }, -30},
        {"0 and 360 pass", [](ucs::Scene&, TUcReq& q) { q.a_ph2 = 0; q.b_ph2 = 360; }, 0},
        // 360 and 0 pass the checks; the range of width 0 then leaves no seed.
        {"360 and 0 pass the checks", [](ucs::Scene&, TUcReq& q) { q.a_ph2 = 360; q.b_ph2 = 0; }, -68},
        {"vertex index beyond the vertices", [](ucs::Scene& s, TUcReq&) { s.mesh.t[7] = 5000; }, -32},
        {"a_ph2 NaN", [](ucs::Scene&, TUcReq& q) { q.a_ph2 = std::nan(""); }, -25},
        {"b_ph2 NaN", [](ucs::Scene&, TUcReq& q) { q.b_ph2 = std::nan(""); }, -26},
        {"corner NaN", [](ucs::Scene& s, TUcReq&) { s.mesh.v[3].x = std::nan(""); }, -32},
        {"corner infinite", [](ucs::Scene& s, TUcReq&) { s.mesh.v[3].z = INFINITY; }, -32},
        {"centroid beyond the doubles", [](ucs::Scene& s, TUcReq&) { s.mesh.v[3].x = s.mesh.v[4].x = 1e308; }, -32},
    };
    for (const auto& c : cases) {
        // A fresh scene for each row keeps one edit from reaching the next.
        ucs::Scene s = ucs::rampWithWall();
        // The request is taken before the edit, so the edits to the mesh and roi change elements
        // in place and do not resize the arrays.
        TUcReq& q = s.request();
        c.edit(s, q);
        ucs::Result r;
        EXPECT_EQ(get_opt(&q, &r.r), c.code) << c.what;
    }
}

TEST_F(UcOptimisation, ParameterChecks)
{
    // The setters store whatever they are given, and the code appears when get_opt runs. The upper
    // limit of 180 is inclusive, and NaN shares the code of a negative value.
    const struct { int (*set)(const double*); double v; int code; } cases[] = {
        {opt_a_th2, -1, -23}, {opt_b_th2, -1, -24}, {opt_a_th2, 180.5, -27}, {opt_b_th2, 181, -28},
        {opt_a_th2, 180, 0},  {opt_a_th2, std::nan(""), -23}, {opt_b_th2, std::nan(""), -24},
    };
    for (const auto& c : cases) {
        // Back to the defaults in each round; otherwise the bad value of the previous row would
        // still be there and could be reported first.
        initOptParams(optParams());
        const uint8_t off = 0;
        opt_b_rti(&off);
        c.set(&c.v);
        ucs::Scene s = ucs::rampWithWall();
        ucs::Result r;
        EXPECT_EQ(optimise(s, r), c.code) << c.v;
    }
    initOptParams(optParams());
    const uint8_t off = 0;
    opt_b_rti(&off);
    // A thread count of 0 is also stored by its setter and refused by the run.
    const uint32_t none = 0;
    opt_n_thr(&none);
    ucs::Scene s = ucs::rampWithWall();
    ucs::Result r;
    EXPECT_EQ(optimise(s, r), -46);
}

TEST_F(UcOptimisation, NoNarrowingCoversEverything)
{
    // No gap method has this name, so the free gaps keep the initial range of 10 to 170. The
    // common range is then the whole range: 160 of 160 degrees, or 100 percent, and all 32 roi
    // triangles are covered.
    opt_M_gap("abc");
    ucs::Scene s = ucs::rampWithWall();
    ucs::Result r;
    ASSERT_EQ(optimise(s, r), 0);
    EXPECT_EQ(r.r.coverRatio, 1.0);
    EXPECT_EQ(r.r.coverOk, 1);
    EXPECT_EQ(r.r.rangeFrom, 10.0);
    EXPECT_EQ(r.r.rangeTo, 170.0);
    EXPECT_EQ(r.r.rangePercent, 100.0);
    EXPECT_EQ(r.r.covered.count, 32u);
    EXPECT_EQ(r.r.covered.capacity, 32u);
}

TEST_F(UcOptimisation, WrappingInitialRange)
{
    opt_M_gap("abc");
    ucs::Scene s = ucs::ramp();
    TUcReq& q = s.request();
    // From 300 to 60 runs across 360, so the end is reported as 60 + 360 = 420. The middle is (300
    // + 420) / 2 = 360, whose cosine is 1, and the inward direction is its negative.
    q.a_ph2 = 300;
    q.b_ph2 = 60;
    ucs::Result r;
    ASSERT_EQ(get_opt(&q, &r.r), 0);
    EXPECT_EQ(r.r.rangeFrom, 300.0);
    EXPECT_EQ(r.r.rangeTo, 420.0);
    EXPECT_NEAR(r.r.inwardDir.x, -1.0, 1e-12);  // middle 360
}

TEST_F(UcOptimisation, EveryMethodAndThreadCountAgrees)
{
    ucs::Result reference;
    opt_M_gap("adt");
    ucs::Scene s = ucs::rampWithWall();
    ASSERT_EQ(optimise(s, reference), 0);
    opt_M_gap("thr");
    // The counts include a single worker, one that does not divide the 32 roi triangles evenly,
    // and one larger than their number, where some workers have no triangle of their own. Results
    // must match the inline run exactly, without a tolerance.
    for (uint32_t threads : {1u, 3u, 8u, 40u}) {
        opt_n_thr(&threads);
        ucs::Result r;
        ASSERT_EQ(optimise(s, r), 0);
        EXPECT_EQ(covered(r.r), covered(reference.r)) << threads;
        EXPECT_EQ(r.r.rangeFrom, reference.r.rangeFrom);
        EXPECT_EQ(r.r.rangeTo, reference.r.rangeTo);
    }
}

TEST_F(UcOptimisation, FailingCallLeavesTheResult)
{
    ucs::Scene s = ucs::rampWithWall();
    ucs::Result r;
    ASSERT_EQ(optimise(s, r), 0);
    // A plain copy of the block, pointers included. The byte comparison below therefore also
    // notices a replaced list or a changed count, not just changed numbers.
    const TUcRes before = r.r;
    // An index beyond the mesh makes the second call fail after the block already holds a good
    // result.
    s.roi[0] = 99999;
    EXPECT_EQ(optimise(s, r), -22);
    EXPECT_EQ(std::memcmp(&before, &r.r, sizeof before), 0);
}

namespace {

int g_calls = 0, g_failAt = 0, g_joins = 0;
int failingCreate(pthread_t* h, const pthread_attr_t* a, void* (*f)(void*), void* arg)
{
    // Counts calls from 1, so g_failAt = 3 lets two threads start and fails the third without
    // creating it. With g_failAt = 0 no call fails.
    return ++g_calls == g_failAt ? 11 : pthread_create(h, a, f, arg);
}
int countingJoin(pthread_t h, void** r)
{
    // Counts before forwarding, so the test can compare the number of joins with the number of
    // threads that started.
    ++g_joins;
    return pthread_join(h, r);
}
// Reports an error without calling pthread_join, which brings the caller onto its failed-join
// path.
int refusingJoin(pthread_t, void**) { return 3; }

}  // namespace

TEST_F(UcOptimisation, ThreadFailuresJoinEveryStartedWorker)
{
    const uint32_t threads = 4;
    opt_n_thr(&threads);
    // The counters are globals and have to be cleared here, or a repeated run in the same process
    // would fail at a different call.
    g_calls = g_joins = 0;
    g_failAt = 3;
    ucThreadCreate = failingCreate;
    ucThreadJoin = countingJoin;
    ucs::Scene s = ucs::rampWithWall();
    ucs::Result r;
    EXPECT_EQ(optimise(s, r), -51);
    // Creation fails at the third of four workers, so two are running. Both must be joined before
    // get_opt returns, since they work on data of that call.
    EXPECT_EQ(g_joins, 2);
    ucThreadCreate = pthread_create;
    ucThreadJoin = refusingJoin;
    EXPECT_EQ(optimise(s, r), -52);
    // The thread hooks are not part of the saved parameters, so TearDown does not restore them and
    // the test must do it.
    ucThreadJoin = pthread_join;
}

TEST_F(UcOptimisation, StageLabels)
{
    const uint8_t on = 1;
    opt_b_rti(&on);
    ucs::Scene s = ucs::rampWithWall();
    ucs::Result r;
    // Capture starts before the call because the labels are written to standard output while the
    // stages run.
    testing::internal::CaptureStdout();
    ASSERT_EQ(optimise(s, r), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    for (const char* label : {"load(msh) :: ", "load(roi) :: ", "calc(adt) :: ", "calc(t2t) :: ",
                              "calc(gap) :: maximal free of eigencollision milling section gap per uc triangle..",
                              "calc(cut) :: ", "save(out) :: result files...."})
        EXPECT_NE(out.find(label), std::string::npos) << label;
}

// Common range and seeds.

TEST_F(UcOptimisation, TouchingGapsMeetInOneAngle)
{
    // The intersection of 10 to 60 and 60 to 170 is the single angle 60. Its width of 0 meets a
    // required width of 0, so the range counts as found.
    Hand h(2, 1, {0, 1});
    h.gap(0, 10, 60);
    h.gap(1, 60, 170);
    h.o.prm.f_wid = 0;
    EXPECT_TRUE(commonRange(h.o));
    EXPECT_EQ(h.o.common[0], 60.0);
    EXPECT_EQ(h.o.common[1], 60.0);
}

TEST_F(UcOptimisation, DisjointGapsKeepTheLastIntersection)
{
    // However small the width asked for, disjoint gaps share no direction.
    for (const double wid : {35.0, 0.0, -1.0}) {
        Hand h(2, 1, {0, 1});
        // The second gap starts at 100, after the first ends at 50, so the common range stays at
        // 10 to 50. Growing then starts from triangle 1, whose gap of 70 degrees is wider than the
        // 40 of triangle 0, and covers one triangle of two.
        h.gap(0, 10, 50);
        h.gap(1, 100, 170);
        h.o.prm.f_wid = wid;
        EXPECT_FALSE(commonRange(h.o)) << wid;
        EXPECT_EQ(h.o.common[0], 10.0);
        EXPECT_EQ(h.o.common[1], 50.0);
        ucs::Result r;
        h.run(r.r);
        EXPECT_FALSE(h.o.cutOk) << wid;
        EXPECT_EQ(r.r.coverRatio, 0.5) << wid;
        EXPECT_EQ(covered(r.r), (Ids{1})) << wid;
    }
}

TEST_F(UcOptimisation, CommonRangeCoversAllWithoutGrowing)
{
    // The intersection is 30 to 70. Its 40 degrees exceed the default width of 35, so both
    // triangles are covered without region growing.
    Hand h(2, 1, {0, 1});
    h.gap(0, 20, 80);
    h.gap(1, 30, 70);
    ucs::Result r;
    h.run(r.r);
    EXPECT_TRUE(h.o.cutOk);
    EXPECT_EQ(r.r.rangeFrom, 30.0);
    EXPECT_EQ(r.r.rangeTo, 70.0);
    EXPECT_EQ(covered(r.r), (Ids{0, 1}));
    EXPECT_EQ(h.o.acceptedBits.size(), 0u);  // growing never ran
    // From 10 to 45 is exactly the default 35, which shows that the width comparison includes
    // equality.
    Hand exact(1, 1, {0}, 10, 45);
    EXPECT_TRUE(commonRange(exact.o));  // width exactly f_wid
}

TEST_F(UcOptimisation, SeedsWidestFirstAndNoneWithoutWidth)
{
    // The widths are 40, 90 and 60, so triangle 1 is the seed although it is neither first nor
    // last in the roi.
    Hand h(2, 1, {0, 1, 2});
    h.gap(0, 10, 50);
    h.gap(1, 10, 100);
    h.gap(2, 10, 70);
    EXPECT_EQ(bestSeed(h.o), 1u);
    // Both gaps are single angles and lie apart. The common range fails, no gap has a width to
    // start from, and the later stages report this by throwing an int.
    Hand flat(2, 1, {0, 1});
    flat.gap(0, 30, 30);
    flat.gap(1, 80, 80);
    EXPECT_FALSE(commonRange(flat.o));
    ucs::Result r;
    try {
        flat.run(r.r);
        ADD_FAILURE() << "no code";
    } catch (int code) {
        EXPECT_EQ(code, -68);
    }
}

// Region growing on a strip: 1 - 0 - 3 - 2 - 5 - 4 ... across shared edges.

TEST_F(UcOptimisation, GrowingStaysOnSharedEdges)
{
    // Square (0,0) upper left (1) and square (1,1) lower right (6) share a vertex only.
    for (int mode = 0; mode <= 3; ++mode) {
        Hand h(2, 2, {1, 6});
        h.o.prm.T_bfs = mode;
        // The gaps are disjoint so that the common range fails and growing is reached. Triangle 1
        // is the seed, with 90 degrees against 50.
        h.gap(1, 10, 100);
        h.gap(6, 120, 170);
        ucs::Result r;
        h.run(r.r);
        EXPECT_EQ(covered(r.r), (Ids{1})) << mode;
    }
}

TEST_F(UcOptimisation, EqualWidthsTakeTheLargerIndexFirst)
{
    // Seed 0 between 1 and 3; both fit with equal width but not together.
    Hand h(2, 1, {1, 0, 3});
    h.o.prm.T_bfs = 1;
    // The neighbours 1 and 3 both overlap the seed by 50 degrees. Taking 3 first narrows the range
    // to 100 to 150, and 1, which ends at 60, is then out. The roi lists 1 first, so its order
    // does not decide the tie.
    h.gap(0, 10, 170);
    h.gap(1, 10, 60);
    h.gap(3, 100, 150);
    ucs::Result r;
    h.run(r.r);
    EXPECT_EQ(covered(r.r), (Ids{0, 3}));
    EXPECT_EQ(r.r.rangeFrom, 100.0);
    EXPECT_EQ(r.r.rangeTo, 150.0);
}

TEST_F(UcOptimisation, ModesPartWays)
{
    // Strip 1 - 0 - 3 - 2, seed 3 [10, 170]. Accepting 0 [10, 100] leaves the
    // stored best candidate 2 without overlap; 1 [30, 90] still fits.
    const struct { int mode, rfr; double twoFrom; Ids covered; } cases[] = {
        {1, 2, 101, {0, 1, 3}},  // refreshed at once: 2 dropped, 1 taken
        {3, 2, 101, {0, 3}},     // best no longer overlaps: stop
        {2, 2, 101, {0, 3}},     // stale width, no refresh yet: stop
        {2, 1, 101, {0, 1, 3}},  // n_rfr 1 is mode 1
        {2, 0, 101, {0, 1, 3}},  // n_rfr 0 taken as 1
        {3, 2, 95, {0, 1, 3}},   // still overlaps but too narrow: refresh, go on
    };
    for (const auto& c : cases) {
        Hand h(2, 1, {0, 1, 2, 3});
        h.o.prm.T_bfs = c.mode;
        h.o.prm.n_rfr = c.rfr;
        // From seed 3 the overlaps are 90 degrees for 0 and 69 for 2 when it starts at 101. After
        // 0 is taken, 2 still carries its stored 69 and ranks above the true 60 of triangle 1, so
        // the outcome depends on when stored widths are refreshed. Starting at 95 instead, 2 keeps
        // an overlap of 95 to 100, 5 degrees against the required 35.
        h.gap(3, 10, 170);
        h.gap(0, 10, 100);
        h.gap(2, c.twoFrom, 170);
        h.gap(1, 30, 90);
        ucs::Result r;
        h.run(r.r);
        EXPECT_EQ(covered(r.r), c.covered) << "mode " << c.mode << " n_rfr " << c.rfr << " " << c.twoFrom;
    }
}

TEST_F(UcOptimisation, SingleAngleGapNeverACandidate)
{
    for (int mode = 1; mode <= 3; ++mode) {
        Hand h(2, 1, {0, 1});
        h.o.prm.T_bfs = mode;
        h.o.prm.f_wid = 0;
        h.gap(0, 10, 170);
        h.gap(1, 90, 90);
        // Growing is called directly. With a required width of 0 the common range would accept the
        // single angle 90 and growing would not run. Even at that width, an overlap of no extent
        // is not accepted.
        h.grow(0);
        EXPECT_EQ(h.accepted(), (Ids{0})) << mode;
    }
}

TEST_F(UcOptimisation, NarrowSeedCodesAndModeZero)
{
    // Indexed by mode. The entry for mode 0 is not read, because that mode returns normally
    // instead of throwing.
    const int codes[4] = {0, -78, -84, -90};
    for (int mode = 0; mode <= 3; ++mode) {
        Hand h(2, 1, {0, 1});
        h.o.prm.T_bfs = mode;
        // Both gaps, 30 and 20 degrees, are narrower than the required 35, so even the widest seed
        // fails.
        h.gap(0, 10, 40);
        h.gap(1, 100, 120);
        ucs::Result r;
        if (mode == 0) {
            h.run(r.r);  // seed popped and dropped: nothing covered
            EXPECT_EQ(r.r.covered.count, 0u);
            EXPECT_EQ(r.r.coverRatio, 0.0);
            // With nothing covered there must still be a usable axis: the outer point may not come
            // from a division by a count of 0.
            EXPECT_TRUE(std::isfinite(r.r.outerPoint.x));
            continue;
        }
        try {
            h.run(r.r);
            ADD_FAILURE() << mode;
        } catch (int code) {
            EXPECT_EQ(code, codes[mode]);
        }
    }
}

TEST_F(UcOptimisation, ModeOutsideTheRangeGrowsNothing)
{
    // One value on each side of the valid modes 0 to 3. Neither is refused: no triangle is
    // covered, and the range stays where the common range left it.
    for (int mode : {-1, 4}) {
        Hand h(2, 1, {0, 1});
        h.o.prm.T_bfs = mode;
        h.gap(0, 10, 50);
        h.gap(1, 100, 170);
        ucs::Result r;
        h.run(r.r);
        EXPECT_EQ(r.r.covered.count, 0u);
        EXPECT_EQ(r.r.rangeFrom, 10.0);  // the last intersection
        EXPECT_EQ(r.r.rangeTo, 50.0);
        EXPECT_TRUE(std::isfinite(r.r.axisFrame[0]));
        EXPECT_TRUE(std::isfinite(r.r.commonSection.apex.y));
    }
}

// The result block.

// Each centroid is finite, but their sum is not: the centre is still their mean.
TEST_F(UcOptimisation, CentreOfFarOffTrianglesStaysFinite)
{
    Hand h(4, 1, {0, 1, 2, 3, 4, 5, 6, 7}, 10, 170, [](gkb::MeshBuf& m) {
        // The x values run from 5e307 to 5.4e307. Three corners still sum below the double limit
        // of about 1.8e308, but eight centroids add up to about 4.2e308, so a plain sum before
        // dividing would be infinite.
        for (T3DVECF& p : m.v)
            p.x = p.x * 1e306 + 5e307;
    });
    ucs::Result r;
    h.run(r.r);
    EXPECT_TRUE(h.o.cutOk);
    const T3DVECF& c = r.r.axisEnd;  // no wall ahead: the centre itself
    // The strip is centred on x = 2 before scaling, hence 2e306. The tolerance is about one step
    // between neighbouring doubles at this size.
    EXPECT_NEAR(c.x, 5e307 + 2e306, 1e292);
    EXPECT_NEAR(c.y, 0.5, 1e-12);
    for (double v : {r.r.outerPoint.x, r.r.outerPoint.y, r.r.axisFrame[9], r.r.commonSection.apex.x})
        EXPECT_TRUE(std::isfinite(v));
}

TEST_F(UcOptimisation, RangeShareAndMiddleDirection)
{
    Hand h(1, 1, {0});
    // The gap is 40 of the initial 160 degrees, or 25 percent, and its middle is 80 degrees. The
    // inward direction is the negated unit vector of that angle.
    h.gap(0, 60, 100);
    ucs::Result r;
    h.run(r.r);
    EXPECT_DOUBLE_EQ(r.r.rangePercent, 25.0);
    EXPECT_NEAR(r.r.inwardDir.x, -std::cos(80 * M_PI / 180), 1e-15);
    EXPECT_NEAR(r.r.inwardDir.y, -std::sin(80 * M_PI / 180), 1e-15);
    EXPECT_EQ(r.r.commonSection.length, 15.0);
    EXPECT_EQ(r.r.commonSection.from, 60.0);
    // Matrix rows hold the frame's axes as columns.
    EXPECT_EQ(r.r.axisMatrix[2], r.r.axisFrame[6]);
    // The fourth entry of a row holds the translation, so the matrix places the frame at the outer
    // point.
    EXPECT_EQ(r.r.axisMatrix[3], r.r.outerPoint.x);
    EXPECT_EQ(r.r.axisMatrix[15], 1.0);
    // The third axis of the frame points outwards, opposite to the inward direction.
    EXPECT_NEAR(r.r.axisFrame[6], std::cos(80 * M_PI / 180), 1e-15);

    // An initial range of width 0 must give a share of 0, not the NaN of 0 / 0.
    Hand zero(1, 1, {0}, 90, 90);
    zero.o.prm.f_wid = 0;
    ucs::Result z;
    zero.run(z.r);
    EXPECT_EQ(z.r.rangePercent, 0.0);
}

TEST_F(UcOptimisation, FarWallOfTwoAndNoHit)
{
    // The roi triangle at the origin; walls at x = 5 and x = 9 across the ray.
    Hand h(1, 1, {0}, 350, 10);
    // The range from 350 to 370 is 20 degrees wide, less than the default 35, so the required
    // width is lowered to let the common range succeed.
    h.o.prm.f_wid = 0;
    h.gap(0, 350, 370);
    const T3DVECF c = centroidOf(h.o.mesh, 0);
    ucs::Result none;
    h.run(none.r);
    // Without a wall the axis ends at the centre itself, and the outer point lies 10 further along
    // the ray, here in the direction of x.
    EXPECT_NEAR(none.r.axisEnd.x, c.x, 1e-12);
    EXPECT_NEAR(none.r.outerPoint.x, c.x + 10, 1e-12);
    EXPECT_NEAR(none.r.inwardDir.x, -1.0, 1e-15);
    EXPECT_EQ(none.r.rangeTo, 370.0);

    Hand w(1, 1, {0}, 350, 10, [](gkb::MeshBuf& m) {
        // The farther wall is added first, so neither taking the nearest hit nor taking the last
        // triangle would give the expected 9. The outer point follows at 9 + 10 = 19.
        for (double x : {9.0, 5.0}) {
            const uint32_t b = uint32_t(m.v.size());
            m.v.push_back({x, -5, -5});
            m.v.push_back({x, 5, -5});
            m.v.push_back({x, 0, 5});
            m.tri(b, b + 1, b + 2);
        }
    });
    w.o.prm.f_wid = 0;
    w.gap(0, 350, 370);
    ucs::Result walls;
    w.run(walls.r);
    EXPECT_NEAR(walls.r.axisEnd.x, 9.0, 1e-12);
    EXPECT_NEAR(walls.r.outerPoint.x, 19.0, 1e-12);
    EXPECT_NEAR(walls.r.axisEnd.y, c.y, 1e-12);
}

TEST_F(UcOptimisation, CoverageAgainstTheVisibilityShare)
{
    // 20 roi triangles on a strip ending ... 16 - 19 - 18; a gap outside
    // every other stops the walk before the end.
    for (uint32_t left : {1u, 2u}) {
        Ids roi;
        for (uint32_t t = 0; t < 20; ++t)
            roi.push_back(t);
        Hand h(10, 1, roi);
        h.o.prm.T_bfs = 0;
        // The other gaps end at 170, so one starting at 171 shares no angle with them. The common
        // range fails and growing has to leave this triangle out.
        h.gap(18, 171, 172);
        if (left == 2)
            h.gap(19, 172, 173);
        ucs::Result r;
        h.run(r.r);
        EXPECT_EQ(r.r.covered.count, 20u - left);
        // One triangle left out gives 19 of 20, or 95 percent, which is enough; two give 90
        // percent, which is not.
        EXPECT_EQ(r.r.coverOk, left == 1 ? 1 : 0);
        EXPECT_DOUBLE_EQ(r.r.coverPercent, 100.0 * (20 - left) / 20);
    }
}

TEST_F(UcOptimisation, RepeatedRoiCountsOnceInCoverage)
{
    // Triangle 1 is listed twice. The covered share must still be exactly 1 and the covered list
    // must hold it once.
    Hand h(2, 1, {0, 1, 1});
    h.gap(0, 10, 170);
    h.gap(1, 10, 170);
    ucs::Result r;
    h.run(r.r);
    EXPECT_EQ(r.r.coverRatio, 1.0);
    EXPECT_EQ(covered(r.r), (Ids{0, 1}));
    // The centre counts triangle 1 twice.
    const T3DVECF c0 = centroidOf(h.o.mesh, 0), c1 = centroidOf(h.o.mesh, 1);
    // With centroids at y = 1/3 and 2/3 the weighted centre is (1/3 + 4/3) / 3 = 5/9, where
    // counting each triangle once would give 1/2. No wall lies ahead, so the axis end shows the
    // centre directly.
    const double cy = (c0.y + 2 * c1.y) / 3;
    EXPECT_NEAR(r.r.axisEnd.y, cy, 1e-12);
}
