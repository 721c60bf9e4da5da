// The end of a calculation: one case of the mode table per row, the calculation XML's final
// name on every path, the sub-folder, the dumps and the final work steps.
#include <gtest/gtest.h>
#include <chrono>
#include <thread>
#include "calculation.h"
#include "qx/xml.h"

namespace {

const std::string kWait = "*** Waiting until Lumetra is closed!";
const std::string kAsk = "Continue with automatic postprocessing?";
const std::string kStart = "*** Start postprocessing!";
const std::string kGenerate = "Travon NC-files generation started.";
const std::string kMerge = "NC-files generated. Travon merge started.";
const std::string kSaved = "NC-file is saved to {out}/Job.nc";
const std::string kDone = "*** Postprocessing successfully done.";

qx::refPtr<qx::xmlDocument> load(const std::string& path) {
    auto d = qx::xmlDocument::createXmlDocument();
    d->load(qx::file(u16(path)));
    return d;
}

std::vector<std::string> textsOf(const qx::refPtr<qx::xmlNode>& parent, const char16_t* name) {
    std::vector<std::string> t;
    if (parent)
        for (auto& n : parent->children(name)) t.push_back(n->text().toUtf8());
    return t;
}

// Interactive viewer runs (not the batch post-processing).
size_t viewerOpened(const calculation& c) {
    size_t n = 0;
    for (auto& call : c.callsOf(std::filesystem::path(FAKE_LUMETRA).filename()))
        if (call.argv.size() == 2) ++n;
    return n;
}

std::string filled(std::string text, const calculation& c) {
    for (auto [token, value] : {std::pair<std::string, std::string>{"{out}", c.outFolder().utf8()},
                                {"{lx}", c.at("calc/2024-01-31_10-15/blank.lx")}})
        for (size_t at; (at = text.find(token)) != std::string::npos;) text.replace(at, token.size(), value);
    return text;
}

} // namespace

TEST(calculationEnd, eachCaseOfTheModeTable) {
    struct row {
        const char* what;
        const char16_t* mode; // null: not set (automatic)
        bool jobSpec;
        int answer;
        bool ncFileBefore, removeJobFile, removeMerger;
        std::vector<std::string> messages; // categories 100 and 101, in order
        size_t viewer, merger;
        std::vector<std::string> ncfiles; // of the final calculation XML
        bool byHand = false;              // the user post-processes in the viewer
    };
    const row rows[] = {
        {"no post-processing, NC files there", u"startlx_only", false, 0, true, false, false, {}, 0, 0, {"./Job.nc"}},
        {"no post-processing, no NC files", u"anything", false, 0, false, false, false, {}, 0, 0, {}},
        {"asked, answered no", u"StartLX_Ask", false, 2, false, false, false, {kWait, kAsk}, 1, 0, {}},
        {"asked, answered yes", u"startlx_ask", false, 1, false, false, false,
         {kWait, kAsk, kStart, kGenerate, kMerge, kSaved, kDone}, 1, 1, {"./Job.nc"}},
        {"job file missing", nullptr, false, 0, false, true, false, {"File {lx} not found!"}, 0, 0, {}},
        {"split by job", u"autoexec", true, 0, false, false, false, {}, 0, 0, {}},
        {"post-processed", nullptr, false, 0, false, false, false, {kStart, kGenerate, kMerge, kSaved, kDone}, 0, 1,
         {"./Job.nc"}},
        // The calculation XML names the NC file only when there is one.
        {"post-processing failed: the viewer to finish by hand", nullptr, false, 0, false, false, true,
         {kStart, kGenerate, "TravonNcMerger executible not found. Merge failed.", "*** Postprocessing failed!"}, 1, 0,
         {}},
        {"post-processing failed, finished by hand", nullptr, false, 0, false, false, true,
         {kStart, kGenerate, "TravonNcMerger executible not found. Merge failed.", "*** Postprocessing failed!"}, 1, 0,
         {"./Job.nc"}, true},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        calculation c;
        if (r.mode) c.set(u"ppoutmodetravon", r.mode);
        if (r.jobSpec) c.set(u"ppoutjobspec", u"true");
        ASSERT_TRUE(c.start());
        c.threeJobs();
        if (r.ncFileBefore) c.root.write(c.out("Job.nc").substr(c.root.path.size() + 1), "G0\n");
        if (r.removeJobFile) c.file("calc/2024-01-31_10-15/blank.lx").remove();
        if (r.removeMerger) c.file("pp/TravonNcMerger.exe").remove();
        if (r.byHand) { // the viewer runs in the calculation folder: its machine names the post-processor by path
            c.write("pp/Mdf/Travon.mdf", "\"postprocessor\" := \"" + c.at("pp/Travon.zva") + "\"\n");
            setenv("CALVORA_FAKE_LUMETRA_PP", "1", 1);
        }
        c.end(r.answer);
        unsetenv("CALVORA_FAKE_LUMETRA_PP");

        std::vector<std::string> expected, got;
        for (auto& m : r.messages) expected.push_back(filled(m, c));
        for (auto& m : c.rec.sent)
            if (m.category != 103) got.push_back(m.text);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(viewerOpened(c), r.viewer);
        EXPECT_EQ(c.callsOf("TravonNcMerger.exe").size(), r.merger);
        // Every way ends with the final name and its notice.
        ASSERT_FALSE(c.rec.of(103).empty());
        EXPECT_EQ(c.rec.of(103).back().level, 1);
        EXPECT_EQ(c.rec.of(103).back().text, c.out("Job.calcxml"));
        EXPECT_FALSE(qx::file(u16(c.out("Job.calcxml.progress"))).exists());
        auto xml = load(c.out("Job.calcxml"));
        EXPECT_EQ(textsOf(xml->getFirstChildNode(u"ncfiles"), u"ncfile"), r.ncfiles);
    }
}

TEST(calculationEnd, noJobsOrAbortedOnlyNameTheXml) {
    for (bool aborted : {false, true}) {
        calculation c;
        ASSERT_TRUE(c.start());
        if (!aborted) c.root.write(c.out("Job.calcxml.progress").substr(c.root.path.size() + 1), "<x/>");
        else c.threeJobs();
        c.end(0, aborted);
        ASSERT_EQ(c.rec.sent.size(), 1u) << aborted;
        EXPECT_EQ(c.rec.sent[0].category, 103);
        EXPECT_EQ(c.rec.sent[0].level, aborted ? 2 : 1);
        EXPECT_EQ(c.rec.sent[0].text, c.out("Job.calcxml"));
        EXPECT_TRUE(c.calls().empty());
    }
}

TEST(calculationEnd, aProgressFileAnInterruptedCalculationLeftIsNotThisOnes) {
    // An earlier calculation of the same output name never ended: its XML stayed in progress.
    const std::string leftover = "<qxNCCalculationInfo><toolpaths><toolpath id=\"1\" status=\"calcok\">./Old.nc"
                                 "</toolpath></toolpaths><ncfiles><ncfile>./Old.nc</ncfile></ncfiles></qxNCCalculationInfo>";
    for (bool withJobs : {true, false}) {
        calculation c;
        c.write("calc/2024-01-31_10-15/NC/Job.calcxml.progress", leftover);
        ASSERT_TRUE(c.start());
        if (withJobs) c.threeJobs();
        c.end();
        if (withJobs) {
            auto xml = load(c.out("Job.calcxml"));
            EXPECT_EQ(textsOf(xml->getFirstChildNode(u"toolpaths"), u"toolpath").size(), 3u);
            EXPECT_EQ(textsOf(xml->getFirstChildNode(u"ncfiles"), u"ncfile"), std::vector<std::string>{"./Job.nc"});
        } else {
            // Nothing of this calculation to announce: the earlier one's XML is not this one's.
            EXPECT_TRUE(c.rec.of(103).empty());
            EXPECT_FALSE(qx::file(u16(c.out("Job.calcxml"))).exists());
        }
    }
}

TEST(calculationEnd, removesOnlyASubFolderItMade) {
    // "fix" with a sub-folder made by the plug-in: it goes when it stayed empty. "model": the
    // model's own folder stays although the output counts as a sub-folder there.
    for (const char16_t* mode : {u"fix", u"model"}) {
        calculation c;
        c.set(u"ppoutdir", mode);
        c.set(u"ppoutfixdir", u16(c.at("fixed")));
        c.set(u"ppoutmodetravon", u"startlx_ask");
        c.set(u"ppwrite_calcxml", u"false");
        std::filesystem::create_directories(c.at("model folder"));
        c.model->properties().set(u"modelPath", qx::genericValue(u16(c.at("model folder"))));
        ASSERT_TRUE(c.start());
        c.threeJobs();
        const qx::directory out = c.outFolder();
        ASSERT_TRUE(out.exists());
        c.end(2);
        EXPECT_EQ(out.exists(), qx::string(mode) == u"model") << u8(mode);
    }
}

TEST(calculationEnd, failuresOnTheWayStillCloseTheXml) {
    // The information file cannot be written (its name is taken by a folder).
    calculation c;
    c.set(u"ppoutcreateinfo", u"true");
    ASSERT_TRUE(c.start());
    c.threeJobs();
    std::filesystem::create_directories(c.out("Job.xml"));
    c.end();
    EXPECT_TRUE(c.said(kMerge));
    EXPECT_TRUE(c.said(c.out("Job.xml")));
    EXPECT_FALSE(c.said(kDone));
    ASSERT_FALSE(c.rec.of(103).empty());
    EXPECT_EQ(c.rec.of(103).back().level, 1);
    EXPECT_TRUE(qx::file(u16(c.out("Job.calcxml"))).exists());

    // The output folder is gone and cannot be made again: reported, nothing post-processed.
    calculation d;
    d.set(u"ppoutdir", u"fix");
    d.set(u"ppoutfixdir", u16(d.at("fixed")));
    ASSERT_TRUE(d.start());
    d.threeJobs();
    std::filesystem::remove_all(d.at("fixed"));
    d.write("fixed", "a file where the folder was");
    d.end();
    EXPECT_EQ(d.texts(), (std::vector<std::string>{kStart, "Error creating folder " + d.outFolder().utf8() + "!"}));
    EXPECT_TRUE(d.callsOf("TravonNcMerger.exe").empty());
}

TEST(calculationEnd, dumpsAndFinalWorkSteps) {
    calculation c;
    c.set(u"ppoutname", u"Job[NCIDX 2]");
    c.set(u"ppoutmodetravon", u"startlx_only");
    c.set(u"screenshotbeforecalc", u"true");
    c.set(u"calculationScreenDump", u16(c.at("shot.png")));
    c.set(u"docOutAutoBeforeCalc", u"true");
    c.set(u"calculationDocumentDump", u16(c.at("missing.pdf")));
    c.write("shot.png", "PNG");
    c.write("pp/steps/park.nc", "PARK");
    c.write("pp/home.nc", "HOME");
    c.write("pp/Travon.cvaddsteps", "<r><finalworksteps><workstep>./steps/missing.nc</workstep>"
                                    "<workstep name=\"Park\">./steps/park.nc</workstep><other>./home.nc</other>"
                                    "<WorkStep>" + c.at("pp/home.nc") + "</WorkStep></finalworksteps></r>");
    ASSERT_TRUE(c.start());
    c.threeJobs();
    c.root.write(c.out("Job1.nc").substr(c.root.path.size() + 1), "G0\n");
    c.end();

    EXPECT_EQ(fileBytes(c.out("Job.png")), "PNG"); // the index token left out
    EXPECT_FALSE(qx::file(u16(c.out("Job.pdf"))).exists());
    EXPECT_EQ(fileBytes(c.out("Job[NCIDX 2]_f1.nc")), "PARK"); // the first existing step is number 1
    EXPECT_EQ(fileBytes(c.out("Job[NCIDX 2]_f2.nc")), "HOME");
    auto xml = load(c.out("Job[NCIDX 2].calcxml"));
    EXPECT_EQ(textsOf(xml->getFirstChildNode(u"ncfiles"), u"ncfile"),
              (std::vector<std::string>{"./Job[NCIDX 2].nc", "./Job[NCIDX 2]_f1.nc", "./Job[NCIDX 2]_f2.nc"}));
    std::vector<std::string> labels;
    for (auto& tp : xml->getFirstChildNode(u"toolpaths")->children(u"toolpath")) {
        qx::string name;
        tp->getAttribute(u"name", name);
        labels.push_back(name.toUtf8());
    }
    ASSERT_GE(labels.size(), 2u);
    EXPECT_EQ(labels[labels.size() - 2], "Park (from pp-configuration *.cvaddsteps)");
    EXPECT_EQ(labels.back(), "Final precalculated NC 2");
}

TEST(calculationEnd, dumpsNeverReplaceTheInformationFileOrEachOther) {
    struct row {
        const char* screen;   // dump file names, beside the calculation
        const char* document;
        const char* kept;     // the copy in the output folder and what it must hold
        const char* holds;
    } rows[] = {
        {"shot.png", "doc.xml", "Job.xml", "qxNcInfo"},
        {"shot.png", "doc.png", "Job.png", "shot.png"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.document);
        calculation c;
        c.set(u"ppoutmodetravon", u"startlx_only");
        c.set(u"ppoutcreateinfo", u"true");
        c.set(u"screenshotbeforecalc", u"true");
        c.set(u"calculationScreenDump", u16(c.at(r.screen)));
        c.set(u"docOutAutoBeforeCalc", u"true");
        c.set(u"calculationDocumentDump", u16(c.at(r.document)));
        c.write(r.screen, r.screen);
        c.write(r.document, r.document);
        ASSERT_TRUE(c.start());
        c.threeJobs();
        c.root.write(c.out("Job.nc").substr(c.root.path.size() + 1), "G0\n");
        c.end();
        EXPECT_NE(fileBytes(c.out(r.kept)).find(r.holds), std::string::npos) << fileBytes(c.out(r.kept));
        EXPECT_TRUE(c.said(c.out(r.kept))); // the dump left out is reported
    }
}

TEST(calculationEnd, askingWithNothingToWaitFor) {
    // No calculation XML, information file, dumps or sub-folder: the viewer opens without a
    // wait, then the question comes.
    calculation c;
    c.set(u"ppoutmodetravon", u"startlx_ask");
    c.set(u"ppwrite_calcxml", u"false");
    ASSERT_TRUE(c.start());
    c.threeJobs();
    c.end(2);
    EXPECT_TRUE(c.texts(100).empty());
    EXPECT_EQ(c.texts(101), std::vector<std::string>{kAsk});
    // Not waited for: the viewer's call shows up in its own time.
    for (int i = 0; i < 1000 && viewerOpened(c) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(viewerOpened(c), 1u);
    EXPECT_TRUE(c.callsOf("TravonNcMerger.exe").empty());
}
