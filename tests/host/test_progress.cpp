// Long work shows a progress line on a terminal's standard error and nothing elsewhere; the
// pictures the commands write carry their key; depth graymaps span black to white.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>
#include "realdata.h"
#include "runOnTerminal.h"
#include "runProgram.h"
#include "scopedEnv.h"
#include "tempFolder.h"
#include "vtScreen.h"

namespace {

const std::string kSamples = CALVORA_SAMPLES;

// A command that shows progress: its arguments ("OUT" stands for a file or folder of the run's
// own) and a piece of the line it shows.
struct longRun {
    const char* name;
    std::vector<std::string> args;
    const char* line;
    const char* written;  // a file below OUT whose bytes must not depend on the progress line
};

std::vector<longRun> longRuns() {
    std::vector<longRun> runs = {
        {"nest", {"nest", kSamples + "/nesting/scene.xml", "--out", "OUT"}, " of 6 parts placed", ""},
    };
    const std::string stl = realdata::dir("stl");
    // Without the stage report, whose times differ from run to run; on one thread the gap stage
    // of this mesh lasts over a second, several turns of the line.
    if (!stl.empty())
        runs.push_back({"undercut opt",
                        {"geometry", "undercut", "opt", stl + "/15257cpna_crop.stl", "--roi-down", "--set", "opt_b_rti=0",
                         "--set", "opt_n_thr=1", "--out", "OUT"},
                        " % of calc(gap) :: ",
                        "/covered.txt"});
    return runs;
}

std::vector<std::string> command(const longRun& r, const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> a = {CALVORA_EXE};
    for (const std::string& s : r.args) a.push_back(s == "OUT" ? out : s);
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

} // namespace

TEST(Progress, OnATerminalOnlyAndNeverInTheOutput) {
    scopedEnv soon("CALVORA_PROGRESS_AFTER_MS", "0");
    for (const longRun& r : longRuns()) {
        tempFolder tmp;
        const programRun shown = runOnTerminal(command(r, tmp.at("shown")));
        const programRun plain = runProgram(command(r, tmp.at("plain")));
        const programRun quiet = runOnTerminal(command(r, tmp.at("quiet"), {"--quiet"}));
        ASSERT_EQ(plain.code, 0) << r.name << "\n" << plain.err;
        EXPECT_EQ(shown.code, plain.code) << r.name;
        EXPECT_EQ(quiet.code, plain.code) << r.name;
        // One line, rewritten in place and cleared at the end.
        EXPECT_NE(shown.err.find(r.line), std::string::npos) << r.name << "\n" << shown.err;
        EXPECT_EQ(shown.err.rfind("\r", 0), 0u) << r.name;
        EXPECT_TRUE(shown.err.ends_with("\r\x1b[K")) << r.name << "\n" << shown.err;
        EXPECT_EQ(shown.err.find('\n'), std::string::npos) << r.name;
        EXPECT_EQ(plain.err, "") << r.name;
        EXPECT_EQ(quiet.err, "") << r.name;
        EXPECT_EQ(shown.out, plain.out) << r.name;
        EXPECT_EQ(quiet.out, plain.out) << r.name;
        EXPECT_EQ(tmp.read(std::string("shown") + r.written), tmp.read(std::string("plain") + r.written)) << r.name;
        EXPECT_NE(tmp.read(std::string("plain") + r.written), "") << r.name;
    }
}

// The stage report and the line on one terminal: at the end it shows what a run without the
// line shows, at widths where the report's labels end within a row, wrap, or fill a row exactly.
TEST(Progress, BesideTheStageReportTheScreenIsAsWithoutIt) {
    REALDATA_OR_SKIP("stl");
    scopedEnv soon("CALVORA_PROGRESS_AFTER_MS", "0");
    // On one thread the gap stage of this crown lasts about a second here, several turns of the
    // line; at 100 columns the report's labels fill their rows, at 80 they wrap.
    const std::vector<std::string> args = {CALVORA_EXE, "geometry", "undercut", "opt",
                                           realdata::dir("stl") + "/2134356crown.stl", "--roi-down", "--set",
                                           "opt_n_thr=1"};
    const programRun plain = runProgram(args);
    ASSERT_EQ(plain.code, 0) << plain.err;
    // What a terminal gets of the plain run's output: its line ends as CR LF.
    std::string sent;
    for (const char c : plain.out) sent += c == '\n' ? std::string("\r\n") : std::string(1, c);
    // The stage report's times differ from run to run, in their digits and the blanks that
    // align them.
    const auto masked = [](std::vector<std::string> lines) {
        for (std::string& l : lines) {
            std::replace_if(l.begin(), l.end(), [](char c) { return c >= '0' && c <= '9'; }, '#');
            for (size_t at; (at = l.find(" #")) != std::string::npos;) l[at] = '#';
        }
        return lines;
    };
    for (const int width : {100, 80}) {
        const programRun shown = runOnTerminal(args, true, width);
        EXPECT_EQ(shown.code, 0) << width;
        vtScreen got(24, width), want(24, width);
        got.feed(shown.err);
        want.feed(sent);
        ASSERT_EQ(got.unknown, "") << width;
        EXPECT_EQ(masked(got.lines()), masked(want.lines())) << width;
        EXPECT_NE(shown.err.find(" %\x1b[K"), std::string::npos) << width << ": the line never showed";
    }
}

TEST(Progress, WorkShorterThanTheWaitStaysQuiet) {
    // A wait that any machine's run of the small sample ends within.
    scopedEnv late("CALVORA_PROGRESS_AFTER_MS", "60000");
    const programRun o = runOnTerminal({CALVORA_EXE, "nest", kSamples + "/nesting/scene.xml"});
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.err, "");
}

TEST(Pictures, DrawingsCarryTheirKey) {
    const struct {
        std::vector<std::string> args;
        std::vector<const char*> key;
    } cases[] = {
        {{"geometry", "pins", kSamples + "/geometry/pins.xml", "--svg"},
         {"part contour", "part outline", "contact stretch", "contact chain", "support", ">pin<"}},
        {{"nest", kSamples + "/nesting/scene.xml", "--svg"},
         {">blank<", "nesting outline", "slot boundary", "exclude area", "milling outline", "part placed",
          "part in the blank"}},
    };
    for (const auto& c : cases) {
        tempFolder tmp;
        std::vector<std::string> args = {CALVORA_EXE};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(tmp.at("picture.svg"));
        const programRun o = runProgram(args);
        ASSERT_EQ(o.code, 0) << c.args[0] << "\n" << o.err;
        const std::string svg = tmp.read("picture.svg");
        for (const char* text : c.key) EXPECT_NE(svg.find(text), std::string::npos) << c.args[0] << ": " << text;
        EXPECT_TRUE(svg.ends_with("</g>\n</svg>\n")) << c.args[0];
    }
}
