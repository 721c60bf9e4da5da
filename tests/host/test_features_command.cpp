// calvora geometry features end to end on the sample abutment.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

namespace {

const std::string kAbutment = CALVORA_SAMPLES "/geometry/abutment_bore.stl";

programRun features(std::vector<std::string> args) {
    args.insert(args.begin(), {CALVORA_EXE, "geometry", "features"});
    return runProgram(std::move(args));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

} // namespace

TEST(FeaturesCommand, BothOnTheSample) {
    tempFolder tmp;
    const programRun o = features({"both", kAbutment, "--out", tmp.at("out"), "--dumps", tmp.at("dumps")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_LT(o.out.find("findScrewChannels result true\n"), o.out.find("findPrepLines result true\n")) << o.out;
    EXPECT_TRUE(has(o.out, "channel 1 cylinders 1 boundaries 2 abutmentBase 49 emergenceProfile 49\n")) << o.out;
    EXPECT_TRUE(has(o.out, "cylinder 1 centre ")) << o.out;
    EXPECT_TRUE(has(o.out, " axis 0.000000 0.000000 1.000000 radius 1.19")) << o.out;
    EXPECT_TRUE(has(o.out, " accepted!\n")) << o.out;
    // The rim that prep finds has every underside triangle on the bore's boundary: with the
    // channel found first, the library leaves it out, so both gives no line.
    EXPECT_FALSE(has(o.out, "\nline ")) << o.out;
    for (const char* f : {"out/channel_1_boundary_1.pol", "out/channel_1_boundary_2.pol",
                          "out/channel_1_abutmentBase.pol", "out/channel_1_emergenceProfile.pol",
                          "dumps/autoFeatureDetectAPI/findScrewChannels/1_abutmentbase.bnd",
                          "dumps/autoFeatureDetectAPI/findScrewChannels/1_1_upperBoundaryClv.bnd"})
        EXPECT_TRUE(std::filesystem::is_regular_file(tmp.at(f))) << f;
    // Every dump stays inside its folder.
    for (const auto& e : std::filesystem::recursive_directory_iterator(tmp.path))
        if (e.is_regular_file()) {
            const std::string p = e.path().string();
            EXPECT_TRUE(p.rfind(tmp.at("out/"), 0) == 0 || p.rfind(tmp.at("dumps/"), 0) == 0) << p;
        }
    const std::string base = tmp.read("out/channel_1_abutmentBase.pol");
    EXPECT_EQ(std::count(base.begin(), base.end(), '\n'), 49);
}

// The library's progress lines reach standard output half-way; a reader that has gone must not
// end the run before its files are written.
TEST(FeaturesCommand, AGoneReaderLeavesTheFilesWritten) {
    tempFolder tmp;
    const programRun o = runProgram({CALVORA_EXE, "geometry", "features", "both", kAbutment, "--out", tmp.at("out")},
                                    {}, closedPipe);
    EXPECT_EQ(o.code, 2);
    EXPECT_TRUE(has(o.err, "standard output could not be written")) << o.err;
    for (const char* f : {"out/channel_1_boundary_1.pol", "out/channel_1_emergenceProfile.pol"})
        EXPECT_TRUE(std::filesystem::is_regular_file(tmp.at(f))) << f;
}

TEST(FeaturesCommand, LinesAloneAndBadInput) {
    // Without the channel search the foot's outer rim is a line of the whole round.
    const programRun prep = features({"prep", kAbutment});
    ASSERT_EQ(prep.code, 0) << prep.err;
    EXPECT_TRUE(has(prep.out, "findPrepLines result true\nline 1 kind 1 points 49 length ")) << prep.out;
    EXPECT_FALSE(has(prep.out, "findScrewChannels"));

    tempFolder tmp;
    tmp.write("broken.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0\n");
    const programRun bad = features({"screws", tmp.at("broken.stl")});
    EXPECT_EQ(bad.code, 4);
    EXPECT_TRUE(has(bad.err, "broken.stl")) << bad.err;
    // An output or dump folder named through a file is refused before the run.
    for (const char* option : {"--out", "--dumps"}) {
        const programRun blocked = features({"screws", kAbutment, option, tmp.at("broken.stl")});
        EXPECT_EQ(blocked.code, 64) << option;
        EXPECT_TRUE(has(blocked.err, std::string(option) + ": not a folder: " + tmp.at("broken.stl"))) << blocked.err;
        EXPECT_FALSE(has(blocked.out, "findScrewChannels")) << option;
    }
    // A line that cannot be written after the work: the results stand, one failure line.
    std::filesystem::create_directories(tmp.at("taken/prepline_1.pol"));
    const programRun taken = features({"prep", kAbutment, "--out", tmp.at("taken")});
    EXPECT_EQ(taken.code, 2);
    EXPECT_TRUE(has(taken.out, "line 1 kind 1 ")) << taken.out;
    EXPECT_TRUE(taken.err.starts_with("calvora: Error writing file " + tmp.at("taken/prepline_1.pol"))) << taken.err;
    EXPECT_EQ(std::count(taken.err.begin(), taken.err.end(), '\n'), 1) << taken.err;
    EXPECT_EQ(features({"edges", kAbutment}).code, 64);
    EXPECT_EQ(features({"both"}).code, 64);
}
