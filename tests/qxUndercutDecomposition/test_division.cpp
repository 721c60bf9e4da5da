// The division pipeline: its codes, the mends, and small scenes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "qxUndercutDecomposition/ucApi.h"
#include "divisionProbe.h"
#include "ucDivision.h"
#include "ucGap.h"
#include "ucParams.h"
#include "ucScene.h"

namespace {

// Parameters of each test start from the defaults, without the report.
class UcDivision : public ::testing::Test
{
protected:
    // The setters write to one record reached through divParams(), shared by all tests in the
    // process. It is copied first and reset second; in the other order TearDown would put back the
    // defaults instead of what was there before. The report is switched off last, because
    // initDivParams would overwrite an earlier setting.
    void SetUp() override
    {
        saved_ = divParams();
        initDivParams(divParams());
        const uint8_t off = 0;
        div_b_rti(&off);
    }
    // The test framework also calls this after a failed ASSERT, so values set by a test that stops
    // halfway don't reach the next one.
    void TearDown() override { copyDivParams(divParams(), saved_); }

    static void setText(int (*setter)(const char*), const char* v) { setter(v); }

private:
    TUcDivPrm saved_;
};

// request() is called for each division, so edits to the scene's vectors since the last call are
// picked up. Tests that change the request record itself call get_div directly instead.
int divide(ucs::Scene& s, ucs::Result& r) { return get_div(&s.request(), &r.r); }

}  // namespace

TEST_F(UcDivision, IniReqAloneFailsWithNoMesh)
{
    TUcReq req;
    // A freshly initialised request has no vertex array, and that check comes first, so -14 is
    // returned although the roi, blank and fixture have not been set either.
    ini_Req(&req);
    ucs::Result r;
    EXPECT_EQ(get_div(&req, &r.r), -14);
}

TEST_F(UcDivision, RequestChecksInOrder)
{
    using Edit = std::function<void(ucs::Scene&, TUcReq&)>;
    // The rows also fix precedence: with roi capacity and count both 0 the answer is -19, not -20.
    // NaN angles take the below-0 codes, since a NaN compares false with both limits and must be
    // caught on purpose. In the centroid row each corner is finite, but 1e308 + 1e308 exceeds the
    // largest double (about 1.8e308), so the sum is infinite and -50 is expected.
    const struct { const char* what; Edit edit; int code; } cases[] = {
        {"no vertices", [](ucs::Scene&, TUcReq& q) { q.mesh.vertices = nullptr; }, -14},
        {"no triangles", [](ucs::Scene&, TUcReq& q) { q.mesh.triangles = nullptr; }, -15},
        {"vertex count 0", [](ucs::Scene&, TUcReq& q) { q.mesh.vertexCount = 0; }, -16},
        {"triangle count 0", [](ucs::Scene&, TUcReq& q) { q.mesh.triangleCount = 0; }, -17},
        {"no roi", [](ucs::Scene&, TUcReq& q) { q.roi.items = nullptr; }, -18},
        {"roi capacity 0 before count", [](ucs::Scene&, TUcReq& q) { q.roi.capacity = q.roi.count = 0; }, -19},
        {"roi count 0", [](ucs::Scene&, TUcReq& q) { q.roi.count = 0; }, -20},
        {"no blank", [](ucs::Scene&, TUcReq& q) { q.blank.items = nullptr; }, -21},
        {"blank count 0", [](ucs::Scene&, TUcReq& q) { q.blank.count = 0; }, -22},
        {"no fixture", [](ucs::Scene&, TUcReq& q) { q.fixture.items = nullptr; }, -23},
        {"fixture count 0", [](ucs::Scene&, TUcReq& q) { q.fixture.count = 0; }, -24},
        {"roi index = triangle count", [](ucs::Scene& s, TUcReq& q) { s.roi[1] = q.mesh.triangleCount; }, -25},
        {"a_ph2 below 0", [](ucs::Scene&, TUcReq& q) { q.a_ph2 = -0.5; }, -32},
        {"b_ph2 below 0", [](ucs::Scene&, TUcReq& q) { q.b_ph2 = -1; }, -33},
        {"a_ph2 above 360", [](ucs::Scene&, TUcReq& q) { q.a_ph2 = 360.5; }, -36},
        {"b_ph2 above 360", [](ucs::Scene&, TUcReq& q) { q.b_ph2 = 361; }, -37},
        {"blank contours under 3 points", [](ucs::Scene& s, TUcReq& q) {
             s.blank.rings[0].resize(2);
             // The view is taken again after the edit, because the one already in the request
             // describes the ring with its former point count.
             q.blank = s.blank.view();
         }, -38},
        {"fixture contours under 3 points", [](ucs::Scene& s, TUcReq& q) {
             s.fixture.rings[0].resize(1);
             q.fixture = s.fixture.view();
         }, -39},
        {"vertex index beyond the vertices", [](ucs::Scene& s, TUcReq&) { s.mesh.t[4] = 999; }, -50},
        {"a_ph2 NaN", [](ucs::Scene&, TUcReq& q) { q.a_ph2 = std::nan(""); }, -32},
        {"b_ph2 NaN", [](ucs::Scene&, TUcReq& q) { q.b_ph2 = std::nan(""); }, -33},
        {"blank point NaN", [](ucs::Scene& s, TUcReq& q) {
             s.blank.rings[0][1].x = std::nan("");
             q.blank = s.blank.view();
         }, -38},
        {"blank point infinite", [](ucs::Scene& s, TUcReq& q) {
             s.blank.rings[0][2].y = -INFINITY;
             q.blank = s.blank.view();
         }, -38},
        {"fixture point NaN", [](ucs::Scene& s, TUcReq& q) {
             s.fixture.rings[0][0].y = std::nan("");
             q.fixture = s.fixture.view();
         }, -39},
        {"corner NaN", [](ucs::Scene& s, TUcReq&) { s.mesh.v[3].x = std::nan(""); }, -50},
        {"corner infinite", [](ucs::Scene& s, TUcReq&) { s.mesh.v[3].z = INFINITY; }, -50},
        {"centroid beyond the doubles", [](ucs::Scene& s, TUcReq&) { s.mesh.v[3].x = s.mesh.v[4].x = 1e308; }, -50},
    };
    for (const auto& c : cases) {
        // Each row gets a new scene, so a defect planted by one edit cannot decide the code of the
        // next row.
        ucs::Scene s = ucs::ramp();
        TUcReq& q = s.request();
        c.edit(s, q);
        ucs::Result r;
        EXPECT_EQ(get_div(&q, &r.r), c.code) << c.what;
        // A refused request must leave the result without a singular list.
        EXPECT_EQ(r.r.singular.items, nullptr) << c.what;
    }
}

TEST_F(UcDivision, ThetaChecks)
{
    // Both ends of the range belong to it: 0 and 180 give code 0, while 180.5 and 181 are refused.
    // NaN is reported with the below-0 code of its parameter.
    const struct { int (*set)(const double*); double v; int code; } cases[] = {
        {div_a_th2, -1, -30}, {div_b_th2, -1, -31}, {div_a_th2, 181, -34}, {div_b_th2, 180.5, -35},
        {div_a_th2, 180, 0},  {div_b_th2, 0, 0},  {div_a_th2, std::nan(""), -30}, {div_b_th2, std::nan(""), -31},
    };
    for (const auto& c : cases) {
        // The record keeps its values between divisions. Without this reset the -1 that the first
        // row stores for a_th2 would still be there in the second row, which is meant to fail for
        // b_th2 alone.
        initDivParams(divParams());
        const uint8_t off = 0;
        div_b_rti(&off);
        c.set(&c.v);
        ucs::Scene s = ucs::ramp();
        ucs::Result r;
        EXPECT_EQ(divide(s, r), c.code) << c.v;
    }
}

TEST_F(UcDivision, MethodsAndThreadCountCodes)
{
    // A thread count of 0 is an error only together with "thr" (-119); the rows with the other gap
    // methods accept it. Each row sets all three values, so no reset is needed between them.
    const struct { const char* dfi; const char* gap; uint32_t threads; int code; } cases[] = {
        {"xyz", "thr", 8, -77}, {"", "thr", 8, -77},  {"adt", "thr", 0, -119},
        {"bfc", "chk", 0, 0},   {"adt", "ivl", 0, 0}, {"adt", "none", 0, 0},
    };
    for (const auto& c : cases) {
        div_M_dfi(c.dfi);
        div_M_gap(c.gap);
        div_n_thr(&c.threads);
        ucs::Scene s = ucs::ramp();
        ucs::Result r;
        EXPECT_EQ(divide(s, r), c.code) << c.dfi << " " << c.gap;
    }
}

// The two corner triangles with one neighbour each fall to spike removal.
static std::vector<uint32_t> rampWithoutSpikes(const ucs::Scene& s)
{
    std::vector<uint32_t> all;
    for (uint32_t t : s.roi)
        if (t != 6 && t != 25)
            all.push_back(t);
    // Results are compared element by element and come in ascending triangle order, so the
    // expected list is sorted whatever the order of the roi.
    std::sort(all.begin(), all.end());
    return all;
}

TEST_F(UcDivision, RampIsSingularAndOneLand)
{
    ucs::Scene s = ucs::ramp();
    ucs::Result r;
    ASSERT_EQ(divide(s, r), 0);
    EXPECT_EQ(r.singular(), rampWithoutSpikes(s));
    EXPECT_TRUE(r.regular().empty());
    ASSERT_EQ(r.r.singularLands.count, 1u);
    EXPECT_EQ(r.r.singularLands.capacity, 1u);
    // The ramp's roi has 32 triangles; the two removed corners leave 30, and these hang together
    // as a single land.
    EXPECT_EQ(r.r.singularLands.items[0].count, 30u);
    EXPECT_EQ(r.r.regularLands.count, 0u);
}

TEST_F(UcDivision, FarFromTheBlankAllRegular)
{
    // With this value no triangle of the ramp counts as near the blank, so the same 30 triangles
    // move to the regular list. The two corners are missing there too: spikes are removed from the
    // regular set as well.
    const double eps = 1.0;
    div_f_eps(&eps);
    ucs::Scene s = ucs::ramp();
    ucs::Result r;
    ASSERT_EQ(divide(s, r), 0);
    EXPECT_TRUE(r.singular().empty());
    EXPECT_EQ(r.regular(), rampWithoutSpikes(s));
}

TEST_F(UcDivision, RequestAnglesWinOverTheRecord)
{
    // Only the record is set to 0 here; the request keeps the angles of the scene, and those must
    // decide.
    const double ignored = 0.0;
    div_a_ph2(&ignored);
    div_b_ph2(&ignored);
    ucs::Scene s = ucs::ramp();
    ucs::Result r;
    ASSERT_EQ(divide(s, r), 0);
    EXPECT_EQ(r.singular(), rampWithoutSpikes(s));  // a zero span would keep nothing
}

TEST_F(UcDivision, ZeroSpanKeepsNothing)
{
    ucs::Scene s = ucs::ramp();
    TUcReq& q = s.request();
    // Equal angles inside the permitted range are a valid request, so the code is 0. The section
    // from 90 to 90 has no width, hence no triangle has a free gap and all but the two spikes end
    // up regular.
    q.a_ph2 = q.b_ph2 = 90.0;
    ucs::Result r;
    ASSERT_EQ(get_div(&q, &r.r), 0);
    EXPECT_TRUE(r.singular().empty());
    EXPECT_EQ(r.regular(), rampWithoutSpikes(s));
}

TEST_F(UcDivision, WallMakesRegularTrianglesAndEveryMethodAgrees)
{
    // Filled by the first run, "chk" with one thread; each later run must give the identical list.
    // The two checks made on that run make sure the wall splits the roi into two non-empty sets,
    // since equal but empty lists would prove nothing.
    std::vector<uint32_t> reference;
    const struct { const char* gap; uint32_t threads; } runs[] = {
        {"chk", 1}, {"thr", 1}, {"thr", 3}, {"thr", 8}, {"thr", 32}, {"thr", 40},
    };
    for (const auto& run : runs) {
        div_M_gap(run.gap);
        div_n_thr(&run.threads);
        ucs::Scene s = ucs::rampWithWall();
        ucs::Result r;
        ASSERT_EQ(divide(s, r), 0);
        std::vector<uint32_t> got = r.singular();
        if (reference.empty()) {
            reference = got;
            EXPECT_FALSE(r.regular().empty());
            EXPECT_FALSE(got.empty());
        }
        EXPECT_EQ(got, reference) << run.gap << " " << run.threads;
    }
}

TEST_F(UcDivision, RepeatedRoiEntriesAreOneSliceEach)
{
    const uint32_t threads = 4;
    div_n_thr(&threads);
    ucs::Scene s = ucs::rampWithWall();
    ucs::Result once;
    ASSERT_EQ(divide(s, once), 0);
    // The second half repeats the first, so two workers may be given the same triangle. The copy
    // is made apart because a vector must not insert a range of its own elements. Results are sets
    // of triangles, so each one is still expected once.
    std::vector<uint32_t> doubled = s.roi;
    doubled.insert(doubled.end(), s.roi.begin(), s.roi.end());
    s.roi = doubled;
    ucs::Result twice;
    ASSERT_EQ(divide(s, twice), 0);
    EXPECT_EQ(twice.singular(), once.singular());
    EXPECT_EQ(twice.regular(), once.regular());
}

TEST_F(UcDivision, BruteForceAndPropagatedDistancesAgree)
{
    for (auto make : {ucs::ramp, ucs::rampWithWall}) {
        ucs::Scene s = make();
        const std::vector<double> full = ucs::roiDistances(s, "bfc");
        // roiDistances returns an empty vector when the tree over the blank cannot be built.
        // Without this size check two such failures would compare as equal.
        EXPECT_EQ(full.size(), s.roi.size());
        // The distances are compared with ==, without a tolerance: both methods must arrive at the
        // same doubles.
        EXPECT_EQ(ucs::roiDistances(s, "adt"), full);
    }
}

namespace {

// g_failAt counts creation calls from 1. The counter is incremented before the comparison, so 0
// means that no call fails.
int g_createCalls = 0, g_failAt = 0, g_joins = 0;

// On the chosen call it returns an error without starting a thread or writing the handle, so the
// caller must not join that handle. The other calls start real threads.
int failingCreate(pthread_t* h, const pthread_attr_t* a, void* (*f)(void*), void* arg)
{
    if (++g_createCalls == g_failAt)
        return 11;
    return pthread_create(h, a, f, arg);
}

int countingJoin(pthread_t h, void** r)
{
    ++g_joins;
    return pthread_join(h, r);
}

int refusingJoin(pthread_t, void**)
{
    ++g_joins;
    return 3;  // refuses before joining; the caller still must finish the thread
}

// Redirects the two global thread function pointers for the length of a scope and restarts the
// counters. The destructor puts back the pthread functions, not the previous pointers, so one
// object must end before the next begins.
struct Seams
{
    Seams(decltype(ucThreadCreate) c, decltype(ucThreadJoin) j, int failAt)
    {
        g_createCalls = g_joins = 0;
        g_failAt = failAt;
        ucThreadCreate = c;
        ucThreadJoin = j;
    }
    ~Seams()
    {
        ucThreadCreate = pthread_create;
        ucThreadJoin = pthread_join;
    }
};

}  // namespace

TEST_F(UcDivision, FailedThreadCreationJoinsTheStartedWorkers)
{
    const uint32_t threads = 8;  // 32 triangles: 8 slices
    div_n_thr(&threads);
    // Failure at the first, a middle and the last of the 8 creations. With k = 3 two workers are
    // already running and both must be joined before the error is returned, as they work on data
    // of the call; with k = 1 there is nothing to join.
    for (int k : {1, 3, 8}) {
        // Made inside the loop so that the counters start from 0 for each k.
        Seams seams(failingCreate, countingJoin, k);
        ucs::Scene s = ucs::ramp();
        ucs::Result r;
        EXPECT_EQ(divide(s, r), -124) << k;
        EXPECT_EQ(g_joins, k - 1) << k;
        EXPECT_EQ(r.r.singular.items, nullptr);
    }
}

TEST_F(UcDivision, RefusedJoinFailsTheStage)
{
    const uint32_t threads = 8;
    div_n_thr(&threads);
    Seams seams(pthread_create, refusingJoin, 0);
    ucs::Scene s = ucs::ramp();
    ucs::Result r;
    EXPECT_EQ(divide(s, r), -125);
    // One refused join must not end the loop over the workers: a join is attempted for all 8, and
    // -125 is returned afterwards.
    EXPECT_EQ(g_joins, 8);
}

TEST_F(UcDivision, StagesOnStandardOutput)
{
    const uint8_t on = 1;
    div_b_rti(&on);
    ucs::Scene s = ucs::ramp();
    ucs::Result r;
    testing::internal::CaptureStdout();
    ASSERT_EQ(divide(s, r), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    // rfind with start position 0 can match only at the beginning, so this checks that the report
    // starts with the load line.
    EXPECT_EQ(out.rfind("load  :: dental mesh as binary {.stl} file....", 0), 0u);
    EXPECT_NE(out.find("\nsave  :: singular and regular millable uc triangles"), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 19);

    s.roi[0] = 9999;
    testing::internal::CaptureStdout();
    ucs::Result failed;
    EXPECT_EQ(divide(s, failed), -25);
    const std::string partial = testing::internal::GetCapturedStdout();
    // The roi index check fails while loading, so the report breaks off after 4 line ends instead
    // of the 19 of a full run.
    EXPECT_EQ(std::count(partial.begin(), partial.end(), '\n'), 4);
}

// Every code of a range reads as its step; the two computations keep separate tables.
TEST(UcStatus, TextsByRange)
{
    using ucStatus::stage;
    // The stage has to be passed along with the number because the tables overlap: -25 is a bad
    // roi index for the division but an angle out of range for the optimisation, where the bad roi
    // index is -22. Numbers outside the known ranges, and 0 for the optimisation, read as unknown.
    const struct
    {
        stage s;
        int32_t code;
        const char* text;
    } cases[] = {
        {stage::division, -14, "load: mesh, roi, blank or fixture missing or empty"},
        {stage::division, -24, "load: mesh, roi, blank or fixture missing or empty"},
        {stage::division, -25, "load: a roi index is not below the triangle count"},
        {stage::division, -209, "merging: lands"},
        {stage::division, -26, "unknown code"},
        {stage::division, kUcFailure, "out of memory or an unexpected failure"},
        {stage::optimisation, -22, "load: a roi index is not below the triangle count"},
        {stage::optimisation, -90, "land(bfs): the seed's free gap is narrower than f_wid"},
        {stage::optimisation, -25, "load: an angle parameter out of range"},
        {stage::optimisation, -14, "load: mesh or roi missing or empty"},
        {stage::optimisation, -31, "unknown code"},
        {stage::optimisation, 0, "unknown code"},
    };
    for (const auto& c : cases)
        EXPECT_STREQ(ucStatus::statusText(c.s, c.code), c.text) << c.code;
}

namespace {

// A named code with its number and text written out. The type of the enumeration selects the
// statusText overload, so no stage argument is needed.
template <class Code>
struct NamedCase
{
    Code code;
    int32_t number;
    const char* text;
};

// The array is taken by reference so that its length N is deduced. Comparing with literal numbers
// makes an accidental renumbering of the enumeration fail here.
template <class Code, size_t N>
void expectNamed(const NamedCase<Code> (&cases)[N])
{
    for (const auto& c : cases) {
        EXPECT_EQ(int32_t(c.code), c.number);
        EXPECT_STREQ(ucStatus::statusText(c.code), c.text) << c.number;
    }
}

}  // namespace

// The names stand for the numbers the flat interface has always returned, and read as their step.
TEST(UcStatus, NamedCodesKeepTheirNumbers)
{
    using ucStatus::division;
    using ucStatus::optimisation;
    // Different codes may share a text: -113 and -121 are separate failures of the same step. The
    // text therefore names the step, and only the number tells which check failed.
    const NamedCase<division> divisions[] = {
        {division::noVertexArray, -14, "load: mesh, roi, blank or fixture missing or empty"},
        {division::roiIndex, -25, "load: a roi index is not below the triangle count"},
        {division::fixtureGraphPointCount, -47, "conv: blank and fixture polylines to graphs (no contour of 3 points, or a point not finite)"},
        {division::noDistanceMethod, -77, "calc: distance field method (M_dfi) names no method"},
        {division::keptBits, -85, "remove: triangles far from the blank border"},
        {division::threadWorkerFailed, -113, "remove: free milling-section gap"},
        {division::zeroSlice, -121, "remove: free milling-section gap"},
        {division::regularSpikesAgain, -209, "merging: lands"},
        {division::regularLands, -213, "save: result lists"},
        {division::failure, kUcFailure, "out of memory or an unexpected failure"},
    };
    expectNamed(divisions);
    const NamedCase<optimisation> optimisations[] = {
        {optimisation::emptyRoi, -15, "load: mesh or roi missing or empty"},
        {optimisation::bPh2Above360, -30, "load: an angle parameter out of range"},
        {optimisation::threadWorkerFailed, -48, "calc(gap): free milling-section gap"},
        {optimisation::noSeed, -68, "calc(cri): no roi triangle has a free gap of non-zero width"},
        {optimisation::narrowSeedMode3, -90, "land(bfs): the seed's free gap is narrower than f_wid"},
        {optimisation::failure, kUcFailure, "out of memory or an unexpected failure"},
    };
    expectNamed(optimisations);
}
