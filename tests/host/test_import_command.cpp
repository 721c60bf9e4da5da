// calvora import end to end with the exocad loader.
#include <gtest/gtest.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>
#include "realdata.h"
#include "runProgram.h"
#include "tempFolder.h"

namespace {

// Puts the program and its verb before the arguments. They are taken by value, so a table row
// passed in stays as it was and can still be named in a failure message.
programRun runImport(std::vector<std::string> args) {
    args.insert(args.begin(), {CALVORA_EXE, "import"});
    return runProgram(std::move(args));
}

// The smallest useful mesh: one facet, which the report counts as "1 triangles" where it is loaded
// as an additional mesh.
const char* kTriangle =
    "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\nendfacet\n"
    "endsolid t\n";

// Describes one file, case_11.stl, with tooth 11, so a test has to store its STL under that name;
// the tooth is what "order teeth: 11" reports. entryInner goes in as raw XML inside the file's
// entry, and an empty string gives the plain case.
std::string constructionInfo(const std::string& entryInner) {
    return "<?xml version=\"1.0\"?>\n<ConstructionInfo><ConstructionFileList><ConstructionFile>"
           "<Filename>case_11.stl</Filename><ToothNumbers><int>11</int></ToothNumbers>" +
           entryInner + "</ConstructionFile></ConstructionFileList><Teeth/></ConstructionInfo>";
}

// Log lines without their time stamps ("2026-01-02 03:04:05.678 ").
std::vector<std::string> logLines(const std::string& text) {
    std::vector<std::string> lines;
    // Empty text gives no lines, which is what a row without reasons expects. A last line without
    // a line break is still taken.
    for (size_t at = 0; at < text.size();) {
        const size_t end = text.find('\n', at);
        const std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
        // The stamp is 23 characters and a blank, 24 in all. A line no longer than that is kept
        // whole, so unexpected short output shows up in the comparison instead of vanishing.
        lines.push_back(line.size() > 24 ? line.substr(24) : line);
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

} // namespace

// Needs the real data and is skipped without it. The crown is copied as case_11.stl because the
// construction info names that file, and "Case.constructionInfo" with its capital must still be
// found for it.
TEST(ImportCommand, RealCrownBecomesAPart) {
    REALDATA_OR_SKIP("stl");
    const std::string crown = realdata::dir("stl") + "/1723719crown.stl";
    tempFolder tmp;
    std::filesystem::copy_file(crown, tmp.at("case_11.stl"));
    tmp.write("Case.constructionInfo", constructionInfo(""));
    const programRun o = runImport({tmp.at("case_11.stl")});
    ASSERT_EQ(o.code, 0) << o.err;
    // The 21961 triangles have 65883 corners, so 11297 points show that corners shared by
    // triangles are counted once.
    const std::string head = "loader: loaderExocad.so\nname: case_11\nmodelfile: case_11.stl\nreffile: case_11.stl\n"
                             "modelpath: " + tmp.path + "\npoints: 11297\ntriangles: 21961\n";
    EXPECT_EQ(o.out.substr(0, head.size()), head);
    EXPECT_NE(o.out.find("\norder teeth: 11\n"), std::string::npos) << o.out;
}

// The same files are imported twice. With the switch the named teeth mesh is loaded as the visible
// offset mesh; without it the import still succeeds and says nothing of the mesh. The info file's
// name also covers the lower-case spelling with .xml at its end.
TEST(ImportCommand, OversizeMeshesWithTheFullDentureSwitch) {
    tempFolder tmp;
    tmp.write("case_11.stl", kTriangle);
    tmp.write("teeth.stl", kTriangle);
    tmp.write("case.constructioninfo.xml",
              constructionInfo("<FilenameAdditionalFullDentureOversizeSurfaceTeeth>teeth.stl"
                               "</FilenameAdditionalFullDentureOversizeSurfaceTeeth>"));
    programRun o = runImport({tmp.at("case_11.stl"), "--full-denture"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("\nadditional mesh: offset teeth.stl 1 triangles\nvisible: offset\n"), std::string::npos)
        << o.out;
    o = runImport({tmp.at("case_11.stl")});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out.find("additional mesh"), std::string::npos) << o.out;
}

// A list written with blanks after its commas names the same fields as one without.
TEST(ImportCommand, OrderFieldsListedWithBlanks) {
    tempFolder tmp;
    tmp.write("case_11.stl", kTriangle);
    tmp.write("case.constructionInfo", constructionInfo(""));
    // The last list has blanks at both ends, one before the comma and a tab after it, so trimming
    // has to work on both sides of a name.
    for (const char* list : {"teeth,order", "teeth, order", " teeth ,\torder "}) {
        const programRun o = runImport({tmp.at("case_11.stl"), "--order-fields", list});
        ASSERT_EQ(o.code, 0) << list << ": " << o.err;
        EXPECT_NE(o.out.find("\norder teeth: 11\n"), std::string::npos) << list << "\n" << o.out;
        EXPECT_NE(o.out.find("\norder order: case\n"), std::string::npos) << list << "\n" << o.out;
    }
}

// Order fields are found ignoring case, so a list in other letters names the same fields.
TEST(ImportCommand, OrderFieldsListedInAnyCase) {
    tempFolder tmp;
    tmp.write("case_11.stl", kTriangle);
    tmp.write("case.constructionInfo", constructionInfo(""));
    // The first element spells out std::pair, since braces alone would give the loop no type to
    // deduce.
    for (const auto& [teeth, order] : {std::pair{"teeth", "order"}, {"Teeth", "ORDER"}}) {
        const programRun o = runImport({tmp.at("case_11.stl"), "--order-fields", std::string(teeth) + "," + order});
        ASSERT_EQ(o.code, 0) << teeth << ": " << o.err;
        // The field is found whatever its letters, but the report repeats the name as it was
        // listed: "Teeth" gives "order Teeth: 11".
        EXPECT_NE(o.out.find("\norder " + std::string(teeth) + ": 11\n"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("\norder " + std::string(order) + ": case\n"), std::string::npos) << o.out;
    }
}

// A missing file is said as every command says it; a file no loader takes says so and why: after
// the loaders offered, each loader's own reason, one log line each.
TEST(ImportCommand, FailuresSayWhy) {
    tempFolder tmp;
    tmp.write("empty.stl", "");
    // The length is given because the bytes include a NUL, where a plain C string would end. The
    // 14 takes in the literal's closing NUL as well.
    tmp.write("garbage.stl", std::string("\x01\xff garbage \x00\x7f", 14));
    tmp.write("notes.txt", "x");
    const std::string noCi = "no construction info beside it: an exocad STL needs NAME.constructionInfo (or "
                             "NAME.constructionInfo.xml) in its folder, its own name beginning with NAME\n";
    const std::string noCam5 = "not a CAM5 job (.cam5zip)\n";
    struct row {
        std::string file;
        int code;
        std::string out, err;  // err: the first line
        std::vector<std::string> reasons;  // the lines after it, past their time stamps
    };
    // The loaders stand in the order they were offered the file, and the reasons in the rows below
    // follow the same order.
    auto refused = [](const std::string& file) {
        return "calvora: " + file + ": no loader takes this file (offered to: loaderExocad.so, loaderCam5.so)\n";
    };
    // The missing file ends with 2 and no loader's reason, as it is refused before any loader is
    // asked. An empty or garbage .stl gets the reason about its construction info, not about its
    // content, while notes.txt is turned down by its ending.
    const row rows[] = {
        {tmp.at("missing.stl"), 2, "", "calvora: File " + tmp.at("missing.stl") + " not found!\n", {}},
        {tmp.at("empty.stl"), 1, "taken: no\n", refused(tmp.at("empty.stl")),
         {"INFO  [partLoaderExocad::load] " + tmp.at("empty.stl") + ": " + noCi,
          "INFO  [partLoaderCAM5::load] " + tmp.at("empty.stl") + ": " + noCam5}},
        {tmp.at("garbage.stl"), 1, "taken: no\n", refused(tmp.at("garbage.stl")),
         {"INFO  [partLoaderExocad::load] " + tmp.at("garbage.stl") + ": " + noCi,
          "INFO  [partLoaderCAM5::load] " + tmp.at("garbage.stl") + ": " + noCam5}},
        {tmp.at("notes.txt"), 1, "taken: no\n", refused(tmp.at("notes.txt")),
         {"INFO  [partLoaderExocad::load] " + tmp.at("notes.txt") + ": not an STL file (.stl)\n",
          "INFO  [partLoaderCAM5::load] " + tmp.at("notes.txt") + ": " + noCam5}},
    };
    for (const row& r : rows) {
        const programRun o = runImport({r.file});
        EXPECT_EQ(o.code, r.code) << r.file << "\n" << o.err;
        EXPECT_EQ(o.out, r.out) << r.file;
        // Without a line break find() gives npos, and npos + 1 is 0: the first line is then empty
        // and fails against the expected one, while the next check gets the whole text.
        EXPECT_EQ(o.err.substr(0, o.err.find('\n') + 1), r.err) << r.file;
        EXPECT_EQ(logLines(o.err.substr(o.err.find('\n') + 1)), r.reasons) << r.file;
    }
    // Named as given, as every command names a missing input.
    const programRun o = runProgram({CALVORA_EXE, "import", "missing.stl"}, tmp.path);
    EXPECT_EQ(o.err, "calvora: File missing.stl not found!\n");
}

// A real crown alone: the exocad loader says what it needs beside the STL, the CAM5 loader what
// it takes.
TEST(ImportCommand, RealCrownWithoutItsCaseSaysWhatIsMissing) {
    REALDATA_OR_SKIP("stl");
    // The crowns are read where they lie, so this holds as long as no matching construction info
    // is put beside them. If no file matches, the loop checks nothing.
    for (const std::string& crown : realdata::files("stl", "crown.stl")) {
        const programRun o = runImport({crown});
        EXPECT_EQ(o.code, 1) << crown << "\n" << o.err;
        EXPECT_EQ(o.out, "taken: no\n") << crown;
        EXPECT_EQ(logLines(o.err.substr(o.err.find('\n') + 1)),
                  (std::vector<std::string>{"INFO  [partLoaderExocad::load] " + crown +
                                                ": no construction info beside it: an exocad STL needs "
                                                "NAME.constructionInfo (or NAME.constructionInfo.xml) in its folder, "
                                                "its own name beginning with NAME\n",
                                            "INFO  [partLoaderCAM5::load] " + crown + ": not a CAM5 job (.cam5zip)\n"}))
            << o.err;
    }
}

// Three kinds of failure are kept apart: 1 for a file that no loader takes, 2 for a load or a
// loader that fails, 64 for a wrong command line.
TEST(ImportCommand, ExitCodes) {
    tempFolder tmp;
    tmp.write("case_11.stl", kTriangle);
    // Its name does not begin with "case", so the construction info in the same folder does not
    // count for it.
    tmp.write("lonely_11.stl", kTriangle);
    // The entry names a mesh outside the case's folder. With the full-denture switch that mesh is
    // wanted, and the load has to fail with its name rather than go on without it.
    tmp.write("case.constructioninfo", constructionInfo(
        "<FilenameAdditionalFullDentureOversizeSurfaceTeeth>../escape.stl"
        "</FilenameAdditionalFullDentureOversizeSurfaceTeeth>"));
    struct row {
        std::vector<std::string> args;
        int code;
        // Just as many characters as the row gives are compared, so an empty string leaves that
        // stream unchecked.
        std::string out, err;  // expected beginnings
    };
    const row rows[] = {
        {{tmp.at("lonely_11.stl")}, 1, "taken: no\n", ""},
        {{tmp.at("case.constructioninfo")}, 1, "taken: no\n", ""},
        {{tmp.at("case_11.stl"), "--full-denture"}, 2, "",
         "calvora: Error loading part from file " + tmp.at("case_11.stl") + "!: File ../escape.stl not found!\n"},
        {{tmp.at("case_11.stl"), "--loader", "noSuchLoader.so"}, 2, "", ""},
        {{tmp.at("case_11.stl"), "--app", "novalue"}, 64, "", "calvora: --app takes NAME=VALUE"},
        {{tmp.at("case_11.stl"), "--extended-types", "x"}, 64, "", ""},
        {{}, 64, "", "calvora: FILE is required"},
    };
    for (const row& r : rows) {
        const programRun o = runImport(r.args);
        // The last argument tells the rows apart in a message. The row without arguments needs its
        // own word, since back() on an empty vector is undefined.
        const std::string what = r.args.empty() ? "(none)" : r.args.back();
        EXPECT_EQ(o.code, r.code) << what << "\n" << o.err;
        EXPECT_EQ(o.out.substr(0, r.out.size()), r.out) << what;
        EXPECT_EQ(o.err.substr(0, r.err.size()), r.err) << what;
    }
}

namespace {

// One framework's entry for tooth 34. firstPoint moves its margin along x, so that a report shows
// which entry it was made from.
std::string frameworkEntry(const std::string& file, int firstPoint) {
    std::string margin = "<Margin>";
    // The points lie on a parabola and so not on one line: for firstPoint 10 they are (10, 0),
    // (11, 1) and (12, 4).
    for (int k = 0; k < 3; ++k)
        margin += "<vec3><x>" + std::to_string(firstPoint + k) + "</x><y>" + std::to_string(k * k) + "</y><z>0</z></vec3>";
    margin += "</Margin>";
    return "<PartialFile><Filename>" + file + "</Filename><axis><x>0</x><y>0</y><z>1</z></axis>"
           "<Material>CoCr</Material><UsedReconstructionFile><ToothNumbers><int>34</int></ToothNumbers>"
           "<MillingInfos><MillingInfo>" + margin + "</MillingInfo></MillingInfos></UsedReconstructionFile>"
           "</PartialFile>";
}

} // namespace

// Both frameworks share one partial info, so the loader has to pick the entry by file name. Tooth
// and material stand there too, as the construction info has no file list.
TEST(ImportCommand, PartialDentureFrameworks) {
    tempFolder tmp;
    // Two frameworks in one partial info; the construction info gives neither tooth numbers.
    tmp.write("case.constructionInfo", "<ConstructionInfo><Teeth/></ConstructionInfo>");
    tmp.write("case-upperjaw-partialframework_cad.stl", kTriangle);
    tmp.write("case-lowerjaw-partialframework_cad.stl", kTriangle);
    tmp.write("case.partialinfo", "<PartialInfo><PartialFileList>" +
                                      frameworkEntry("case-upperjaw-partialframework_cad.stl", 0) +
                                      frameworkEntry("case-lowerjaw-partialframework_cad.stl", 10) +
                                      "</PartialFileList></PartialInfo>");
    // An index with a leading zero is decimal: "015" was read as octal 13.
    for (const char* jaw : {"upperjaw", "lowerjaw"}) {
        // The std::string makes this a comparison of text; two const char* would compare
        // addresses.
        const char* types = jaw == std::string("upperjaw") ? "15" : "015";
        const programRun o =
            runImport({tmp.at(std::string("case-") + jaw + "-partialframework_cad.stl"), "--extended-types", types});
        ASSERT_EQ(o.code, 0) << o.err;
        // The lower jaw's margin starts at x = 10. Taking the first entry for both files would
        // report 0 0 0 here.
        const std::string first = jaw == std::string("upperjaw") ? "0 0 0" : "10 0 0";
        // Part type 15 is expected for the upper jaw's file as well: the index from the command
        // line counts, not the jaw in the file's name.
        EXPECT_NE(o.out.find("\nparttype: 15 lowerpartial_single\n"), std::string::npos) << jaw << "\n" << o.out;
        EXPECT_NE(o.out.find("\nintendedmaterial:  | CoCr\n"), std::string::npos) << jaw << "\n" << o.out;
        // The three margin points become four because the line is closed with its first point. The
        // entry's axis 0 0 1 is reversed in all three components, which prints its zeros as -0.
        EXPECT_NE(o.out.find("\nprepline: type 1, 4 points, first " + first + ", last " + first +
                             ", direction -0 -0 -1, undercut no\n"),
                  std::string::npos)
            << jaw << "\n" << o.out;
        EXPECT_NE(o.out.find("\norder cadmaterialcode: CoCr\n"), std::string::npos) << o.out;
    }
    // The word "none" switches the order lines off. The search has no line break in front, so
    // "order " may not appear anywhere in the output.
    const programRun none = runImport({tmp.at("case-upperjaw-partialframework_cad.stl"), "--order-fields", "none"});
    ASSERT_EQ(none.code, 0) << none.err;
    EXPECT_EQ(none.out.find("order "), std::string::npos) << none.out;
}
