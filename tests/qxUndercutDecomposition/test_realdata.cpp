// The division on real crowns and preparations.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>

#include "geokernel/gkSpace.h"
#include "geokernel/gkTriTree.h"
#include "divisionProbe.h"
#include "realScene.h"
#include "ucDivision.h"
#include "ucGap.h"
#include "ucOptimisation.h"
#include "ucParams.h"
#include "ucWorkData.h"

namespace {

#if defined(__SANITIZE_THREAD__)
// GCC defines the macro tested above when building with -fsanitize=thread. A constant instead of
// further #if blocks keeps the skip logic compiled in both kinds of build.
constexpr bool kThreadSanitizer = true;
#else
constexpr bool kThreadSanitizer = false;
#endif

// One test per mesh, so that the slow sanitizer runs go in parallel.
class UcRealData : public ::testing::TestWithParam<const char*>
{
protected:
    std::string path;

    // ThreadSanitizer judges a race by the order of accesses, not by their timing, so the two
    // smaller meshes show what the larger meshes would, at a fraction of the time. Tests
    // without threads (their names do not start with "Threaded") give it nothing to judge:
    // they run in the AddressSanitizer pass only.
    static bool leftToAddressSanitizer()
    {
        if (!kThreadSanitizer)
            return false;
        const std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Held as a std::string so that the comparisons below look at the characters and not at
        // the addresses of two literals.
        const std::string mesh = GetParam();
        // rfind with position 0 can match only at the start, so it acts as a prefix test. The
        // parameter suffix that gtest appends to the test name does not disturb it.
        return test.rfind("Threaded", 0) != 0 || (mesh != "2134356crown.stl" && mesh != "15257cgt.stl");
    }

    void SetUp() override
    {
        saved_ = divParams();  // TearDown restores it after a skip too
        REALDATA_OR_SKIP("stl");
        if (leftToAddressSanitizer())
            GTEST_SKIP() << GetParam() << ": run under AddressSanitizer only";
        path = realdata::dir("stl") + "/" + GetParam();
        // A mesh missing from an existing data folder skips just its own tests; the other meshes
        // still run.
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << path << " not available";
        initDivParams(divParams());
        // Must follow initDivParams, which would set the switch back to its default of 1.
        const uint8_t off = 0;
        div_b_rti(&off);
    }
    // Also runs when SetUp skipped, which is why the parameters are saved before the first
    // possible skip.
    void TearDown() override { copyDivParams(divParams(), saved_); }

private:
    TUcDivPrm saved_;
};

}  // namespace

// The names are files in the stl data folder. Two of them are also spelled out in
// leftToAddressSanitizer, so renaming one means changing both places.
INSTANTIATE_TEST_SUITE_P(Meshes, UcRealData,
                         ::testing::Values("1723719crown.stl", "2134356crown.stl", "15257cgt.stl",
                                           "1723719pna.stl", "15257cpna_crop.stl"));

TEST_P(UcRealData, PropagatedDistancesEqualTheFullSearch)
{
    ucs::Scene s;
    ASSERT_TRUE(ucs::loadReal(path, s)) << path;
    const std::vector<double> full = ucs::roiDistances(s, "bfc");
    // There must be one distance per roi entry. Without this check, two empty results would pass
    // as equal.
    EXPECT_EQ(full.size(), s.roi.size());
    // Compared without a tolerance: propagation has to arrive at the very same doubles as the full
    // search.
    EXPECT_EQ(ucs::roiDistances(s, "adt"), full) << path;
}

TEST_P(UcRealData, ThreadedListsEqualTheInlineRun)
{
    ucs::Scene s;
    ASSERT_TRUE(ucs::loadReal(path, s)) << path;
    // The reference run uses the inline gap method, and the threaded runs below change nothing but
    // the method and the number of workers.
    div_M_gap("chk");
    ucs::Result inlineRun;
    ASSERT_EQ(get_div(&s.request(), &inlineRun.r), 0) << path;
    // Both classes must occur on each mesh, otherwise the comparison of the lists would show
    // little.
    EXPECT_FALSE(inlineRun.singular().empty()) << path;
    EXPECT_FALSE(inlineRun.regular().empty()) << path;
    div_M_gap("thr");
    for (uint32_t threads : {1u, 3u, 8u}) {
        // With 1 worker the threaded path runs without any sharing of work; with 3 and 8 the split
        // differs, yet the lists must match element by element.
        div_n_thr(&threads);
        ucs::Result r;
        ASSERT_EQ(get_div(&s.request(), &r.r), 0) << path;
        EXPECT_EQ(r.singular(), inlineRun.singular()) << path << " " << threads;
        EXPECT_EQ(r.regular(), inlineRun.regular()) << path << " " << threads;
        EXPECT_EQ(r.r.singularLands.count, inlineRun.r.singularLands.count);
    }
}

// The tree's candidates against all triangles tested one by one, and the
// gaps each gives.
TEST_P(UcRealData, FreeGapsAgreeWithAllTriangles)
{
    ucs::Scene s;
    ASSERT_TRUE(ucs::loadReal(path, s)) << path;
    const T3DMESH m = s.mesh.view();
    C3DTriAABBTree tree;
    ASSERT_TRUE(tree.build(m));
    tree.setSkipOwn(1);
    TGapScratch scratch;
    // Each scratch buffer has room for every triangle of the mesh, the largest number of
    // candidates a sector can have. The brute-force list copied in below relies on this room as
    // well.
    ASSERT_TRUE(allocIdxList(scratch.candidates, m.triangleCount));
    scratch.segments = static_cast<T3DSGM*>(std::malloc(sizeof(T3DSGM) * m.triangleCount));
    scratch.intervals = static_cast<T2DVECF*>(std::malloc(sizeof(T2DVECF) * m.triangleCount));
    size_t narrowed = 0;
    // Each sample is tested against the whole mesh, so taking every 23rd roi triangle keeps the
    // cost bearable.
    for (size_t i = 0; i < s.roi.size(); i += 23) {
        const uint32_t t = s.roi[i];
        const TSECTOR start = initialSection(m, t, 10.0, 170.0, 10.0);
        std::vector<uint32_t> brute;
        // The triangle itself is left out, as in the tree query, since it holds the sector's own
        // starting point.
        for (uint32_t u = 0; u < m.triangleCount; ++u)
            if (u != t && sectorHitsTriangle(cornerOf(m, u, 0), cornerOf(m, u, 1), cornerOf(m, u, 2), start))
                brute.push_back(u);
        // The scratch is shared by all samples, so the count goes back to 0 to drop the candidates
        // of the previous one.
        scratch.candidates.count = 0;
        ASSERT_TRUE(tree.collectSectorHitsSkip(start, t, scratch.candidates));
        std::vector<uint32_t> fromTree(scratch.candidates.items,
                                       scratch.candidates.items + scratch.candidates.count);
        // The tree returns hits in the order of its traversal while the brute-force list is
        // ascending, so they are sorted before comparing.
        std::sort(fromTree.begin(), fromTree.end());
        ASSERT_EQ(fromTree, brute) << path << " triangle " << t;

        // narrowSection works on the entry at index t, so the array must span the whole mesh
        // although a single entry is of interest.
        std::vector<TSECTOR> sections(m.triangleCount, start);
        ASSERT_EQ(narrowSection(tree, sections.data(), t, false, scratch), EGapStep::ok);
        TSECTOR oracle = start;
        // The same narrowing is now fed with the brute-force candidates. Both ends must agree
        // exactly, although the two lists may differ in order.
        std::copy(brute.begin(), brute.end(), scratch.candidates.items);
        scratch.candidates.count = uint32_t(brute.size());
        ASSERT_EQ(narrowByCandidates(m, oracle, scratch), EGapStep::ok);
        EXPECT_EQ(sections[t].from, oracle.from) << path << " triangle " << t;
        EXPECT_EQ(sections[t].to, oracle.to) << path << " triangle " << t;
        // Adds 1 when the gap became narrower than the initial 170 - 10 = 160 degrees.
        narrowed += sections[t].to - sections[t].from < 160.0;
    }
    // At least one sample per mesh must have been narrowed. Otherwise the equalities above might
    // only have compared untouched ranges.
    EXPECT_GT(narrowed, 0u) << path;
}

namespace {

// Triangles of `set` reachable from `seed` across shared edges within the set.
size_t reachable(const TINCIDENCE& adj, const CBitVector& set, uint32_t seed)
{
    std::vector<uint8_t> seen(set.size(), 0);
    std::vector<uint32_t> work{seed};
    seen[seed] = 1;
    size_t n = 0;
    while (!work.empty()) {
        const uint32_t t = work.back();
        work.pop_back();
        ++n;
        for (uint32_t k = 0; k < adj.counts[t]; ++k) {
            const uint32_t u = adj.lists[t][k];
            if (set.test(u) && !seen[u]) {
                // Marked when pushed, not when popped, so a triangle reached over several edges
                // enters the stack once and the count stays exact.
                seen[u] = 1;
                work.push_back(u);
            }
        }
    }
    return n;
}

}  // namespace

TEST_P(UcRealData, DirectionInvariantsInEveryMode)
{
    ucs::Scene s;
    ASSERT_TRUE(ucs::loadReal(path, s)) << path;
    // Works on its own parameter record and not on the global one, so nothing has to be restored
    // afterwards.
    COptimisation o;
    copyField(o.prm.M_gap, "adt");
    CStageReport quiet(false);
    // The costly part, up to the free gaps, runs once. The four modes then share the same
    // sections, so the later stages must leave these unchanged and start each region afresh.
    prepareOptimisation(o, s.request(), quiet);
    for (int mode = 0; mode <= 3; ++mode) {
        o.prm.T_bfs = mode;
        ucs::Result r;
        runLaterStages(o, r.r, quiet);
        // An empty list would let the loop below pass without checking anything.
        ASSERT_GT(r.r.covered.count, 0u) << path << " mode " << mode;
        for (uint32_t i = 0; i < r.r.covered.count; ++i) {
            // Whichever way the range was found, it must lie inside the free gap of each covered
            // triangle: any direction in it is then free for all of them.
            const TSECTOR& g = o.sections[r.r.covered.items[i]];
            EXPECT_LE(g.from, r.r.rangeFrom) << path << " mode " << mode;
            EXPECT_GE(g.to, r.r.rangeTo) << path << " mode " << mode;
        }
        // When the common range already covers the roi, no region is grown, and the checks on
        // accepted triangles do not apply.
        if (o.cutOk)
            continue;
        EXPECT_GE(r.r.rangeTo - r.r.rangeFrom, o.prm.f_wid) << path << " mode " << mode;
        const uint32_t seed = bestSeed(o);
        EXPECT_TRUE(o.acceptedBits.test(seed)) << path << " mode " << mode;
        // If walking over shared edges from the seed reaches as many triangles as are covered, the
        // region is in one piece. The seed was tested for membership just above.
        EXPECT_EQ(reachable(o.adj.inc, o.acceptedBits, seed), r.r.covered.count) << path << " mode " << mode;
    }
}

TEST_P(UcRealData, ThreadedDirectionEqualsTheInlineRun)
{
    ucs::Scene s;
    ASSERT_TRUE(ucs::loadReal(path, s)) << path;
    // The fixture saves the division parameters only, so this test saves the optimisation
    // parameters itself and restores them at the end.
    TUcOptPrm saved = optParams();
    const uint8_t off = 0;
    opt_b_rti(&off);
    opt_M_gap("adt");
    ucs::Result reference;
    ASSERT_EQ(get_opt(&s.request(), &reference.r), 0);
    opt_M_gap("thr");
    for (uint32_t threads : {1u, 3u, 8u}) {
        opt_n_thr(&threads);
        ucs::Result r;
        ASSERT_EQ(get_opt(&s.request(), &r.r), 0);
        EXPECT_EQ(std::vector<uint32_t>(r.r.covered.items, r.r.covered.items + r.r.covered.count),
                  std::vector<uint32_t>(reference.r.covered.items,
                                        reference.r.covered.items + reference.r.covered.count))
            << path << " " << threads;
        // The ends of the range must be identical doubles, whatever the number of workers.
        EXPECT_EQ(r.r.rangeFrom, reference.r.rangeFrom);
        EXPECT_EQ(r.r.rangeTo, reference.r.rangeTo);
    }
    copyOptParams(optParams(), saved);
}
