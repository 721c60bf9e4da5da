// calvora nc: an NC output plug-in loaded by file name and driven through a run file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "fakeLog.h"
#include "qx/config.h"
#include "qx/file.h"
#include "qx/xml.h"
#include "qxGeo/meshfactory.h"
#include "runProgram.h"
#include "tempFolder.h"
#include "unprivileged.h"

namespace {

// Runs the nc subcommand of calvora as a child process, with real plug-ins and run files written
// into temporary folders. The tests then judge the exit code, the messages and the files left in
// the calculation folder. Exit codes separate the causes: 1 for an error of the plug-in, 2 for
// something that cannot be loaded, read or made, 4 for a faulty run file, 64 for refused
// arguments. A calculation folder serves for one run only, so tests that run twice take a new
// folder name unless the refusal itself is under test.
programRun nc(std::vector<std::string> args) {
    args.insert(args.begin(), {CALVORA_EXE, "nc"});
    return runProgram(std::move(args));
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every entry under folder, with the bytes of each file.
std::string treeOf(const std::string& folder) {
    // Comparing two such strings reveals an added, removed or changed file. A folder adds just its
    // path.
    std::string all;
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        all += e.path().string() + (e.is_regular_file() ? " " + fileBytes(e.path().string()) : "") + "\n";
    return all;
}

// The name pattern takes characters 0 to 1 of the stock name, so ZR-A2 gives ZR and the output is
// called ZRx. The tests that use this text write no crown.stl, and a run with it is still expected
// to succeed.
const char* runFile = R"(<ncrun>
  <config key="ppoutname" value="[STOCKNAME:0-1]x"/>
  <config key="ppwrite_calcxml" value="true"/>
  <config key="ppoutmodetravon" value="startlx_only"/>
  <stock name="ZR-A2"><property name="fixtureslotname" value="S1"/></stock>
  <model name="Crown" stock="0" stl="crown.stl" mesh="0"/>
  <job model="0" stock="0" tool="3" toolname="Ball" radius="1">
    <header key="*JOBID" value="1"/>
    <statistics g0length="5" g0time="754" g1length="7" g1time="60"/>
    <move g="1" x="1" y="2" z="3"/>
  </job>
  <failed model="0" stock="0"/>
</ncrun>)";

} // namespace

TEST(NcCommand, InfoShowsNamesAndCounting) {
    programRun r = nc({"info", "outputTravon.so"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(has(r.out, "displayName: Travon double spindel")) << r.out;
    EXPECT_TRUE(has(r.out, "moduleName: outputTravon"));
    EXPECT_TRUE(has(r.out, "canUnload before: true"));
    // The module must refuse to unload as long as the object taken from it lives, and allow it
    // again once that is released.
    EXPECT_TRUE(has(r.out, "canUnload while alive: false"));
    EXPECT_TRUE(has(r.out, "canUnload after release: true"));
    EXPECT_EQ(nc({"info", "noSuchPlugin.so"}).code, 2);
    EXPECT_EQ(nc({"info"}).code, 64);
}

TEST(NcCommand, RunPrintsMessagesAndTheOutput) {
    tempFolder t;
    t.file("run.xml", runFile);
    // Neither of the two folder levels exists yet, so the run has to make the parent as well.
    const std::string calc = t.at("calc/2024-01-31_10-15");
    programRun r = nc({"run", "outputTravon.so", t.at("run.xml"), "--calc", calc});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    // The calculation XML is announced twice: first under its progress name with 103.0, then under
    // its final name with 103.1.
    EXPECT_TRUE(has(r.out, "103.0 " + calc + "/NC/ZRx.calcxml.progress")) << r.out;
    EXPECT_TRUE(has(r.out, "103.1 " + calc + "/NC/ZRx.calcxml")) << r.out;
    EXPECT_TRUE(has(r.out, "output: " + calc + "/NC | ZRx")) << r.out;
    EXPECT_TRUE(qx::file(qx::string::fromUtf8(calc + "/NC/ZRx.calcxml")).exists());
    EXPECT_TRUE(qx::file(qx::string::fromUtf8(calc + "/job1.pof")).exists());

    // The first folder now holds a calculation and would be refused, so the aborted run gets a
    // subfolder of its own. Its message carries 103.2 in place of 103.1.
    r = nc({"run", "outputTravon.so", t.at("run.xml"), "--calc", calc + "/again", "--aborted"});
    EXPECT_TRUE(has(r.out, "103.2 ")) << r.out;
}

TEST(NcCommand, BadRunFilesAndFailures) {
    tempFolder t;
    // One faulty run file and a part of the error text it must cause.
    struct row {
        const char* xml;
        const char* why;
    } rows[] = {
        {"<ncrun><stock/></ncrun>", "missing attribute \"name\""},
        {"<ncrun><stock name=\"s\"/><model name=\"m\" stock=\"3\"/></ncrun>", "index 3 out of range"},
        // A job and a failed pair hold two indices: the message names the one out of range.
        {"<ncrun><stock name=\"s\"/><model name=\"m\" stock=\"0\"/><job model=\"0\" stock=\"1\"/></ncrun>",
         "<job>: attribute \"stock\": index 1 out of range"},
        {"<ncrun><stock name=\"s\"/><model name=\"m\" stock=\"0\"/><job model=\"1\" stock=\"0\"/></ncrun>",
         "<job>: attribute \"model\": index 1 out of range"},
        {"<ncrun><stock name=\"s\"/><model name=\"m\" stock=\"0\"/><failed model=\"0\" stock=\"2\"/></ncrun>",
         "<failed>: attribute \"stock\": index 2 out of range"},
        {"<ncrun><stock name=\"s\"/><job stock=\"0\"><move g=\"2\" x=\"0\" y=\"0\" z=\"0\"/></job></ncrun>",
         "g must be 0 or 1"},
        {"<ncrun><stock name=\"s\"><property name=\"a\" value=\"x\" type=\"int\"/></stock></ncrun>", "not of type int"},
        // The calculation XML would list only the second tool of the slot.
        {"<ncrun><stock name=\"s\"><tool pos=\"1\" id=\"12\"/><tool pos=\"1\" id=\"7\"/></stock></ncrun>",
         ":1: <tool>: a second tool at position 1"},
        // A job's header values go to its files as "key value" lines.
        {"<ncrun><stock name=\"s\"/><job stock=\"0\"><header key=\"*A B\" value=\"1\"/></job></ncrun>",
         "<header>: attribute \"key\" is not one word"},
        {"<ncrun><stock name=\"s\"/><job stock=\"0\"><header key=\"\" value=\"1\"/></job></ncrun>",
         "<header>: attribute \"key\" is not one word"},
        {"<ncrun><stock name=\"s\"/><job stock=\"0\"><header key=\"*A\" value=\"1&#10;[x]\"/></job></ncrun>",
         "<header>: attribute \"value\" holds a line break"},
        {"<other/>", "root element"},
        {"<ncrun>", ""},
        // A mesh that is there but does not read is a fault of its model, with the reader's reason.
        {"<ncrun><stock name=\"s\"/><model name=\"m\" stock=\"0\" stl=\"broken.stl\"/></ncrun>",
         "broken.stl: line 5: expected a number, found \"zz\""},
    };
    t.file("broken.stl", "solid x\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 zz 0\n");
    for (const row& r : rows) {
        t.file("bad.xml", r.xml);
        programRun p = nc({"run", "outputTravon.so", t.at("bad.xml"), "--calc", t.at("calc")});
        EXPECT_EQ(p.code, 4) << r.xml;
        EXPECT_TRUE(has(p.err, r.why)) << p.err;
        // The message must name the run file even where the fault lies in a mesh that the file
        // refers to.
        EXPECT_TRUE(has(p.err, "bad.xml")) << p.err;
    }
    // A folder the plug-in cannot make: its error message, exit 1.
    t.file("blocker", "x");
    // The name of the fixed output folder is already taken by a regular file, so no folder can be
    // made there. The run file itself is valid, which is why the code is 1 and not 4, and the
    // message comes on standard output with the plug-in's other messages.
    t.file("fix.xml", std::string(R"(<ncrun><config key="ppoutdir" value="fix"/><config key="ppoutfixdir" value=")") +
                          t.at("blocker") + R"("/><stock name="s"/><model name="m" stock="0"/></ncrun>)");
    programRun p = nc({"run", "outputTravon.so", t.at("fix.xml"), "--calc", t.at("calc")});
    EXPECT_EQ(p.code, 1) << p.out;
    EXPECT_TRUE(has(p.out, "100.2 Error creating folder")) << p.out;
}

// Without --calc the calculation gets a folder of its own in the temp folder; when none can be
// made there, the run fails instead of going to the current folder.
TEST(NcCommand, NoCalculationFolderInTheTempFolderIsAFailure) {
    tempFolder t;
    t.file("run.xml", runFile);
    std::filesystem::create_directory(t.at("here"));
    // The variable is set through env, so it holds for this child alone and the test process keeps
    // its own TMPDIR. The folder "gone" is never created. The empty folder "here" is the current
    // folder of the run, so a fallback to it would leave traces that the last check finds.
    const programRun p = runProgram({"/usr/bin/env", "TMPDIR=" + t.at("gone"), CALVORA_EXE, "nc", "run",
                                     "outputTravon.so", t.at("run.xml")},
                                    t.at("here"));
    EXPECT_EQ(p.code, 2) << p.out << p.err;
    EXPECT_EQ(p.err, "calvora: cannot make a calculation folder in " + t.at("gone") + ": No such file or directory\n");
    EXPECT_EQ(p.out, "");
    EXPECT_TRUE(std::filesystem::is_empty(t.at("here")));
}

// A calculation folder that holds an earlier calculation is refused before anything is written:
// the plug-ins would add to its files ("blank.lx") and then fail on them. An empty one is used.
TEST(NcCommand, RefusesTheFolderOfAnEarlierCalculation) {
    tempFolder t;
    const std::string calc = t.at("calc");
    std::string withPath = runFile;
    // The config entry goes in front of the first stock element, giving a second run file that
    // names the calculation folder itself and needs no --calc.
    withPath.insert(withPath.find("<stock"), "<config key=\"calculationpath\" value=\"" + calc + "\"/>\n  ");
    t.file("run.xml", runFile);
    t.file("path.xml", withPath);
    // The folder is made beforehand, so the first run also shows that an existing but empty one is
    // accepted.
    std::filesystem::create_directory(calc);
    ASSERT_EQ(nc({"run", "outputTravon.so", t.at("run.xml"), "--calc", calc}).code, 0);
    auto listing = [&] { return treeOf(calc); };
    const std::string before = listing();
    // Both ways to name the folder must meet the same refusal: the option on the command line and
    // the entry in the run file.
    for (const std::vector<std::string>& how : {std::vector<std::string>{t.at("run.xml"), "--calc", calc},
                                                std::vector<std::string>{t.at("path.xml")}}) {
        std::vector<std::string> args = {"run", "outputTravon.so"};
        args.insert(args.end(), how.begin(), how.end());
        const programRun r = nc(args);
        EXPECT_EQ(r.code, 64) << how[0] << r.out << r.err;
        // Only the first line of the error text is fixed here; what follows it may change freely.
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')),
                  "calvora: the calculation folder " + calc + " holds an earlier calculation; use a fresh one");
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(listing(), before);
    }
}

// A used calculation folder that cannot be listed passed as empty: the run added its jobs to the
// earlier calculation's files and failed late. It is refused before anything is written, naming the folder and
// the system's reason. Root lists any folder, so the run is the unprivileged user's, with the
// program in a folder that user can reach.
TEST(NcCommand, RefusesACalculationFolderItCannotList) {
    // The plug-ins and the fake viewer are copied along with the program, since the other user
    // must be able to reach all of them and not just the executable.
    reachableCopy copy(std::filesystem::path(CALVORA_EXE).parent_path(),
                       {"calvora", "calvora_nc.so", "outputTravon.so", "fakeLumetra"});
    ASSERT_TRUE(copy.made());
    tempFolder t;
    // The other user has to pass through this folder to reach the run file and the calculation
    // folder.
    ASSERT_EQ(::chmod(t.path.c_str(), 0755), 0);
    const std::string calc = t.at("calc");
    const std::string runXml = t.write("run.xml", runFile);
    // This run is made by the test's own user and fills the folder with the earlier calculation.
    ASSERT_EQ(runProgram({copy.at("calvora"), "nc", "run", "outputTravon.so", runXml, "--calc", calc}).code, 0);
    const std::string before = treeOf(calc);
    // Mode 0333 allows writing and entering but not listing. The run could therefore still add
    // files, so an unchanged tree later proves that it refused and was not merely stopped by a
    // failed write.
    ASSERT_EQ(::chmod(calc.c_str(), 0333), 0);
    enum { refused, other, cannotRunHere };
    // The function passed in reports only through its return value; the checks wait until the
    // folder mode is restored.
    const int answer = asUnprivilegedUser(
        [&] {
            if (!canRunFrom(copy)) return cannotRunHere;
            const programRun r = runProgram({copy.at("calvora"), "nc", "run", "outputTravon.so", runXml, "--calc", calc});
            const bool named = r.err == "calvora: Error reading directory " + calc + ": Permission denied\n";
            // Counts as refused only with all three together: code 2, exactly this error text and
            // nothing on standard output.
            return r.code == 2 && named && r.out.empty() ? refused : other;
        },
        cannotRunHere);
    // Must come before the skip and before treeOf, whose directory iterator throws on a folder
    // that may not be listed.
    ASSERT_EQ(::chmod(calc.c_str(), 0755), 0);
    if (answer == cannotRunHere) GTEST_SKIP() << "the unprivileged user cannot run a program from " << copy.at("");
    EXPECT_EQ(answer, refused);
    EXPECT_EQ(treeOf(calc), before);
}

TEST(NcCommand, NoCalculationFolderWithoutAPlugin) {
    // The default calculation folder is made in TMPDIR: here the test's own.
    tempFolder t, tmp;
    t.file("run.xml", runFile);
    // Sets TMPDIR for the child alone. The run file lies in the other temporary folder, so
    // whatever appears in tmp was made by the program.
    auto run = [&](const char* plugin, std::vector<std::string> more) {
        std::vector<std::string> args = {"/usr/bin/env", "TMPDIR=" + tmp.path, CALVORA_EXE, "nc", "run", plugin,
                                         t.at("run.xml")};
        args.insert(args.end(), more.begin(), more.end());
        return runProgram(args);
    };
    // Counts the direct entries only: a calculation folder is one, however many files it holds.
    auto entries = [&] {
        return std::distance(std::filesystem::directory_iterator(tmp.path), std::filesystem::directory_iterator());
    };
    // With a plug-in that does not load, no calculation folder may remain, neither the default one
    // nor the one given by --calc.
    EXPECT_EQ(run("noSuchPlugin.so", {}).code, 2);
    EXPECT_EQ(entries(), 0);
    EXPECT_EQ(run("noSuchPlugin.so", {"--calc", t.at("calc")}).code, 2);
    EXPECT_FALSE(std::filesystem::exists(t.at("calc")));
    const programRun r = run("outputTravon.so", {});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_EQ(entries(), 1);  // the run's own folder, which holds its output
}

TEST(NcCommand, HandsOverEveryJob) {
    tempFolder t;
    const std::string stl = "solid s\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n"
                            "endloop\nendfacet\nendsolid s\n";
    t.file("a.stl", stl);
    t.file("b.stl", stl);
    t.file("lxtemplateBlanknjm.xml", "<L><Machine name=\"M\">M.mdf</Machine><Mdf>/m</Mdf></L>");
    // The stock's transformation is the identity except for the fourth number, a shift of 5 along
    // x.
    std::string run = R"(<ncrun><config key="lxtemplateblank" path="lxtemplateblank.xml"/><config key="ppoutname" value="P"/><config key="ppoutmodetravon" value="startlx_only"/>
      <stock name="S" transformation="1 0 0 5 0 1 0 0 0 0 1 0 0 0 0 1"/>
      <model name="A" stock="0" stl="a.stl"/><model name="B" stock="0" stl="b.stl"/>)";
    // Jobs are grouped by runs of equal origins: two, then three, then one. The model changes
    // after the third job, in the middle of the second group, so the expected sizes hold only if
    // the origin and not the model starts a new group.
    const char* origins[] = {"0 0 0", "0 0 0", "0 0 9", "0 0 9", "0 0 9", "1 1 1"};
    // With whole-number division j / 3, jobs 0 to 2 use model 0 and jobs 3 to 5 use model 1.
    for (int j = 0; j < 6; ++j)
        run += "<job model=\"" + std::to_string(j / 3) + "\" stock=\"0\"><header key=\"*JOBID\" value=\"" +
               std::to_string(j + 1) + "\"/><header key=\"*ORIG_O\" value=\"" + origins[j] + "\"/></job>";
    run += "</ncrun>";
    t.file("run.xml", run);
    const std::string calc = t.at("calc");
    programRun r = nc({"run", "outputTravon.so", t.at("run.xml"), "--calc", calc});
    EXPECT_EQ(r.code, 0) << r.out << r.err;

    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(qx::file(qx::string::fromUtf8(calc + "/blank.lx")));
    auto groups = doc->children(u"NC-Job");
    // Stops the test on a wrong count, since the loop below indexes three groups.
    ASSERT_EQ(groups.size(), 3u);
    const size_t sizes[] = {2, 3, 1};
    for (size_t g = 0; g < 3; ++g) EXPECT_EQ(groups[g]->getFirstChildNode(u"Jobs")->children().size(), sizes[g]);
    qx::configStructure plx, parts;
    qx::iniFileReader(qx::file(qx::string::fromUtf8(calc + "/plxlncs"))).read(plx);
    qx::string origin;
    plx.value(u"lastncs", u"*ORIG_O", origin);
    // The entry keeps the origin of the last job handed over, the sixth.
    EXPECT_EQ(origin, u"1 1 1");
    qx::iniFileReader(qx::file(qx::string::fromUtf8(calc + "/parts"))).read(parts);
    // Six jobs share two models, and each model is recorded once, not once for each job.
    EXPECT_EQ(parts.section(u"writtenParts", false).size(), 2u);
    auto meshes = qxGeo::meshfactory::readMeshSetFromFile(qx::file(qx::string::fromUtf8(calc + "/parts.3df")), 0.0);
    ASSERT_EQ(meshes.nrOfMeshes(), 2u);
    // The triangle's corner at x 0 ends up at 0 + 5 = 5. A mesh written without the shift would
    // give 0 here.
    EXPECT_EQ(meshes.meshAt(1).pointAtTableOffset(0).x(), 5.0); // placed by the stock's transformation
}

TEST(NcCommand, TheDoubleSpindleSampleEndToEnd) {
    // The sample in a folder with blanks, the fake merger installed beside its post-processor.
    tempFolder t;
    const std::string base = t.at("sample with blanks");
    std::filesystem::copy(CALVORA_SAMPLES "/ncoutput/travon", base, std::filesystem::copy_options::recursive);
    // Has to follow the copy, which brings the pp folder the link is placed in.
    std::filesystem::create_symlink(FAKE_NC_MERGER, base + "/pp/TravonNcMerger.exe");
    const std::string log = t.at("fake.log");
    // Child processes inherit this variable, and the fake programs append their calls to the file
    // it names. It is removed again at the end so that later tests in this process do not log
    // there.
    setenv("CALVORA_FAKE_LOG", log.c_str(), 1);
    const std::string calc = t.at("calc dir/2026-01-31_10-15");
    programRun r = nc({"run", "outputTravon.so", base + "/run.xml", "--calc", calc});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "100.0 NC-file is saved to " + calc + "/NC/Crown 11.nc")) << r.out;
    EXPECT_TRUE(has(r.out, "stock 0 lastncoutputfolder = " + calc + "/NC")) << r.out;
    EXPECT_TRUE(has(fileBytes(calc + "/NC/Crown 11.nc"), "; MERGE_WITH\n"));

    const std::vector<calvora::fakeCall> calls = calvora::readFakeLog(log);
    std::vector<std::vector<std::string>> argvs;
    for (auto& c : calls) argvs.push_back(c.argv);
    // Order matters as well as content: the viewer opens the whole blank first, then each of the
    // three jobs is calculated in batch mode, and the merger comes last. The blanks in the paths
    // must arrive inside single arguments.
    const std::vector<std::vector<std::string>> expected = {
        {FAKE_LUMETRA, calc + "/blank.lx"},
        {FAKE_LUMETRA, "--batch", calc + "/job1.lx", "--language", "english"},
        {FAKE_LUMETRA, "--batch", calc + "/job2.lx", "--language", "english"},
        {FAKE_LUMETRA, "--batch", calc + "/job3.lx", "--language", "english"},
        {base + "/pp/TravonNcMerger.exe", calc + "/TempNC/ncmerger.cfg"},
    };
    EXPECT_EQ(argvs, expected);
    // Needed before back(), which has no defined result on an empty list.
    ASSERT_EQ(calls.size(), expected.size());
    // The merger must be started with the folder of its configuration file as its current folder.
    EXPECT_EQ(calls.back().cwd, calc + "/TempNC");

    // Answered no: nothing post-processed. Aborted: the final name with level 2.
    std::filesystem::remove(log);
    r = nc({"run", "outputTravon.so", base + "/run.xml", "--calc", calc + " no", "--answer", "2"});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "101.1 Continue with automatic postprocessing?")) << r.out;
    EXPECT_FALSE(has(r.out, "Start postprocessing")) << r.out;
    r = nc({"run", "outputTravon.so", base + "/run.xml", "--calc", calc + " aborted", "--aborted"});
    EXPECT_TRUE(has(r.out, "103.2 " + calc + " aborted/NC/ZR Disc 98.calcxml")) << r.out;
    // One call for both runs together: the one answered no opened the viewer, and the aborted one
    // started no program at all.
    EXPECT_EQ(calvora::readFakeLog(log).size(), 1u); // the viewer opened before the question
    unsetenv("CALVORA_FAKE_LOG");
}

TEST(NcCommand, InfoOfTheStandardPlugins) {
    for (auto [file, display] : {std::pair{"outputImes.so", "Imes Automation"}, {"outputRendaq.so", "Rendaq"}}) {
        programRun r = nc({"info", file});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(has(r.out, std::string("displayName: ") + display)) << r.out;
        // The module name is the file name without its last three characters, ".so": outputImes.so
        // gives outputImes.
        EXPECT_TRUE(has(r.out, "moduleName: " + std::string(file).substr(0, std::string(file).size() - 3))) << r.out;
        EXPECT_TRUE(has(r.out, "canUnload after release: true"));
    }
}

TEST(NcCommand, TheImesSampleEndToEnd) {
    // The sample's machine folder and post-processor are found from calc/<calculation>/.
    tempFolder t;
    const std::string base = t.at("sample with blanks");
    // The parent must exist first, because the recursive copy creates just the last folder of its
    // target path.
    std::filesystem::create_directories(base);
    std::filesystem::copy(CALVORA_SAMPLES "/ncoutput/imes", base + "/imes", std::filesystem::copy_options::recursive);
    // The calculation lies two levels below base, beside the imes folder. This layout is part of
    // the test: moving either one would break the relative way from the calculation to the machine
    // folder.
    const std::string calc = base + "/calc/2026-02-03_09-05";
    programRun r = nc({"run", "outputImes.so", base + "/imes/run.xml", "--calc", calc});
    EXPECT_EQ(r.code, 0) << r.out << r.err;
    EXPECT_TRUE(has(r.out, "100.0 *** Postprocessing successfully done.")) << r.out;
    EXPECT_TRUE(has(r.out, "stock 0 lastncoutputfolder = " + calc + "/NC")) << r.out;
    // The reported name keeps its [NCIDX] placeholder, since one run writes several programs. The
    // files themselves carry the numbers 1 to 3.
    EXPECT_TRUE(has(r.out, "output: " + calc + "/NC | BLANK_[NCIDX]")) << r.out;
    for (const char* nc : {"BLANK_1.nc", "BLANK_2.nc", "BLANK_3_cut.nc"})
        EXPECT_TRUE(std::filesystem::exists(calc + "/NC/" + nc)) << nc;
    EXPECT_TRUE(has(fileBytes(calc + "/NC/BLANK_1.nc"), "G1 X2 Y2 Z0")) << "the second job joined the first NC program";
}
