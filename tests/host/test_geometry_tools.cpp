// calvora geometry clip | abutment | region-mask | mill-direction end to end.
#include <gtest/gtest.h>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

namespace {

const std::string kSamples = CALVORA_SAMPLES "/geometry/";

programRun geometry(std::vector<std::string> args) {
    args.insert(args.begin(), {CALVORA_EXE, "geometry"});
    return runProgram(std::move(args));
}

size_t lineCount(const std::string& text) {
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The number on the line "KEY value" of a tool's output; no number when the line is missing.
double resultField(const std::string& out, const std::string& key) {
    const size_t at = ("\n" + out).find("\n" + key + " ");
    return at == std::string::npos ? std::nan("") : std::stod(out.substr(at + key.size() + 1));
}

// A 4 x 4 grid of unit squares (two triangles each) as ASCII STL.
std::string gridStl() {
    std::ostringstream s;
    s << "solid grid\n";
    auto facet = [&](double ax, double ay, double bx, double by, double cx, double cy) {
        s << "facet normal 0 0 1\nouter loop\nvertex " << ax << " " << ay << " 0\nvertex " << bx << " " << by
          << " 0\nvertex " << cx << " " << cy << " 0\nendloop\nendfacet\n";
    };
    for (int j = 0; j < 4; ++j)
        for (int i = 0; i < 4; ++i) {
            facet(i, j, i + 1, j, i + 1, j + 1);
            facet(i, j, i + 1, j + 1, i, j + 1);
        }
    s << "endsolid grid\n";
    return s.str();
}

} // namespace

// Kept indices are the STL's own triangle numbers, also beside collapsed triangles (two equal
// corners) that the reader leaves out: the grid's triangles 0 to 31 stand at 1 to 9 and 11 to 33.
TEST(GeometryTools, KeptIndicesAreTheFiles) {
    tempFolder tmp;
    const std::string collapsed =
        "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 1 0 0\nendloop\nendfacet\n";
    std::string grid = gridStl();
    size_t at = grid.find('\n') + 1;
    grid.insert(at, collapsed);
    for (int k = 0; k < 10; ++k) at = grid.find("endfacet\n", at) + 9;
    grid.insert(at, collapsed);
    tmp.write("grid.stl", grid);
    tmp.write("square.pol", "0.5 0.5\n3.5 0.5\n3.5 3.5\n0.5 3.5\n");
    // Inside: the middle squares, grid triangles 10, 11, 12, 13, 18, 19, 20, 21.
    programRun o = geometry({"clip", tmp.at("grid.stl"), tmp.at("square.pol"), "--classes", "i", "--choice", "a",
                             "--out", tmp.at("kept.txt")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(tmp.read("kept.txt"), "12\n13\n14\n15\n20\n21\n22\n23\n");
    o = geometry({"region-mask", tmp.at("grid.stl"), tmp.at("square.pol"), "--cell", "0.25", "--height", "-1",
                  "--region-filter", "ir", "--height-filter", "u", "--out", tmp.at("mask.txt")});
    ASSERT_EQ(o.code, 0) << o.err;
    std::string all;
    for (int k = 1; k <= 33; ++k)
        if (k != 10) all += std::to_string(k) + "\n";
    EXPECT_EQ(tmp.read("mask.txt"), all);
}

TEST(GeometryTools, ClipAndRegionMask) {
    tempFolder tmp;
    tmp.write("grid.stl", gridStl());
    tmp.write("square.pol", "0.5 0.5\n3.5 0.5\n3.5 3.5\n0.5 3.5\n");
    // Inside the square: the 2 x 2 middle squares; across: the ring of 12 around them.
    const struct { const char* classes; const char* count; } clips[] = {{"i", "count 8\n"}, {"r", "count 24\n"},
                                                                          {"o", ""}};
    for (const auto& c : clips) {
        const programRun o = geometry({"clip", tmp.at("grid.stl"), tmp.at("square.pol"), "--classes", c.classes,
                                       "--choice", "a", "--out", tmp.at("kept.txt"), "--stl-out", tmp.at("kept.stl")});
        if (*c.count == '\0') {
            EXPECT_EQ(o.code, 2) << o.out;
            EXPECT_EQ(o.out, "status -11\n");
            EXPECT_NE(o.err.find("clp_msh returned -11: no triangle of the selected classes"), std::string::npos);
            continue;
        }
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, std::string("status 0\n") + c.count);
        EXPECT_EQ(lineCount(tmp.read("kept.txt")), std::stoul(c.count + 6));
        EXPECT_EQ(tmp.read("kept.stl").size(), 84 + 50 * std::stoul(c.count + 6));
    }

    // At a cell of a quarter the boundary cells reach half a cell beyond the square.
    programRun o = geometry({"region-mask", tmp.at("grid.stl"), tmp.at("square.pol"), "--cell", "0.25", "--height",
                             "-1", "--region-filter", "ir", "--height-filter", "u", "--out", tmp.at("mask.txt")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "status 0\nkept 32 of 32\n");
    EXPECT_EQ(lineCount(tmp.read("mask.txt")), 32u);
    o = geometry({"region-mask", tmp.at("grid.stl"), tmp.at("square.pol"), "--cell", "0.25", "--height", "1",
                  "--region-filter", "--", "--height-filter", "u", "--3d"});
    EXPECT_EQ(o.out, "status 0\nkept 0 of 32\n");
    // A cell of 0 is known wrong before the library runs; one too fine for the grid only the
    // library can tell.
    o = geometry({"region-mask", tmp.at("grid.stl"), tmp.at("square.pol"), "--cell", "0", "--height", "0",
                  "--region-filter", "i", "--height-filter", "-"});
    EXPECT_EQ(o.code, 64);
    EXPECT_NE(o.err.find("--cell: 0 is not allowed: above 0"), std::string::npos) << o.err;
    o = geometry({"region-mask", tmp.at("grid.stl"), tmp.at("square.pol"), "--cell", "1e-9", "--height", "0",
                  "--region-filter", "i", "--height-filter", "-"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.out, "status -6\n");
    EXPECT_NE(o.err.find("clipMsh2d returned -6: grid"), std::string::npos) << o.err;
}

TEST(GeometryTools, AbutmentAndMillDirection) {
    tempFolder tmp;
    programRun o = geometry({"abutment", kSamples + "abutment.pol", "--threshold", "5", "--step", "0.5"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out.rfind("status 0\npoint ", 0), 0u) << o.out;
    // A negative threshold is known wrong before the library runs.
    o = geometry({"abutment", kSamples + "abutment.pol", "--threshold", "-1"});
    EXPECT_EQ(o.code, 64);
    EXPECT_NE(o.err.find("--threshold: -1 is not allowed: 0 or more"), std::string::npos) << o.err;
    tmp.write("two.pol", "<a>\n0 0\n1 0\n1 1\n</a>\n<b>\n0 0\n1 0\n1 1\n</b>\n");
    o = geometry({"abutment", tmp.at("two.pol"), "--threshold", "1"});
    EXPECT_EQ(o.code, 4);
    EXPECT_NE(o.err.find("expected one contour"), std::string::npos) << o.err;

    o = geometry({"mill-direction", kSamples + "normals.txt"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(lineCount(o.out), 34u);
    EXPECT_NEAR(resultField(o.out, "halfAngle"), 25, 1e-4) << o.out;
    EXPECT_NEAR(resultField(o.out, "theta"), 12, 1e-4) << o.out;
    EXPECT_NE(o.out.find("\nrotation.22 "), std::string::npos) << o.out;
    // A box without (0, 0): the start value is the largest double.
    o = geometry({"mill-direction", kSamples + "normals.txt", "--set", "nxn_Box=5,0,40,360", "--set", "amo_Max=0"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("\nstartAngle nan\n"), std::string::npos) << o.out;
    const struct { std::vector<std::string> args; int code; const char* err; } cases[] = {
        {{"--set", "amo_Dxy=0"}, 64, "--set amo_Dxy=0: 0 is not allowed: above 0"},
        {{"--set", "nxn_Dxx=1e-9"}, 2, "fit_Con returned -3"},
        {{"--set", "nxn_Box=1,2,3"}, 64, "four numbers"},
        {{"--set", "amo_Max=1.5"}, 64, "expected a whole number, not \"1.5\""},
        {{"--set", "ini_Req=1"}, 64, "not one of"},
        {{"--set", "amo_Eps"}, 64, "NAME=VALUE"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"mill-direction", kSamples + "normals.txt"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        o = geometry(args);
        EXPECT_EQ(o.code, c.code) << c.args[1];
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.args[1] << ": " << o.err;
    }
    // Normals of any length are taken by their direction, a vector 0 has none: each file gives the
    // cone that its unit normals give, (0 0 1) with (0 .7071 .7071) or with (0 sin 1 cos 1) degree.
    // Nearly unit ones too: as written, 1.00005 passed over every normal within 0.8 degrees of a
    // direction (half angle 0) and 0.99995 widened the cone to 0.76.
    const struct { const char* normals; double cone; } scaled[] = {
        {"0 0 1\n0 0.7071067811865476 0.7071067811865476\n", 22.5},
        {"0 0 2\n0 0.2 0.2\n", 22.5},
        {"0 0 0.5\n0 0 0\n0 1e300 1e300\n", 22.5},
        {"0 0 1.00005\n0 0.017453279 0.999897688\n", 0.5},
        {"0 0 0.99995\n0 0.017451534 0.999797703\n", 0.5},
    };
    for (const auto& c : scaled) {
        tmp.write("scaled.txt", c.normals);
        o = geometry({"mill-direction", tmp.at("scaled.txt")});
        ASSERT_EQ(o.code, 0) << o.err;
        EXPECT_NEAR(resultField(o.out, "halfAngle"), c.cone, 1e-4) << c.normals << o.out;
        EXPECT_NEAR(resultField(o.out, "theta"), c.cone, 1e-4) << c.normals << o.out;
    }
    tmp.write("bad.txt", "0 0 1\n0 x 1\n");
    o = geometry({"mill-direction", tmp.at("bad.txt")});
    EXPECT_EQ(o.code, 4);
    EXPECT_NE(o.err.find(tmp.at("bad.txt") + ":2:"), std::string::npos) << o.err;
}

// One mesh as STL and as the 3DF that `mesh convert` writes of it gives one direction: the 3DF
// was read as a normals file and refused at its first line.
TEST(GeometryTools, MillDirectionOfAMeshAsStlAnd3df) {
    tempFolder tmp;
    const std::string stl = CALVORA_SAMPLES "/meshes/tetra.stl";
    ASSERT_EQ(runProgram({CALVORA_EXE, "mesh", "convert", stl, tmp.at("tetra.3DF")}).code, 0);
    const programRun fromStl = geometry({"mill-direction", stl});
    ASSERT_EQ(fromStl.code, 0) << fromStl.err;
    const programRun from3df = geometry({"mill-direction", tmp.at("tetra.3DF")});
    EXPECT_EQ(from3df.code, 0) << from3df.err;
    EXPECT_EQ(from3df.out, fromStl.out);
}

// A mesh without triangles, or normals that are all 0, hand the libraries empty arrays, not
// missing ones: the status names what the mesh read lacks (a collapsed triangle leaves no point).
TEST(GeometryTools, EmptyMeshesAndNormalsAreNamedAsEmpty) {
    tempFolder tmp;
    tmp.write("none.stl", "solid none\nendsolid none\n");
    tmp.write("flat.stl", "solid flat\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 0 0 0\nvertex 0 0 0\n"
                          "endloop\nendfacet\nendsolid flat\n");
    tmp.write("square.pol", "0.5 0.5\n3.5 0.5\n3.5 3.5\n0.5 3.5\n");
    tmp.write("zero.txt", "0 0 0\n");
    const struct { std::vector<std::string> args; const char* err; } cases[] = {
        {{"region-mask", tmp.at("none.stl")}, "clipMsh2d returned -3: mesh without vertices"},
        {{"region-mask", tmp.at("flat.stl")}, "clipMsh2d returned -3: mesh without vertices"},
        {{"region-mask", tmp.at("flat.stl"), "--3d"}, "clipMsh3d returned -3: mesh without vertices"},
        {{"mill-direction", tmp.at("flat.stl")}, "fit_Con returned -2: no normals"},
        {{"mill-direction", tmp.at("zero.txt")}, "fit_Con returned -2: no normals"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = c.args;
        if (args[0] == "region-mask")
            args.insert(args.begin() + 2, {tmp.at("square.pol"), "--cell", "0.25", "--height", "0", "--region-filter",
                                           "i", "--height-filter", "-"});
        const programRun o = geometry(args);
        EXPECT_EQ(o.code, 2) << c.err;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.err << ": " << o.err;
    }
}
