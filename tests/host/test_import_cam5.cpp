// calvora import end to end with the CAM5 loader and the decryptor stand-in.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

namespace {

// A one-facet ASCII STL. The counts the tests expect come from it: three vertices give "points:
// 3", and one facet gives "triangles: 1" and the "1 triangles" of an additional mesh.
const char* kTriangle =
    "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
    "endsolid t\n";

// Packs the files into a container through the stand-in; answers the container's name.
std::string pack(const tempFolder& t, const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
    // The files are staged in a folder of their own, so the container holds just what the caller
    // listed and lands in t, not among its own contents.
    tempFolder staging;
    for (const auto& [file, bytes] : files) staging.write(file, bytes);
    const programRun r = runProgram({FAKE_CAM5_DECRYPTOR, "--pack", staging.path, t.at(name)});
    // EXPECT, since ASSERT returns without a value and can't stand in a function that returns a
    // string. After a failed pack the caller goes on with a name that may have no file behind it.
    EXPECT_EQ(r.code, 0) << r.err;
    return t.at(name);
}

// Both texts are pasted in unescaped, so a caller passes valid XML text. Several attachments go
// into one string, parted by CR LF as in the first test.
std::string info(const char* jobType, const char* attachments) {
    return std::string("<JobInfo><JobType>") + jobType + "</JobType><Attachments>" + attachments +
           "</Attachments></JobInfo>";
}

} // namespace

// Three attachments become one part: the model takes the container's name, and the two others
// become additional meshes numbered _2 and _3. They all hold the same triangle, so the test rests
// on names, order and counts, not on geometry. The quotes and blanks in the name must reach the
// report unchanged.
TEST(ImportCam5, JobWithOffsetAndTeeth) {
    tempFolder t;
    const std::string job = pack(t, "my \"job\" 1.cam5zip",
                                 {{"Surface_A.stl", kTriangle},
                                  {"Surface_I.stl", kTriangle},
                                  {"Surface_F.stl", kTriangle},
                                  {"JobInfo.cam5", info("53", "Surface_A.stl\r\nSurface_I.stl\r\nSurface_F.stl")}});
    const programRun o = runProgram({CALVORA_EXE, "import", job, "--full-denture"});
    ASSERT_EQ(o.code, 0) << o.err;
    const std::string head = "loader: loaderCam5.so\nname: my \"job\" 1\nmodelfile: my \"job\" 1.3df\n"
                             "reffile: my \"job\" 1.cam5zip\nmodelpath: " + t.path + "\npoints: 3\ntriangles: 1\nparttype: 0 cap_single\n"
                             "additional mesh: offset my \"job\" 1_2.3df 1 triangles\n"
                             "additional mesh: teeth my \"job\" 1_3.3df 1 triangles\nvisible: teeth\n";
    // Comparing the beginning fixes the order of the lines as well as their text, and leaves what
    // follows "visible: teeth" open. Output shorter than head fails the comparison rather than
    // throwing.
    EXPECT_EQ(o.out.substr(0, head.size()), head) << o.out;
}

// The point file is in another position than the job, and its curves must be moved over. Tooth 11
// is centred at (0, 0) in the file and at (10, 10) in the job, so contour D's first point 0 0 3 is
// expected at 10 10 3, and K's 0 0 0 at 10 10 0.
TEST(ImportCam5, JobWithMarginPointFile) {
    tempFolder t;
    // The job's margin: a square around (10, 10); the file's tooth 11 a square around the origin.
    const std::string margin = "9 9 0\r\n11 9 0\r\n11 11 0\r\n9 11 0";
    // The order name "Ord 7" ties the job to "ORD 7_margins.pts", in other letter case and with a
    // suffix. "Ord 8.pts" has no contours D and K, so taking it by mistake would lose both feature
    // curves.
    const std::string jobInfo =
        "<JobInfo><JobType>53</JobType><Attachments>Surface_A.stl</Attachments><DentalScheme>11</DentalScheme>"
        "<OrderName>Ord 7</OrderName><Curves><Curve><Type>C1</Type><Direction>0 0 1</Direction><Points>" +
        margin + "</Points></Curve></Curves></JobInfo>";
    const std::string job = pack(t, "case.cam5zip", {{"Surface_A.stl", kTriangle}, {"JobInfo.cam5", jobInfo}});
    const std::string square = "-1 -1 0\n1 -1 0\n1 1 0\n-1 1 0\n";
    t.write("ORD 7_margins.pts", "contour Q\n5 5 5\n6 6 6\ncontour 11\n" + square + "contour Q\n" + square +
                                     "contour D\n0 0 3\n1 0 3\n1 1 3\ncontour K\n0 0 0\n1 0 0\n");
    t.write("Ord 8.pts", "contour 11\n" + square + "contour Q\n" + square);
    const programRun o = runProgram({CALVORA_EXE, "import", job, "--full-denture"});
    ASSERT_EQ(o.code, 0) << o.err;
    // One string, so the four lines must follow each other directly. The job's direction 0 0 1 is
    // expected reversed, and the five-point line is a square closed by repeating its first point.
    const std::string lines =
        "prepline: type 32, 4 points, first 9 9 0, last 9 11 0, direction 0 0 -1, undercut no\n"
        "prepline: type 1, 5 points, first 9 9 0, last 9 9 0, direction 0 0 -1, undercut yes\n"
        "feature curve: type 3, 3 points, first 10 10 3\n"
        "feature curve: type 1, 2 points, first 10 10 0\n";
    EXPECT_NE(o.out.find(lines), std::string::npos) << o.out;
}

TEST(ImportCam5, ExitCodes) {
    tempFolder t;
    const std::string good = pack(t, "good.cam5zip", {{"Surface_A.stl", kTriangle}, {"JobInfo.cam5", info("33", "Surface_A.stl")}});
    const std::string three = pack(t, "three.cam5zip", {{"Surface_A.stl", kTriangle},
                                                        {"JobInfo.cam5", info("33", "Surface_A.stl")},
                                                        {".exitcode", "3"}});
    const std::string other = pack(t, "other.cam5zip", {{"Surface_A.stl", kTriangle}, {"JobInfo.cam5", info("12", "Surface_A.stl")}});
    struct row {
        std::vector<std::string> args;
        int code;
        // Looked for anywhere in the text. An empty string is found in any text, so the success
        // row gets its real check from the comparison with "" at the end of the loop.
        std::string why;  // on standard error
    };
    // The container without the switch has two rows because a row holds one text: first the
    // general refusal, then the loader's own reason.
    const row rows[] = {
        {{good, "--full-denture"}, 0, ""},
        {{good}, 1, "no loader takes this file"},  // the switch is off
        {{good}, 1, "[partLoaderCAM5::load] " + good + ": full-denture handling is off in the load options\n"},
        {{three, "--full-denture"}, 1, "ended with 3 on"},
        {{other, "--full-denture"}, 1, "job type 12 is not one the loader knows"},
        {{t.at("missing.cam5zip"), "--full-denture"}, 2, "File " + t.at("missing.cam5zip") + " not found!\n"},
    };
    for (const row& r : rows) {
        std::vector<std::string> args = {CALVORA_EXE, "import"};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const programRun o = runProgram(args);
        EXPECT_EQ(o.code, r.code) << r.args[0] << "\n" << o.err;
        EXPECT_NE(o.err.find(r.why), std::string::npos) << r.args[0] << "\n" << o.err;
        // A file that is not taken still gets an answer on standard output. The missing file ends
        // with 2 and its output is not compared here.
        if (r.code == 1) {
            EXPECT_EQ(o.out, "taken: no\n");
        }
        // The exocad loader's reason for passing over a container is no news once another takes it.
        if (r.code == 0) {
            EXPECT_EQ(o.err, "") << r.args[0];
        }
    }
}

// A two-colour disc job with its sibling beside it, both packed by the stand-in.
TEST(ImportCam5, DiscJobWithItsSibling) {
    tempFolder t, disc, mono;
    // The identity but for m13 = 5. The base transformation expected below has 0 in that place.
    const std::string matrix = "<TransformationMatrix><m00>1</m00><m01>0</m01><m02>0</m02><m03>0</m03><m10>0</m10>"
                               "<m11>1</m11><m12>0</m12><m13>5</m13><m20>0</m20><m21>0</m21><m22>1</m22><m23>0</m23>"
                               "<m30>0</m30><m31>0</m31><m32>0</m32><m33>1</m33></TransformationMatrix>";
    disc.write("Surface_A.stl", kTriangle);
    disc.write("JobInfo.cam5",
               "<JobInfo><JobType>56</JobType><Attachments>Surface_A.stl</Attachments><DentalScheme>3-4</DentalScheme>"
               "<Curves><Curve><Type>C1</Type><Direction>0 0 1</Direction><Points>0 0 1\r\n1 0 1\r\n1 1 1</Points>"
               "</Curve></Curves><GlobalInsertionDirection>0 1 1</GlobalInsertionDirection><Color>B2 / x</Color>"
               "<ValidationSettings><Property name=\"MaterialID\" value=\"Zr\"/></ValidationSettings></JobInfo>");
    mono.write("JobInfo.cam5", "<JobInfo>" + matrix + "</JobInfo>");
    const std::string job = t.at("7 bicolor-disc.cam5zip");
    const programRun packed = runProgram({FAKE_CAM5_DECRYPTOR, "--pack", disc.path, job, mono.path});
    ASSERT_EQ(packed.code, 0) << packed.err;
    ASSERT_TRUE(std::filesystem::exists(t.at("7 monoblock.cam5zip")));
    const programRun o = runProgram({CALVORA_EXE, "import", job, "--full-denture"});
    ASSERT_EQ(o.code, 0) << o.err;
    // The leading line break ties a text to the start of a line. The prepline text stops after
    // "first 0 " and so leaves the other coordinates open. Of the colour "B2 / x" just the part
    // before the slash is expected.
    for (const char* line : {"\nparttype: 14 upperdenture_single\n", "\nintendedcolor: B2\n", "\nintendedblanktype: Ivotion-Bicolor-Upper\n",
                             "\nfixedpos: 25\n", "\nprepline: type 32, 3 points, first 0 ",
                             "\nbase transformation: 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
    // The job does name a material, Zr, but for this disc job it must not be reported.
    EXPECT_EQ(o.out.find("intendedmaterial"), std::string::npos) << o.out;
}

// Line breaks in a file name or a text of the job stay inside their fact: printed as they are,
// the rest of the value read as facts of its own (here a part type the part does not have).
TEST(ImportCam5, LineBreaksInValuesStayInTheirLine) {
    tempFolder t;
    // The file name holds a real line feed. In the XML the breaks are written as character
    // references, because a parser turns a literal line break in an attribute value into a blank.
    const std::string job =
        pack(t, "two\nlines.cam5zip",
             {{"Surface_A.stl", kTriangle},
              {"JobInfo.cam5", "<JobInfo><JobType>33</JobType><Attachments>Surface_A.stl</Attachments>"
                               "<ValidationSettings><Property name=\"MaterialID\" "
                               "value=\"Zr&#10;parttype: 14 upperdenture&#13;\"/></ValidationSettings></JobInfo>"}});
    const programRun o = runProgram({CALVORA_EXE, "import", job, "--full-denture"});
    ASSERT_EQ(o.code, 0) << o.err;
    for (const char* line : {"\nname: two\\nlines\n", "\nreffile: two\\nlines.cam5zip\n",
                             "\nintendedmaterial: Zr\\nparttype: 14 upperdenture\\r\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
    // Searched with the line break in front: the words themselves do appear, inside the material's
    // value, and are wrong just at the start of a line.
    EXPECT_EQ(o.out.find("\nparttype: 14"), std::string::npos) << o.out;
}
