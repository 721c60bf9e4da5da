// calvora geometry pins end to end on the sample job and on broken jobs.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

namespace {

// Runs the calvora program as a child with "geometry pins" and judges it by exit code, console
// text and the files it writes. Each test puts its jobs and results in a temporary folder of its
// own, and runPins supplies the fixed start of the command line. The sample job covers normal
// output; small jobs written inline cover refusals, shapes that repeat their first point, and
// coordinates near 1e30.
const std::string kJob = CALVORA_SAMPLES "/geometry/pins.xml";

// Takes the arguments by value, so putting the program and its two subcommand words in front
// leaves the caller's list alone.
programRun runPins(std::vector<std::string> args) {
    args.insert(args.begin(), {CALVORA_EXE, "geometry", "pins"});
    return runProgram(std::move(args));
}

} // namespace

TEST(PinsCommand, SampleJobWithResultAndDrawing) {
    tempFolder tmp;
    const programRun o = runPins({kJob, "--out", tmp.at("result.xml"), "--svg", tmp.at("pins.svg")});
    // An ASSERT, because after a failed run the checks on the two written files would only add
    // noise.
    ASSERT_EQ(o.code, 0) << o.err;
    // One string across the line breaks also fixes the order: the status comes first and the pairs
    // follow it directly.
    EXPECT_NE(o.out.find("status 0\npair 1 0\npair 2 1\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("part 0 contacts 1 supports 1 pins 4 dropped 0"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("part 2 contacts 1 supports 1 pins 0"), std::string::npos) << o.out;
    const std::string result = tmp.read("result.xml");
    EXPECT_NE(result.find("<pair a=\"2\" b=\"1\""), std::string::npos);
    EXPECT_NE(result.find("<support part=\"1\""), std::string::npos);
    EXPECT_NE(tmp.read("pins.svg").find("<svg"), std::string::npos);

    // With --part 1 the pairs are seen from that part: it stands first in both, where the full run
    // lists the second pair as 2 1.
    const programRun one = runPins({kJob, "--part", "1", "--resolution", "0.05"});
    ASSERT_EQ(one.code, 0) << one.err;
    EXPECT_NE(one.out.find("pair 1 0\npair 1 2\n"), std::string::npos) << one.out;
}

TEST(PinsCommand, FailuresAndBadJobs) {
    tempFolder tmp;
    // Exit code 4 goes with jobs refused while being read, 2 with jobs that were read but for
    // which the calculation returned an error. So "nan" passes as a number and fails later, while
    // "x" and "1-1" fail at once.
    const struct {
        const char* text;
        int code;
        const char* err;
    } cases[] = {
        {"<pinjob><part><contour>0 0 1 0 1 1</contour></part></pinjob>", 4, "part 0: <part>: no <outline>"},
        {"<pinjob><part><contour>0 0 x</contour><outline/></part></pinjob>", 4, "\"x\" is not a number"},
        {"<pinjob><part kind=\"0.5\"><contour/><outline/></part></pinjob>", 4, "not a whole number"},
        {"<other/>", 4, "the root element must be <pinjob>"},
        {"<pinjob>", 4, "pins.xml"},
        {"<pinjob/>", 2, "DetPinsEntry returned -1"},
        {"<pinjob><part><contour>0 0 1 0 nan 1</contour><outline>0 0 1 0 1 1</outline></part></pinjob>", 2,
         "returned -20: a coordinate is not finite"},
        {"<pinjob><part><contour>0 0 1 0 1 1</contour><outline>0 0 1 0 1-1</outline></part></pinjob>", 4,
         "part 0: <outline>: \"1-1\" is not a number"},
    };
    // Each case overwrites the same pins.xml, which is why the unclosed <pinjob> can expect that
    // file name in its message.
    for (const auto& c : cases) {
        tmp.write("pins.xml", c.text);
        const programRun o = runPins({tmp.at("pins.xml")});
        EXPECT_EQ(o.code, c.code) << c.text << "\n" << o.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << o.err;
    }
    // An option lacking its value has a code of its own, apart from both kinds of bad job.
    EXPECT_EQ(runPins({kJob, "--part"}).code, 64);
}

TEST(PinsCommand, AClosedShapeMayRepeatItsFirstPoint) {
    // Two 10 mm squares side by side; every shape given with its first point again at its end,
    // in either direction, gives the result of the shapes without it.
    const auto job = [](bool repeat, bool reversed) {
        // Grows the square by g on each side. With g = 0.6 the outlines span -0.6 to 10.6 and 9.9
        // to 21.1 in x, so they overlap by 0.7 although the contours stay 0.5 apart.
        const auto shape = [&](const char* tag, double x, double g) {
            std::vector<std::string> pts;
            const std::pair<double, double> corners[] = {{x - g, -g}, {x + 10 + g, -g}, {x + 10 + g, 10 + g}, {x - g, 10 + g}};
            for (const auto& [px, py] : corners)
                pts.push_back(std::to_string(px) + " " + std::to_string(py) + " ");
            if (reversed) std::reverse(pts.begin(), pts.end());
            // Must come after the reversal: it then repeats the corner the reversed list starts
            // with, and the runs with and without the repeat start at the same corner.
            if (repeat) pts.push_back(pts.front());
            std::string text = std::string("<") + tag + ">";
            for (const std::string& p : pts) text += p;
            return text + "</" + tag + ">";
        };
        std::string text = "<pinjob>";
        for (const double x : {0.0, 10.5})
            text += "<part pinCount=\"4\">" + shape("contour", x, 0) + shape("outline", x, 0.6) + "</part>";
        return text + "</pinjob>";
    };
    tempFolder tmp;
    // Both runs use the same file names, so a path in the output can't make them differ. The check
    // inside is an EXPECT because ASSERT needs a function returning void.
    const auto result = [&](bool repeat, bool reversed) {
        tmp.write("job.xml", job(repeat, reversed));
        const programRun o = runPins({tmp.at("job.xml"), "--out", tmp.at("result.xml")});
        EXPECT_EQ(o.code, 0) << o.err;
        return o.out + tmp.read("result.xml");
    };
    for (const bool reversed : {false, true}) {
        const std::string plain = result(false, reversed);
        // Without this, two runs that placed no pins would compare equal and prove nothing.
        ASSERT_NE(plain.find("pins 4"), std::string::npos) << plain;
        EXPECT_EQ(result(true, reversed), plain) << reversed;
    }
}

TEST(PinsCommand, FarCoordinatesAreWrittenWhole) {
    // A part 1e30 from the origin, pins along a zone: every number of the result and the
    // drawing is written in full, however many digits it takes.
    tempFolder tmp;
    // The contour is a diamond whose edges satisfy |x| + |y| = 1e30, the outline the same shape at
    // twice the size.
    tmp.write("far.xml", "<pinjob><part pinCount=\"4\"><contour>1e30 0 0 1e30 -1e30 0 0 -1e30</contour>"
                         "<outline>2e30 0 0 2e30 -2e30 0 0 -2e30</outline><zone>1e30 0</zone>"
                         "<segment>0 0 1 1</segment></part></pinjob>");
    const programRun o = runPins({tmp.at("far.xml"), "--out", tmp.at("result.xml"), "--svg", tmp.at("far.svg")});
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_NE(o.out.find("pins 4"), std::string::npos) << o.out;
    const std::string result = tmp.read("result.xml");
    size_t pins = 0;
    for (size_t at = result.find("<pin>"); at != std::string::npos; at = result.find("<pin>", at + 1), ++pins) {
        // Skips the five characters of "<pin>" and takes the text up to the next tag, which must
        // begin with four numbers.
        std::istringstream text(result.substr(at + 5, result.find('<', at + 5) - at - 5));
        double ax = 0, ay = 0, bx = 0, by = 0;
        ASSERT_TRUE(text >> ax >> ay >> bx >> by) << text.str();
        EXPECT_NEAR(std::fabs(ax) + std::fabs(ay), 1e30, 1e21) << text.str();  // on the contour
        // Doubles near 1e30 lie about 1.4e14 apart, so adding 2.0 changes nothing; the tolerance
        // of 1e21 is one part in 1e9.
        EXPECT_NEAR(bx, ax, 1e21) << text.str();  // 2.0 further out: the same double here
        EXPECT_NEAR(by, ay, 1e21) << text.str();
    }
    // Also catches a result without any <pin>, for which the loop would check nothing.
    EXPECT_EQ(pins, 4u);
    // The contour's first corner, 3e30 right of the drawing's left edge (the outline's) and
    // 2e30 below its top, each number whole.
    char corner[200];
    // Each number takes 36 characters, 31 digits before the point and ".0000" after it, so the
    // text of 82 characters fits the buffer. At this size the added 3.0 is lost in rounding.
    std::snprintf(corner, sizeof corner, "points=\"%.4f,%.4f ", 1e30 + 2e30 + 3.0, 2e30 + 3.0);
    EXPECT_NE(tmp.read("far.svg").find(corner), std::string::npos) << corner;
}
