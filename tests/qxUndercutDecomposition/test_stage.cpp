// Stage report on standard output.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "qxUndercutDecomposition/ucApi.h"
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

TEST(UcStage, ProgressFollowsTheStageAndItsTriangles)
{
    // What get_prg tells a watcher, reported or not: the stage begun last, its triangles
    // done of those expected, and nothing counted once it has ended.
    for (bool report : {false, true}) {
        std::FILE* out = std::tmpfile();
        ASSERT_NE(out, nullptr);
        CStageReport rep(report, out);
        const char* name = nullptr;
        uint32_t done = 9, total = 9;
        rep.begin("calc(gap) :: gaps");
        stageExpect(300);
        stageExpect(200);
        {
            // A loop's steps arrive in batches while it runs, the rest when it ends.
            CStageSteps steps;
            for (int i = 0; i < 257; ++i)
                steps.step();
            ASSERT_EQ(get_prg(&name, &done, &total), 0);
            EXPECT_EQ(done, 256u);
        }
        ASSERT_EQ(get_prg(&name, &done, &total), 0);
        EXPECT_STREQ(name, "calc(gap) :: gaps");
        EXPECT_EQ(done, 257u);
        EXPECT_EQ(total, 500u);
        rep.end();
        get_prg(&name, &done, &total);
        EXPECT_EQ(done, 0u);
        EXPECT_EQ(total, 0u);
        rep.begin("next");
        get_prg(&name, &done, &total);
        EXPECT_STREQ(name, "next");
        rep.end();
        std::fclose(out);
    }
}

TEST(UcStage, AWatcherReadsWhileWorkersStep)
{
    // The host's progress line asks from a thread of its own while the gap workers count.
    CStageReport rep(false);
    rep.begin("calc(gap) :: gaps");
    constexpr uint32_t kWorkers = 4, kEach = 1000;
    stageExpect(kWorkers * kEach);
    std::atomic<bool> working{true};
    std::thread watcher([&] {
        uint32_t last = 0;
        while (working.load()) {
            const char* name = nullptr;
            uint32_t done = 0, total = 0;
            get_prg(&name, &done, &total);
            EXPECT_GE(done, last);
            EXPECT_LE(done, total);
            last = done;
        }
    });
    std::vector<std::thread> workers;
    for (uint32_t w = 0; w < kWorkers; ++w)
        workers.emplace_back([] {
            CStageSteps steps;
            for (uint32_t i = 0; i < kEach; ++i)
                steps.step();
        });
    for (std::thread& t : workers)
        t.join();
    working = false;
    watcher.join();
    const char* name = nullptr;
    uint32_t done = 0, total = 0;
    get_prg(&name, &done, &total);
    EXPECT_EQ(done, kWorkers * kEach);
    rep.end();
}
