// calvora mesh info|convert end to end.
#include <gtest/gtest.h>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "realdata.h"
#include "runProgram.h"
#include "tempFolder.h"

namespace {

// Runs the calvora program as a child process on small STL files and checks its exit code and
// printed text. Each test makes its own temporary folder, writes its input there and goes through
// this helper, which puts the program path in front of the arguments. The info subcommand also
// serves to inspect what convert has written, so the round trip depends on the order of its runs.
// Failures are told apart by code: 2 for input that cannot be read, 64 for arguments that are
// refused.
programRun runCalvora(std::vector<std::string> args) {
    args.insert(args.begin(), CALVORA_EXE);
    return runProgram(std::move(args));
}

// An open square of two triangles; the second corner of the second triangle a hair off, so
// unwelded the two touch in one corner only (two boundary loops).
const char* kSquare =
    "solid sq\n"
    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 1 1 0\nendloop\nendfacet\n"
    "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1.001 1 0\nvertex 0 1 0\nendloop\nendfacet\n"
    "endsolid sq\n";

} // namespace

TEST(MeshCommand, InfoBeforeAndAfterWelding) {
    tempFolder tmp;
    tmp.file("sq.stl", kSquare);
    programRun o = runCalvora({"mesh", "info", tmp.at("sq.stl")});
    EXPECT_EQ(o.code, 0) << o.err;
    // The whole text is compared, so the order of the lines counts too. With tolerance 0 only
    // identical corners merge: of six file points the two at 0 0 0 become one, leaving 5.
    EXPECT_EQ(o.out, "file: " + tmp.at("sq.stl") +
                         "\nformat: ASCII STL\nfile triangles: 2\nfile points: 6\nweld tolerance: 0\npoints: 5\n"
                         "triangles: 2\ndropped triangles: 0\nbox min: 0 0 0\nbox max: 1.001 1 0\nboundary loops: 2\n");

    // The corners at x 1 and x 1.001 lie 0.001 apart, within 0.01, so they merge as well: 4
    // points, and the triangles now share an edge.
    o = runCalvora({"mesh", "info", tmp.at("sq.stl"), "--weld", "0.01"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("\npoints: 4\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nweld tolerance: 0.01\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("\nboundary loops: 1\n"), std::string::npos) << o.out;
}

TEST(MeshCommand, ConvertRoundTrip) {
    tempFolder tmp;
    tmp.file("sq.stl", kSquare);
    programRun o = runCalvora({"mesh", "convert", tmp.at("sq.stl"), tmp.at("sq.3DF"), "--weld", "0.01"});
    ASSERT_EQ(o.code, 0) << o.err;
    // No weld option here: 4 file points show that the conversion stored the welded mesh.
    o = runCalvora({"mesh", "info", tmp.at("sq.3DF")});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("format: 3DF\nchunks: 1\nfile triangles: 2\nfile points: 4\n"), std::string::npos) << o.out;
    o = runCalvora({"mesh", "convert", tmp.at("sq.3DF"), tmp.at("back.stl")});
    ASSERT_EQ(o.code, 0) << o.err;
    o = runCalvora({"mesh", "info", tmp.at("back.stl")});
    // Binary STL repeats the corners for each triangle, so 2 triangles give 6 file points again.
    // They still merge to 4 at tolerance 0 because the welded corners were written with equal
    // coordinates.
    EXPECT_NE(o.out.find("format: binary STL\nfile triangles: 2\nfile points: 6\nweld tolerance: 0\npoints: 4\n"),
              std::string::npos)
        << o.out;
}

TEST(MeshCommand, ExitCodes) {
    tempFolder tmp;
    tmp.file("bad.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 nan\n");
    programRun o = runCalvora({"mesh", "info", tmp.at("bad.stl")});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, "calvora: Error reading file " + tmp.at("bad.stl") + ": line 4: a coordinate is not a finite number\n");

    o = runCalvora({"mesh", "info", tmp.at("missing.stl")});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("not found"), std::string::npos) << o.err;

    tmp.file("sq.stl", kSquare);
    o = runCalvora({"mesh", "convert", tmp.at("sq.stl"), tmp.at("out.obj")});
    EXPECT_EQ(o.code, 64);
    o = runCalvora({"mesh", "info", tmp.at("sq.stl"), "--weld", "-1"});
    EXPECT_EQ(o.code, 64);
    o = runCalvora({"mesh", "info"});
    EXPECT_EQ(o.code, 64);
    // A folder in the way of the output: refused before anything is read or written.
    qx::directory(qx::string::fromUtf8(tmp.at("dir.stl"))).create();
    // The input is a good file, so the refusal can only come from the output path.
    o = runCalvora({"mesh", "convert", tmp.at("sq.stl"), tmp.at("dir.stl")});
    EXPECT_EQ(o.code, 64);
    EXPECT_NE(o.err.find("OUT: " + tmp.at("dir.stl") + ": a folder, not a file"), std::string::npos) << o.err;
}

TEST(MeshCommand, RealCrown) {
    REALDATA_OR_SKIP("stl");
    const std::string crown = realdata::dir("stl") + "/2134356crown.stl";
    programRun o = runCalvora({"mesh", "info", crown, "--weld", "0.01"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("format: binary STL\n"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("boundary loops: 1\n"), std::string::npos) << o.out;
}
