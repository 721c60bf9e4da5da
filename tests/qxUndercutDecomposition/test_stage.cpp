// Stage report on standard output, and the progress a watcher reads of each computation.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "qxUndercutDecomposition/ucApi.h"
#include "ucScene.h"
#include "ucStage.h"

namespace {

std::string readAll(FILE* f)
{
    std::rewind(f);
    std::string s;
    char buf[256];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
        s.append(buf, n);
    return s;
}

}  // namespace

TEST(UcStage, ElapsedText)
{
    const struct { unsigned ms; const char* text; } cases[] = {
        {2125, "... done ! :: [ 0 min :  2 sec : 125 mil] \n"},
        {61500, "... done ! :: [ 1 min :  1 sec : 500 mil] \n"},
        {0, "... done ! :: [ 0 min :  0 sec :   0 mil] \n"},
    };
    for (const auto& c : cases) {
        char buf[96];
        CStageReport::formatElapsed(c.ms, buf, sizeof buf);
        EXPECT_STREQ(buf, c.text);
    }
}

TEST(UcStage, LabelsArePaddedToColumn100)
{
    CStageReport rep(false);
    rep.begin("calc  :: x");
    EXPECT_EQ(std::string(rep.label()), "calc  :: x" + std::string(90, '.'));
    const std::string exact(100, 'a'), longer(120, 'b');
    rep.begin(exact.c_str());
    EXPECT_EQ(std::string(rep.label()), exact);
    rep.begin(longer.c_str());
    EXPECT_EQ(std::string(rep.label()), longer);
}

TEST(UcStage, ReportOnlyWhenSwitchedOnAndNoLineEndForAFailedStage)
{
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    {
        CStageReport off(false, f);
        off.begin("quiet");
        off.end();
    }
    EXPECT_EQ(readAll(f), "");
    CStageReport on(true, f);
    on.begin("one");
    on.end();
    on.begin("two");  // fails: no end
    const std::string out = readAll(f);
    std::fclose(f);
    const std::string one = "one" + std::string(97, '.');
    ASSERT_EQ(out.substr(0, 100), one);
    EXPECT_EQ(out.substr(100, 19), "... done ! :: [ 0 m");
    const size_t second = out.find('\n') + 1;
    EXPECT_EQ(out.substr(second), "two" + std::string(97, '.'));
}

namespace {

struct TRead
{
    const char* stage = nullptr;
    uint32_t done = 9, total = 9;
};

TRead progressOf(const TUcReq& req)
{
    TRead r;
    EXPECT_EQ(get_prg(&req, &r.stage, &r.done, &r.total), 0);
    return r;
}

}  // namespace

TEST(UcStage, ProgressFollowsTheStageAndItsTriangles)
{
    // What get_prg tells a watcher, reported or not: the stage begun last, its triangles
    // done of those expected, and nothing counted once it has ended.
    for (bool report : {false, true}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        TUcReq req{};
        {
            CStageProgress progress(&req);
            CStageReport rep(report, out, &progress);
            EXPECT_EQ(progressOf(req).stage, nullptr);
            rep.begin("calc(gap) :: gaps");
            stageExpect(&progress, 300);
            stageExpect(&progress, 200);
            {
                // A loop's steps arrive in batches while it runs, the rest when it ends.
                CStageSteps steps(&progress);
                for (int i = 0; i < 257; ++i)
                    steps.step();
                EXPECT_EQ(progressOf(req).done, 256u);
            }
            TRead r = progressOf(req);
            EXPECT_STREQ(r.stage, "calc(gap) :: gaps");
            EXPECT_EQ(r.done, 257u);
            EXPECT_EQ(r.total, 500u);
            rep.end();
            r = progressOf(req);
            EXPECT_EQ(r.done, 0u);
            EXPECT_EQ(r.total, 0u);
            rep.begin("next");
            EXPECT_STREQ(progressOf(req).stage, "next");
            rep.end();
        }
        // The computation is over: nothing runs on the request.
        const TRead after = progressOf(req);
        EXPECT_EQ(after.stage, nullptr);
        EXPECT_EQ(after.done + after.total, 0u);
        std::fclose(out);
    }
}

TEST(UcStage, EachComputationCountsItsOwn)
{
    // Two computations at once, each found by its own request: one's stages and steps
    // neither show in nor reset the other's.
    TUcReq one{}, two{}, idle{};
    CStageProgress first(&one), second(&two);
    first.begin("calc(gap) :: one");
    first.expect(100);
    first.step(40);
    second.begin("calc(gap) :: two");
    second.expect(10);
    second.end();
    second.begin("save(out) :: two");
    TRead r = progressOf(one);
    EXPECT_STREQ(r.stage, "calc(gap) :: one");
    EXPECT_EQ(r.done, 40u);
    EXPECT_EQ(r.total, 100u);
    r = progressOf(two);
    EXPECT_STREQ(r.stage, "save(out) :: two");
    EXPECT_EQ(r.done + r.total, 0u);
    EXPECT_EQ(progressOf(idle).stage, nullptr);
    {
        // The same request given to a second call while the first runs: the one begun last.
        CStageProgress again(&one);
        again.begin("load(msh) :: again");
        EXPECT_STREQ(progressOf(one).stage, "load(msh) :: again");
    }
    EXPECT_STREQ(progressOf(one).stage, "calc(gap) :: one");
}

TEST(UcStage, AWatcherReadsWhileWorkersStep)
{
    // The host's progress line asks from a thread of its own while the gap workers count.
    TUcReq req{};
    CStageProgress progress(&req);
    CStageReport rep(false, stdout, &progress);
    rep.begin("calc(gap) :: gaps");
    constexpr uint32_t kWorkers = 4, kEach = 1000;
    stageExpect(&progress, kWorkers * kEach);
    std::atomic<bool> working{true};
    std::thread watcher([&] {
        uint32_t last = 0;
        while (working.load()) {
            const TRead r = progressOf(req);
            EXPECT_GE(r.done, last);
            EXPECT_EQ(r.total, kWorkers * kEach);
            last = r.done;
        }
    });
    std::vector<std::thread> workers;
    for (uint32_t w = 0; w < kWorkers; ++w)
        workers.emplace_back([&] {
            CStageSteps steps(&progress);
            for (uint32_t i = 0; i < kEach; ++i)
                steps.step();
        });
    for (std::thread& t : workers)
        t.join();
    working = false;
    watcher.join();
    EXPECT_EQ(progressOf(req).done, kWorkers * kEach);
    rep.end();
}

namespace {

// The stage names of get_opt are "word(tag) :: ...", those of get_div are not.
bool optimisationStage(const char* name)
{
    return std::strlen(name) > 4 && name[4] == '(';
}

// Reads get_prg for one request until told to stop: every stage seen, and whether a count ever
// went back or beyond its total within a stage.
struct TWatcher
{
    const TUcReq* req;
    std::set<std::string> stages;
    std::string fault;

    void watch(const std::atomic<int>& running)
    {
        const char* counting = nullptr;
        uint32_t done = 0, total = 0;
        while (running.load() > 0) {
            TRead r;
            get_prg(req, &r.stage, &r.done, &r.total);
            if (!r.stage)
                continue;
            stages.insert(r.stage);
            if (r.done > r.total && fault.empty())
                fault = std::string(r.stage) + ": " + std::to_string(r.done) + " of " + std::to_string(r.total);
            // Within one counting stage the total stays and the count only grows, until the
            // stage ends at 0 of 0.
            if (r.stage == counting && r.total != 0 && (r.total != total || r.done < done) && fault.empty())
                fault = std::string(r.stage) + ": " + std::to_string(r.done) + " of " + std::to_string(r.total) +
                        " after " + std::to_string(done) + " of " + std::to_string(total);
            counting = r.total ? r.stage : nullptr;
            done = r.done;
            total = r.total;
        }
    }
};

}  // namespace

TEST(UcProgress, TwoComputationsAtOnceEachReadTheirOwn)
{
    // A division and an optimisation on two threads, each on its own request, with a watcher
    // of each request beside them: a watcher sees only its own computation's stages.
    ucs::Scene a, b;
    for (ucs::Scene* s : {&a, &b}) {
        s->mesh = gkb::uvSphere(64, 32, 5.0);
        s->roiFacingDown();
        s->blank.rings.push_back(ucs::rect(-7, -7, 7, 7));
        s->fixture.rings.push_back(ucs::rect(20, -1, 22, 1));
    }
    const uint8_t off = 0;
    div_b_rti(&off);
    opt_b_rti(&off);
    TUcReq& divReq = a.request();
    TUcReq& optReq = b.request();
    std::atomic<int> running{2};
    TWatcher divWatch{&divReq, {}, {}}, optWatch{&optReq, {}, {}};
    std::thread w1([&] { divWatch.watch(running); });
    std::thread w2([&] { optWatch.watch(running); });
    int divStatus = 1, optStatus = 1;
    std::thread t1([&] {
        ucs::Result r;
        divStatus = get_div(&divReq, &r.r);
        --running;
    });
    std::thread t2([&] {
        ucs::Result r;
        optStatus = get_opt(&optReq, &r.r);
        --running;
    });
    for (std::thread* t : {&t1, &t2, &w1, &w2})
        t->join();
    const uint8_t on = 1;
    div_b_rti(&on);
    opt_b_rti(&on);
    EXPECT_EQ(divStatus, 0);
    EXPECT_EQ(optStatus, 0);
    EXPECT_FALSE(divWatch.stages.empty());
    EXPECT_FALSE(optWatch.stages.empty());
    for (const std::string& name : divWatch.stages)
        EXPECT_FALSE(optimisationStage(name.c_str())) << "the division's watcher read " << name;
    for (const std::string& name : optWatch.stages)
        EXPECT_TRUE(optimisationStage(name.c_str())) << "the optimisation's watcher read " << name;
    EXPECT_EQ(divWatch.fault, "");
    EXPECT_EQ(optWatch.fault, "");
    EXPECT_EQ(progressOf(divReq).stage, nullptr);
    EXPECT_EQ(progressOf(optReq).stage, nullptr);
}
