// calvora geometry undercut div|opt end to end, and the roi- and polygon-file readers.
#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "polygonFile.h"
#include "realdata.h"
#include "roiFile.h"
#include "runOnTerminal.h"
#include "runProgram.h"
#include "scopedEnv.h"
#include "tempFolder.h"

namespace {

// Starts the calvora executable as a separate process for the command tests and judges it by exit
// code, standard output, standard error and the files left in a result folder. The helpers build a
// command line, pick one value out of the printed block and split text into lines, so that printed
// counts can be held against file contents. Result files are read only after the exit code has
// been asserted. The reader tests at the end start no process: they call readRoi and readPolygons
// on string streams and look at the returned values or at the start of the error text.
const std::string kSamples = CALVORA_SAMPLES "/geometry/";
const std::string kMesh = kSamples + "undercut.stl";
const std::string kBlank = kSamples + "undercut_blank.pol";
const std::string kFixture = kSamples + "undercut_fixture.pol";

// Puts the program and its two command words in front, so callers start their list at div or opt.
// A list that already holds the executable would get it twice.
programRun runCalvora(std::vector<std::string> args) {
    args.insert(args.begin(), {CALVORA_EXE, "geometry", "undercut"});
    return runProgram(std::move(args));
}

// The mesh must stay at index 1: the collapsed-triangle test swaps in its own mesh through a[1].
// Extra options go behind the required ones.
std::vector<std::string> divArgs(std::vector<std::string> extra = {}) {
    std::vector<std::string> a = {"div", kMesh, "--roi-down", "--blank", kBlank, "--fixture", kFixture};
    a.insert(a.end(), extra.begin(), extra.end());
    return a;
}

// The value of "key value" in the program's output; empty when absent.
std::string valueOf(const std::string& out, const std::string& key) {
    std::istringstream in(out);
    std::string line;
    // The blank after the key keeps "singular" from matching a "singularLands" line, and the first
    // match wins. For "singular 12" the key has 8 characters, so the value starts at 9. An absent
    // key gives an empty string, on which std::stoul throws and so fails the test.
    while (std::getline(in, line))
        if (line.rfind(key + " ", 0) == 0) return line.substr(key.size() + 1);
    return {};
}

// A final newline adds no line: "a\nb\n" gives 2 and an empty text gives 0. Blank lines in between
// are kept and counted, so a stray one in a result file would break the count comparisons.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

} // namespace

TEST(UndercutCommand, DivisionListsAndFiles) {
    tempFolder tmp;
    const programRun o = runCalvora(divArgs({"--out", tmp.at("div")}));
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_NE(o.out.find("save  :: singular and regular millable uc triangles...."), std::string::npos) << o.out;
    // The leading newline demands report text before the status line. The report-off test below
    // demands the opposite, the status at position 0.
    EXPECT_NE(o.out.find("\nstatus 0\nsingular "), std::string::npos) << o.out;
    const size_t singular = std::stoul(valueOf(o.out, "singular")), regular = std::stoul(valueOf(o.out, "regular"));
    EXPECT_GT(singular, 0u);
    EXPECT_GT(regular, 0u);
    EXPECT_EQ(linesOf(tmp.read("div/singular.txt")).size(), singular);
    EXPECT_EQ(linesOf(tmp.read("div/regular.txt")).size(), regular);
    EXPECT_EQ(linesOf(tmp.read("div/singularLands.txt")).size(), std::stoul(valueOf(o.out, "singularLands")));
    EXPECT_EQ(linesOf(tmp.read("div/regularLands.txt")).size(), std::stoul(valueOf(o.out, "regularLands")));
    // Binary STL: 84 bytes and 50 a triangle.
    EXPECT_EQ(tmp.read("div/singular.stl").size(), 84 + 50 * singular);
    EXPECT_EQ(tmp.read("div/regular.stl").size(), 84 + 50 * regular);
}

TEST(UndercutCommand, SameResultWhicheverWayTheInputComes) {
    tempFolder tmp;
    // Switching the report off is what makes the whole output comparable later in this test, as
    // the report's times change from run to run.
    const programRun down = runCalvora(divArgs({"--set", "div_b_rti=0", "--out", tmp.at("down")}));
    ASSERT_EQ(down.code, 0) << down.err;
    EXPECT_EQ(down.out.rfind("status 0\n", 0), 0u) << "report off: nothing before the status\n" << down.out;

    // The roi written out as a file, with a comment and a blank line, gives the same division.
    std::string roi = "# facing down\n\n";
    // This run only supplies a list of triangle indices. The comparison that follows relies on it
    // covering the same triangles that --roi-down selects, so a narrower range here would make the
    // div outputs differ.
    const programRun opt = runCalvora({"opt", kMesh, "--roi-down", "--set", "opt_b_rti=0", "--set",
                                       "opt_M_gap=abc", "--set", "opt_f_wid=10", "--out", tmp.at("all")});
    ASSERT_EQ(opt.code, 0) << opt.err;
    roi += tmp.read("all/covered.txt");
    tmp.write("roi.txt", roi);
    // Built by hand and not with divArgs, which passes --roi-down: that option and --roi exclude
    // each other and end with code 64.
    std::vector<std::string> a = {"div", kMesh, "--roi", tmp.at("roi.txt"), "--blank", kBlank, "--fixture", kFixture,
                                  "--set", "div_b_rti=0"};
    EXPECT_EQ(runCalvora(a).out, down.out);
    // One worker on this thread, or threads: the same sets.
    a.insert(a.end(), {"--set", "div_M_gap=chk"});
    EXPECT_EQ(runCalvora(a).out, down.out);
}

TEST(UndercutCommand, OptimisationBlock) {
    tempFolder tmp;
    programRun o = runCalvora({"opt", kMesh, "--roi-down", "--out", tmp.at("opt")});
    ASSERT_EQ(o.code, 0) << o.err;
    const std::vector<std::string> lines = linesOf(o.out);
    // Matches a whole line, so report lines ahead of the block are skipped whatever they hold. The
    // assertion has to come before status + 1 is used, since stepping past the end iterator is
    // undefined.
    const auto status = std::find(lines.begin(), lines.end(), "status 0");
    ASSERT_NE(status, lines.end()) << o.out;
    std::vector<std::string> keys;
    // A line without a blank gives npos, and substr then keeps the whole line as the key.
    // Comparing the vector checks order and repetition too: axisMatrix has to come on exactly four
    // lines in a row, and an additional or empty line fails.
    for (auto l = status + 1; l != lines.end(); ++l) keys.push_back(l->substr(0, l->find(' ')));
    const std::vector<std::string> expected = {
        "coverOk",    "coverRatio",      "coverPercent", "rangePercent", "rangeFrom",  "rangeTo",
        "outerPoint", "inwardDir",       "axisStart",    "axisEnd",      "axisFrameU", "axisFrameW",
        "axisFrameN", "axisFrameOrigin", "axisMatrix",   "axisMatrix",   "axisMatrix", "axisMatrix",
        "commonSection", "covered"};
    EXPECT_EQ(keys, expected) << o.out;
    EXPECT_EQ(valueOf(o.out, "outerPoint"), valueOf(o.out, "axisStart"));
    const size_t covered = std::stoul(valueOf(o.out, "covered"));
    EXPECT_EQ(linesOf(tmp.read("opt/covered.txt")).size(), covered);
    EXPECT_EQ(tmp.read("opt/covered.stl").size(), 84 + 50 * covered);

    // Nothing narrowed and a range wide enough: the common range covers every roi triangle.
    o = runCalvora({"opt", kMesh, "--roi-down", "--a-ph2", "300", "--b-ph2", "60", "--set", "opt_M_gap=abc"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(valueOf(o.out, "coverOk"), "1");
    EXPECT_EQ(valueOf(o.out, "coverPercent"), "100.000000");
    EXPECT_EQ(valueOf(o.out, "rangeFrom"), "300.000000");
    // The range runs upward from 300 through zero to 60. As 60 lies below the start, the end is
    // printed a full turn higher, 60 + 360 = 420, which makes the range 120 wide.
    EXPECT_EQ(valueOf(o.out, "rangeTo"), "420.000000");
    EXPECT_EQ(o.out.find("land(bfs)"), std::string::npos) << "no growing when the common range suffices";
}

TEST(UndercutCommand, FailuresAndBadFiles) {
    tempFolder tmp;
    // These indices are well formed, so the host reads them and the library refuses 224 against
    // the triangle count, with code 2. The next three files are malformed in themselves and end
    // with code 4, citing the line: 3 for "seven", 2 for "x" and 4 for "nan".
    tmp.write("far.txt", "0\n5\n224\n");
    tmp.write("letters.txt", "0\n1\nseven\n");
    tmp.write("bad.pol", "0 0\n1 x\n");
    tmp.write("bad.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 nan\n");
    // A folder carrying the name of a result file, so that --out points to an existing, usable
    // folder and still cannot receive covered.txt.
    std::filesystem::create_directories(tmp.at("taken/covered.txt"));
    // The codes in the table are 0 for success, 2 for a library refusal or for a file or library
    // that is not there, 4 for an input file with bad content and 64 for wrong usage. An empty out
    // or err is found in whatever was printed, so it leaves that stream unchecked. A newline at
    // the end of an expected text pins the end of the message, and one in front of "status"
    // requires output before it.
    const struct {
        std::vector<std::string> args;
        int code;
        std::string out, err;  // substrings
    } cases[] = {
        // The library's own refusals: status, then export, code and stage.
        {{"div", kMesh, "--roi", tmp.at("far.txt"), "--blank", kBlank, "--fixture", kFixture}, 2,
         "\nstatus -25\n", "get_div returned -25: load: a roi index is not below the triangle count"},
        {{"opt", kMesh, "--roi", tmp.at("far.txt")}, 2, "\nstatus -22\n", "get_opt returned -22"},
        // Where only the library can tell, the options the host set the fields from.
        {{"div", kMesh, "--roi-down", "--blank", kBlank, "--fixture", kFixture, "--set", "div_n_thr=0"}, 2,
         "status -119\n", "get_div returned -119: remove: free milling-section gap (set by --set div_n_thr=0)\n"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_f_wid=170", "--a-ph2", "20"}, 2, "status -90\n",
         "f_wid (set by --set opt_f_wid=170, --a-ph2 20)\n"},
        {{"opt", kMesh, "--roi-down", "--a-ph2", "50", "--b-ph2", "50.0"}, 2, "status -68\n",
         "non-zero width (set by --a-ph2 50, --b-ph2 50.0)\n"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_M_gap=adt", "--set", "opt_n_thr=0"}, 0, "status 0\n", ""},
        // A result file that cannot be one is wrong usage, before the work.
        {{"opt", kMesh, "--roi-down", "--out", tmp.at("taken")}, 64, "",
         "calvora: --out: " + tmp.at("taken/covered.txt") + ": a folder, not a file\n"},
        // Files of the host: path and line.
        {{"div", kMesh, "--roi", tmp.at("letters.txt"), "--blank", kBlank, "--fixture", kFixture}, 4, "",
         tmp.at("letters.txt") + ":3: "},
        {{"opt", kMesh, "--roi", tmp.at("none.txt")}, 2, "", "calvora: File " + tmp.at("none.txt") + " not found!\n"},
        {{"div", kMesh, "--roi-down", "--blank", tmp.at("bad.pol"), "--fixture", kFixture}, 4, "",
         tmp.at("bad.pol") + ":2: "},
        {{"opt", tmp.at("bad.stl"), "--roi-down"}, 4, "", "line 4: a coordinate is not a finite number"},
        {{"opt", tmp.at("none.stl"), "--roi-down"}, 2, "", "calvora: File " + tmp.at("none.stl") + " not found!\n"},
        // Usage.
        {{"opt", kMesh}, 64, "", "--roi"},
        {{"opt", kMesh, "--roi-down", "--roi", tmp.at("far.txt")}, 64, "", "excludes"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_f_nope=1"}, 64, "", "not a setter"},
        {{"opt", kMesh, "--roi-down", "--set", "ini_Req=1"}, 64, "", "not a setter"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_n_thr=-1"}, 64, "", "opt_n_thr=-1"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_b_rti=256"}, 64, "", "0 to 255"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_f_wid=wide"}, 64, "", "expected a number"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_T_bfs"}, 64, "", "NAME=VALUE"},
        {{"opt", kMesh, "--roi-down", "--blank", kBlank}, 64, "", "--blank"},
        // Values the library refuses whatever the mesh, named with what is allowed.
        {{"opt", kMesh, "--roi-down", "--a-ph2", "400"}, 64, "", "--a-ph2: 400 is not allowed: 0 to 360\n"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_b_rti=0", "--a-ph2", "360.0001"}, 64, "",
         "--a-ph2: 360.0001 is not allowed: 0 to 360\n"},
        {{"div", kMesh, "--roi-down", "--blank", kBlank, "--fixture", kFixture, "--b-ph2", "-1"}, 64, "",
         "--b-ph2: -1 is not allowed: 0 to 360\n"},
        {{"div", kMesh, "--roi-down", "--blank", kBlank, "--fixture", kFixture, "--set", "div_a_th2=180.5"}, 64, "",
         "--set div_a_th2=180.5: 180.5 is not allowed: 0 to 180\n"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_b_th2=-2"}, 64, "", "--set opt_b_th2=-2: -2 is not allowed: 0 to 180\n"},
        {{"div", kMesh, "--roi-down", "--blank", kBlank, "--fixture", kFixture, "--set", "div_M_dfi=xyz"}, 64, "",
         "--set div_M_dfi=xyz: \"xyz\" is not allowed: bfc or adt\n"},
        {{"opt", kMesh, "--roi-down", "--set", "opt_n_thr=0"}, 64, "",
         "--set opt_n_thr=0: 0 is not allowed while opt_M_gap is thr: 1 to 4294967295\n"},
        // What div cannot run without is required.
        {{"div", kMesh, "--roi-down"}, 64, "", "--blank is required"},
        {{"div", kMesh, "--roi-down", "--blank", kBlank}, 64, "", "--fixture is required"},
        // The library itself missing.
        {{"opt", kMesh, "--roi-down", "--lib", tmp.at("libnone.so")}, 2, "", "libnone.so"},
    };
    // The checks are EXPECT, so one failing row does not hide the rest, and the joined arguments
    // tell which row it was.
    for (const auto& c : cases) {
        const programRun o = runCalvora(c.args);
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        EXPECT_EQ(o.code, c.code) << shown << "\n" << o.out << o.err;
        EXPECT_NE(o.out.find(c.out), std::string::npos) << shown << "\n" << o.out;
        EXPECT_NE(o.err.find(c.err), std::string::npos) << shown << "\n" << o.err;
    }
}

// Triangle indices in roi and result files are the STL's own, also when the reader leaves out
// collapsed triangles (two equal corners): one before the first triangle and one after the fifth.
TEST(UndercutCommand, IndicesAreTheFilesBesideCollapsedTriangles) {
    tempFolder tmp;
    const std::string mesh = fileBytes(kMesh);
    const std::string collapsed =
        "facet normal 0 0 -1\nouter loop\nvertex 1 2 3\nvertex 1 2 3\nvertex 4 5 6\nendloop\nendfacet\n";
    std::string padded = mesh;
    // Just behind the header line, so the collapsed facet becomes triangle 0 of the file and the
    // original ones start at 1.
    size_t at = padded.find('\n') + 1;
    padded.insert(at, collapsed);
    // The search starts behind the inserted facet and so finds the end of the first original
    // triangle. Four more steps reach the end of the fifth; the + 1 moves off the current match,
    // which would otherwise be found again.
    at = padded.find("endfacet\n", at + collapsed.size());
    for (int k = 1; k < 5; ++k) at = padded.find("endfacet\n", at + 1);
    // "endfacet\n" has 9 characters, so the second facet goes in right after the fifth original
    // one. In the file the originals 0 to 4 are now 1 to 5, the collapsed facet is 6, and original
    // 5 is 7.
    padded.insert(at + 9, collapsed);
    tmp.write("padded.stl", padded);
    // An index list (one line each, blanks between indices) renumbered past the two insertions.
    const auto inFile = [](const std::string& list) {
        std::string out;
        for (const std::string& line : linesOf(list)) {
            std::istringstream in(line);
            std::string sep;
            // One insertion lies before each original triangle and a second one before those from
            // 5 on: 4 becomes 5 and 5 becomes 7, so the line "3 5" turns into "4 7". The separator
            // is empty before the first index, because the files are compared byte for byte.
            for (unsigned long g; in >> g; sep = " ") out += sep + std::to_string(g + 1 + (g >= 5));
            out += '\n';
        }
        return out;
    };
    // The run on the unchanged mesh is the reference: its lists, renumbered, are what the padded
    // mesh has to give.
    programRun o = runCalvora(divArgs({"--out", tmp.at("plain")}));
    ASSERT_EQ(o.code, 0) << o.err;
    std::vector<std::string> a = divArgs({"--out", tmp.at("padded")});
    a[1] = tmp.at("padded.stl");
    o = runCalvora(a);
    ASSERT_EQ(o.code, 0) << o.err;
    for (const char* list : {"singular.txt", "regular.txt", "singularLands.txt", "regularLands.txt"})
        EXPECT_EQ(tmp.read(std::string("padded/") + list), inFile(tmp.read(std::string("plain/") + list))) << list;

    // The same roi given as a file in the padded numbering, with the collapsed triangle 0 in it.
    tmp.write("roi.txt", "0\n" + inFile(tmp.read("plain/singular.txt")) + inFile(tmp.read("plain/regular.txt")));
    // Index 0 names a collapsed triangle that the reader leaves out. It must be accepted in the
    // roi and must not turn up in the results, which have to equal those of --roi-down on the same
    // mesh.
    a = {"div", tmp.at("padded.stl"), "--roi", tmp.at("roi.txt"), "--blank", kBlank, "--fixture", kFixture, "--out",
         tmp.at("byFile")};
    o = runCalvora(a);
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(tmp.read("byFile/singular.txt"), tmp.read("padded/singular.txt"));
    EXPECT_EQ(tmp.read("byFile/regular.txt"), tmp.read("padded/regular.txt"));
}

// A library with the documented functions only, without the progress reader: the same run and
// results, on a terminal or not, and no progress line.
TEST(UndercutCommand, ALibraryWithoutTheProgressReader) {
    // With no delay before progress is shown, even a short run would have to print it. Without
    // this setting an empty standard error could merely mean that the run ended too soon.
    scopedEnv soon("CALVORA_PROGRESS_AFTER_MS", "0");
    const std::string forward = std::string(FIXTURE_DIR) + "/libfixtureUndercutForward.so";
    // The stage report's times differ from run to run: the block after it is compared.
    const auto results = [](const std::string& out) { return out.substr(std::min(out.find("status "), out.size())); };
    for (const std::vector<std::string>& args : {divArgs(), std::vector<std::string>{"opt", kMesh, "--roi-down"}}) {
        const programRun real = runCalvora(args);
        ASSERT_EQ(real.code, 0) << real.err;
        std::vector<std::string> viaForward = args;
        viaForward.insert(viaForward.end(), {"--lib", forward});
        // runOnTerminal gets the complete command, while runCalvora adds the program and command
        // words itself. Both runs thus receive the same arguments and differ in the terminal
        // alone.
        std::vector<std::string> onTerminal = {CALVORA_EXE, "geometry", "undercut"};
        onTerminal.insert(onTerminal.end(), viaForward.begin(), viaForward.end());
        const programRun runs[] = {runCalvora(viaForward), runOnTerminal(onTerminal)};
        for (const programRun& r : runs) {
            EXPECT_EQ(r.code, 0) << args[0] << "\n" << r.err;
            // Compared as a whole and not searched, so a progress line or a warning about the
            // absent function would fail here.
            EXPECT_EQ(r.err, "") << args[0];
            EXPECT_EQ(results(r.out), results(real.out)) << args[0];
            // Output without a status line is cut down to an empty string, and two of those would
            // pass the comparison above. This check rules that out.
            EXPECT_NE(results(r.out), "") << args[0];
        }
    }
}

TEST(UndercutCommand, RealCrown) {
    // Skips the test where the real data set is not available, so a skip says nothing about the
    // command.
    REALDATA_OR_SKIP("stl");
    const std::string crown = realdata::dir("stl") + "/1723719crown.stl";
    const programRun o = runCalvora({"opt", crown, "--roi-down", "--set", "opt_b_rti=0"});
    ASSERT_EQ(o.code, 0) << o.err;
    EXPECT_GT(std::stoul(valueOf(o.out, "covered")), 0u) << o.out;
}

TEST(RoiFile, Lines) {
    // Order and duplicates survive reading, as "3 1 3" shows, and blanks, tabs and a carriage
    // return around a number are dropped. The largest index is 4294967295; one more is refused,
    // not wrapped to 0. Comment and blank lines count in the cited position, so the "x" after
    // three such lines is at 4. A byte-order mark is accepted only at the very start. Its literal
    // is split before the digit, since a hex escape would swallow the 7.
    const struct {
        const char* text;
        std::vector<uint32_t> roi;
        const char* error;  // empty: reads
    } cases[] = {
        {"", {}, ""},
        {"# only a comment\n\n", {}, ""},
        {"3\n1\n3\n", {3, 1, 3}, ""},
        {"  7 \t\r\n4294967295\n", {7, 4294967295u}, ""},
        {"0\n4294967296\n", {}, "roi:2: expected one triangle index"},
        {"-1\n", {}, "roi:1: "},
        {"+1\n", {}, "roi:1: "},
        {"1 2\n", {}, "roi:1: "},
        {"1.0\n", {}, "roi:1: "},
        {"0x10\n", {}, "roi:1: "},
        {"5\n\n# c\nx\n", {}, "roi:4: "},
        {"\xEF\xBB\xBF" "7\n8\n", {7, 8}, ""},  // an editor's byte-order mark
        {"7\n\xEF\xBB\xBF" "8\n", {}, "roi:2: "},
    };
    for (const auto& c : cases) {
        std::istringstream in(c.text);
        if (*c.error == '\0') {
            EXPECT_EQ(calvora::readRoi(in, "roi"), c.roi) << c.text;
        } else {
            // ADD_FAILURE records a failure without throwing, so reaching it means the bad text
            // was read. Only inputError is caught: another exception type leaves the test and
            // fails it.
            try {
                calvora::readRoi(in, "roi");
                ADD_FAILURE() << "read: " << c.text;
            } catch (const calvora::inputError& e) {
                // rfind from position 0 tests for a prefix, so the message has to begin with the
                // name passed to the reader and the line number.
                EXPECT_EQ(std::string(e.what()).rfind(c.error, 0), 0u) << e.what();
            }
        }
    }
}

// An editor's byte-order mark before the first line: the polygons read as without it.
TEST(PolygonFile, ByteOrderMark) {
    // Each polygon's point count goes in front of its coordinates. Without it, the same points
    // divided differently among polygons would flatten to the same list. A polygon of three points
    // gives 3 and then nine numbers.
    auto flat = [](const std::string& text) {
        std::istringstream in(text);
        std::vector<double> out;
        for (const auto& polygon : calvora::readPolygons(in, "pol")) {
            out.push_back(double(polygon.size()));
            for (const auto& q : polygon) out.insert(out.end(), {q.x, q.y, q.z});
        }
        return out;
    };
    // One text uses a named block, the other loose points with carriage returns and no final
    // newline. Only equality with the unmarked text is checked, not the coordinates themselves.
    for (const std::string text : {"<a>\n0 0\n1 0\n1 1\n</a>\n", "0 0 2\r\n1 0 2\r\n1 1 2"})
        EXPECT_EQ(flat("\xEF\xBB\xBF" + text), flat(text)) << text;
}

// A fault is cited at the line that holds it: loose points before a block at their own line,
// not at the block's.
TEST(PolygonFile, FaultsNameTheirLine) {
    struct row { const char* text; const char* said; } rows[] = {
        {"# head\n0 0\n1 0\n1 1\n<b>\n0 0\n</b>\n", "pol:2: points outside any block"},
        {"<a>\n0 0\n</a>\n\n1 1\n", "pol:5: points outside any block"},
        {"<a>\r\n0 0\r\n1 x\r\n</a>\r\n", "pol:3: expected"},
        {"<a>\n<b>\n", "pol:2: block \"b\" inside \"a\""},
    };
    for (const row& r : rows) {
        std::istringstream in(r.text);
        try {
            calvora::readPolygons(in, "pol");
            ADD_FAILURE() << r.text;
        } catch (const calvora::inputError& e) {
            EXPECT_EQ(std::string(e.what()).rfind(r.said, 0), 0u) << e.what();
        }
    }
}

// A zero byte in a coordinate (a damaged file) is no end of the number: "1\0" "9" is refused, not read as 1.
TEST(PolygonFile, ZeroByteInANumber) {
    using namespace std::string_literals;
    // The s suffix keeps the length of the literal. Built from a plain character pointer, the
    // string would end at the zero byte and the reader would never meet it. The second text has
    // the zero after a complete number, where a reader that stops there would notice nothing.
    for (const std::string& text : {"0 0\n1\0" "9 0\n1 1\n"s, "0 0\n1 0\n1 1\0\n"s}) {
        std::istringstream in(text);
        try {
            calvora::readPolygons(in, "pol");
            ADD_FAILURE() << "read";
        } catch (const calvora::inputError& e) {
            // Only the name in front is checked, so the test does not settle which line or wording
            // is reported.
            EXPECT_EQ(std::string(e.what()).rfind("pol:", 0), 0u) << e.what();
        }
    }
}
