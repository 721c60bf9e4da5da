// handleCalculationEnd: the steps in their fixed order for each mode and answer, the viewer,
// the post-processing outcome, the info files' clean-up on every way out, and the folders.
#include <gtest/gtest.h>
#include <algorithm>
#include "standardRun.h"

namespace {

// The plug-in with its side-file steps marked in the message stream, and one info file written.
struct probe : underTest::calcOutStandard {
    // Set by the constructor of endRun; mark dereferences it without a check, so no step may run
    // before that.
    recorder* rec = nullptr;
    std::string infoFolder;
    bool failInInfo = false;
    // Marks go into the same recorder as the plug-in's own messages, which gives the tests one
    // list with the order of both.
    void mark(const char* step) { rec->sendMessage(0, 0, qx::string::fromUtf8(step).c_str()); }
    // The step is marked for the Rendaq output only, since the Imes output builds its viewer job
    // file job by job; withViewerJobFile adds the mark to the expected list under the same
    // condition.
    bool viewerJobFileAtEnd(qx::iMessageTarget* t) override {
        if (!isImes) mark("<viewer job file>");
        return calcOutStandard::viewerJobFileAtEnd(t);
    }
    // The base step runs first, then a real Job.inf is created and entered in mInfoFiles, the list
    // the clean-up works from. The optional throw comes last, so the file is already registered
    // when the step fails.
    void infoFileStep(qx::iMessageTarget* t) override {
        mark("<info files>");
        calcOutStandard::infoFileStep(t);
        const qx::file info(u16(infoFolder + "/Job.inf"));
        info.create();
        mInfoFiles.push_back(info);
        if (failInInfo) throw qx::fileNotFoundException(u"/nowhere/template.cvi");
    }
    // With onlyWithNcFiles the mark also records what ncFilesExist answers at this moment, before
    // the base step can add files of its own. Without it the files are not looked at and the plain
    // mark is sent.
    void ncSideFileSteps(qx::iMessageTarget* t, bool onlyWithNcFiles) override {
        mark(onlyWithNcFiles ? (ncFilesExist() ? "<side files: NC files found>" : "<side files: no NC files>")
                             : "<side files>");
        calcOutStandard::ncSideFileSteps(t, onlyWithNcFiles);
    }
};

struct endRun : standardRun<probe> {
    endRun() {
        plugin->rec = &rec;
        // Must be the folder that infoFileLeft looks in, otherwise the checks for a removed
        // Job.inf would pass without proving anything.
        plugin->infoFolder = calc();
    }
    // Two jobs of one viewer job, ready for the end.
    void calculate() {
        // A failed ASSERT returns from calculate only, not from the calling test, which then goes
        // on to its end step.
        ASSERT_TRUE(start());
        ASSERT_TRUE(job());
        ASSERT_TRUE(job());
        viewerJobFileOfAllJobs();
    }
    bool ncFile() const { return exists(out("Job.nc")); }
    bool infoFileLeft() const { return exists(inCalc("Job.inf")); }
    // The viewer's calls, sorted: "open" for the interactive viewer, "batch" for its
    // post-processing. A viewer that is not waited for may log its call later: up to expected
    // calls are awaited.
    std::vector<std::string> viewerCalls(size_t expected) const {
        std::vector<std::string> v;
        // At most 500 rounds of 20 ms, about 10 seconds, and it leaves as soon as enough calls are
        // logged. The list is rebuilt in each round because calls() gives the whole log again.
        for (int tries = 0; tries < 500; ++tries) {
            v.clear();
            // Calls without a first argument are skipped, as argv[1] decides between the two
            // kinds.
            for (auto& c : calls())
                if (c.argv.size() >= 2) v.push_back(c.argv[1] == "--batch" ? "batch" : "open");
            if (v.size() >= expected) break;
            usleep(20000);
        }
        // Sorting makes the result independent of which process logged first: "batch" comes before
        // "open", so expected lists are written in that order.
        std::sort(v.begin(), v.end());
        return v;
    }
};

const std::string waitText = "*** Waiting until Lumetra is closed!";
const std::string startText = "*** Start postprocessing!";
const std::string doneText = "*** Postprocessing successfully done.";
const std::string failedText = "*** Postprocessing failed!";
const std::string questionText = "Continue with automatic postprocessing?";

// Puts the mark of the viewer job file step in front for the Rendaq output; the Imes list stays as
// it is.
std::vector<std::string> withViewerJobFile(std::vector<std::string> steps) {
    if (!isImes) steps.insert(steps.begin(), "<viewer job file>");
    return steps;
}

} // namespace

TEST(calculationEnd, modesAndAnswers) {
    struct modeCase {
        const char* what;
        const char16_t* mode; // null: key absent
        // Handed to end as the reply to the question: 1 is yes, 2 is no, and 7 stands for a reply
        // that is neither. The modes that ask nothing carry 0.
        int answer;
        std::vector<std::string> steps;
        std::vector<std::string> viewer;
        bool ncFile;
    };
    // The Imes output always waits for the viewer; Rendaq only when it writes the NC information file.
    const std::string w = isImes ? waitText : "";
    // Takes out the blank entry that w leaves for the Rendaq output, so that one list per case
    // serves both plug-ins with the wait at its proper place.
    auto drop = [](std::vector<std::string> v) {
        v.erase(std::remove(v.begin(), v.end(), std::string()), v.end());
        return v;
    };
    // The mixed spellings "StartLX_Only" and "AUTOEXEC" also show that the mode is matched without
    // regard to case. An unlisted mode starts neither the viewer nor the post-processing, yet the
    // info file and side file steps still run. After a "no" the side file step is left out
    // altogether.
    const std::vector<modeCase> cases = {
        {"absent: viewer only", nullptr, 0, drop({"<info files>", w, "<side files: no NC files>"}), {"open"}, false},
        {"startlx_only", u"StartLX_Only", 0, drop({"<info files>", w, "<side files: no NC files>"}), {"open"}, false},
        {"ask, yes", u"startlx_ask", 1, drop({"<info files>", w, questionText, startText, "<side files>", doneText}), {"batch", "open"}, true},
        {"ask, any other answer is yes", u"startlx_ask", 7, drop({"<info files>", w, questionText, startText, "<side files>", doneText}), {"batch", "open"}, true},
        {"ask, no", u"startlx_ask", 2, drop({"<info files>", w, questionText}), {"open"}, false},
        {"autoexec", u"AUTOEXEC", 0, {"<info files>", startText, "<side files>", doneText}, {"batch"}, true},
        {"unlisted", u"later", 0, {"<info files>", "<side files: no NC files>"}, {}, false},
    };
    for (const modeCase& mc : cases) {
        // A new run per case, so that messages, logged calls and files of one mode cannot satisfy
        // the checks of the next.
        endRun r;
        if (mc.mode) r.set(u"ppoutmode", mc.mode);
        r.calculate();
        r.end(mc.answer);
        EXPECT_EQ(r.allTexts(), withViewerJobFile(mc.steps)) << mc.what;
        EXPECT_EQ(r.viewerCalls(mc.viewer.size()), mc.viewer) << mc.what;
        EXPECT_EQ(r.ncFile(), mc.ncFile) << mc.what;
        EXPECT_FALSE(r.infoFileLeft()) << mc.what;
        for (const sentMessage& q : r.rec.of(101)) {
            EXPECT_EQ(q.level, 1) << mc.what;
        }
    }
}

// No mode is set, so the plug-in itself starts no post-processing and Job.nc can come only from
// the viewer. The side file step sees it because the plug-in waits for the viewer first.
TEST(calculationEnd, viewerOnlyFindsTheNcFilesTheViewerWrote) {
    endRun r;
    setenv("CALVORA_FAKE_LUMETRA_PP", "1", 1);
    // Rendaq waits for the viewer only when it writes the NC information file.
    r.set(u"ppoutcreateinfo", u"true");
    r.calculate();
    r.end();
    EXPECT_TRUE(r.ncFile());
    EXPECT_EQ(r.allTexts(), withViewerJobFile({"<info files>", waitText, "<side files: NC files found>"}));
}

// The host names the jobs after the output, and their header values come back trimmed: a
// template whose last placeholder is empty ("[FIXTURENAME]" of a stock without a fixture) must
// still find the NC files the viewer wrote under that name.
TEST(calculationEnd, anOutputNameEndingInABlankStillFindsItsNcFiles) {
    endRun r;
    setenv("CALVORA_FAKE_LUMETRA_PP", "1", 1);
    r.set(u"ppoutcreateinfo", u"true");
    // Filled in without a fixture this would be "Job " with its blank at the end; the name
    // expected below is "Job".
    r.set(u"ppoutname", u". Job [FIXTURENAME]");
    ASSERT_TRUE(r.start());
    const std::string name = r.outName();
    jobValues v;
    v.name = name.c_str();
    ASSERT_TRUE(r.job(v));
    r.viewerJobFileOfAllJobs();
    r.end();
    EXPECT_EQ(name, "Job");
    EXPECT_TRUE(r.ncFile());
    EXPECT_EQ(r.allTexts(), withViewerJobFile({"<info files>", waitText, "<side files: NC files found>"}));
    EXPECT_TRUE(r.exists(r.out("Job.xml")));
}

// The cut machine's post-processor may write an extension of its own: a calculation of cut jobs
// alone still finds the NC files the viewer wrote.
TEST(calculationEnd, viewerOnlyFindsTheCutMachinesNcFiles) {
    if (isImes) GTEST_SKIP() << "the cut machine belongs to outputRendaq";
    endRun r;
    setenv("CALVORA_FAKE_LUMETRA_PP", "1", 1);
    r.set(u"ppoutcreateinfo", u"true");
    // The three files form a chain: the section "cut" names the machine Cut, Mdf/Cut.mdf points to
    // the post-processor Cut.zva, and that sets the extension "cut". The NC file looked for is
    // therefore Job.cut and not Job.nc.
    r.write("pp/cvMachineSetting.ini", "[cut]\nname=Cut\n");
    r.write("pp/Cut.zva", "\"extension\" := \"cut\"\n");
    r.write("pp/Mdf/Cut.mdf", "\"postprocessor\" := \"" + r.at("pp/Cut.zva") + "\"\n");
    // The machine folder is shared by the whole process, so it is kept here and put back before
    // the first assertion that could leave the test.
    const qx::directory savedMachines = qxmill::machineFolder();
    qxmill::setMachineFolder(qx::directory(u16(r.at("pp/Mdf"))));
    jobValues cut;
    cut.cutJob = true;
    // The outcome is stored instead of asserted at once, since an early return would skip the
    // restore below. The job runs only if the start succeeded.
    const bool calculated = r.start() && r.job(cut);
    // Has to run while the machine folder still points to the test's own files, as the extension
    // of the cut machine is looked up from there.
    r.end();
    qxmill::setMachineFolder(savedMachines);
    ASSERT_TRUE(calculated);
    EXPECT_TRUE(r.exists(r.out("Job.cut")));
    EXPECT_EQ(r.allTexts(), withViewerJobFile({"<info files>", waitText, "<side files: NC files found>"}));
    EXPECT_TRUE(r.exists(r.out("Job.xml")));
}

TEST(calculationEnd, rendaqWaitsWhenItWritesTheInfoFile) {
    endRun r;
    r.set(u"ppoutcreateinfo", u"true");
    r.calculate();
    r.end();
    // The comparison is with texts(), which leaves out the marks of the probe, so the wait must be
    // the only message of the plug-in itself.
    EXPECT_EQ(r.texts(), std::vector<std::string>{waitText});
}

// After a failed post-processing the viewer is opened for the user, and the side file step still
// runs, with no NC files found.
TEST(calculationEnd, failedPostprocessingOpensTheViewer) {
    struct failCase {
        const char* what;
        bool createInfo, subFolder;
    };
    for (const failCase& fc : {failCase{"plain", false, false}, failCase{"info file", true, false},
                               failCase{"added sub-folder", false, true}}) {
        endRun r;
        r.set(u"ppoutmode", u"autoexec");
        if (fc.createInfo) r.set(u"ppoutcreateinfo", u"true");
        if (fc.subFolder) {
            r.set(u"ppoutdir", u"fix");
            r.set(u"ppoutfixdir", u16(r.at("out")));
        }
        r.calculate();
        // Removed only after the jobs were handed over, so that the calculation succeeds and the
        // post-processing at the end is what fails.
        std::filesystem::remove(r.at("pp/Mdf/Std.mdf"));
        r.end();
        const auto texts = r.allTexts();
        ASSERT_GE(texts.size(), 4u) << fc.what;
        // The start text follows the info file mark: index 1 for Imes, index 2 for Rendaq, whose
        // list begins with the viewer job file mark.
        EXPECT_EQ(texts[isImes ? 1 : 2], startText) << fc.what;
        // The viewer's own report comes between.
        const auto at = std::find(texts.begin(), texts.end(), failedText);
        ASSERT_NE(at, texts.end()) << fc.what;
        // Imes waits in all three cases, Rendaq only with the info file or an added sub-folder;
        // the plain Rendaq case goes on without the wait text.
        const bool announced = isImes || fc.createInfo || fc.subFolder;
        std::vector<std::string> rest(at, texts.end());
        std::vector<std::string> expected{failedText};
        if (announced) expected.push_back(waitText);
        expected.push_back("<side files: no NC files>");
        EXPECT_EQ(rest, expected) << fc.what;
        EXPECT_EQ(r.viewerCalls(2), (std::vector<std::string>{"batch", "open"})) << fc.what;
        EXPECT_FALSE(r.infoFileLeft()) << fc.what;
    }
}

TEST(calculationEnd, missingViewerJobFile) {
    endRun r;
    r.set(u"ppoutmode", u"autoexec");
    r.set(u"ppoutdir", u"fix");
    r.set(u"ppoutfixdir", u16(r.at("out")));
    r.calculate();
    std::filesystem::remove(r.inCalc("blank.lx"));
    // Rendaq builds the file at the end: without its template it cannot.
    if (!isImes) std::filesystem::remove(r.at("pp/lxtemplateBlanknjm.xml"));
    r.end();
    // Rendaq first reports that it could not build the file, then both outputs report it as not
    // found. The list ends there: the start text of the post-processing must not appear.
    std::vector<std::string> expected{"File " + r.inCalc("blank.lx") + " not found!"};
    if (!isImes) expected.insert(expected.begin(), "** Error writing calculation specific Lumetra import file");
    EXPECT_EQ(r.texts(), expected);
    EXPECT_EQ(r.rec.of(100)[0].level, 2);
    // The sub-folder this plug-in named and made goes when it stayed empty.
    EXPECT_FALSE(r.exists(r.at("out/" + r.calcName)));
    EXPECT_TRUE(r.exists(r.at("out")));
    EXPECT_FALSE(r.infoFileLeft());
}

TEST(calculationEnd, declinedKeepsANonEmptySubFolder) {
    struct declinedCase {
        const char* what;
        bool ownFile, infoTemplate, stays;
    };
    // The filled info files lived there only for the run: they do not keep the folder.
    const declinedCase cases[] = {
        {"empty", false, false, false}, {"a file of its own", true, false, true}, {"an info file", false, true, false}};
    for (const declinedCase& dc : cases) {
        endRun r;
        r.set(u"ppoutmode", u"startlx_ask");
        r.set(u"ppoutdir", u"fix");
        r.set(u"ppoutfixdir", u16(r.at("out")));
        if (dc.infoTemplate) r.write("pp/info.cvi", "time [cvmillingtime]\n");
        r.calculate();
        if (dc.ownFile) r.write("out/" + r.calcName + "/keep.txt", "k");
        r.end(2);
        EXPECT_EQ(r.exists(r.at("out/" + r.calcName)), dc.stays) << dc.what;
        EXPECT_FALSE(r.exists(r.at("out/" + r.calcName + "/info.cvi"))) << dc.what;
        // Keeping a folder that still has content is a normal outcome and must not be reported at
        // level 2, the level of the missing file error.
        for (const sentMessage& m : r.rec.of(100)) EXPECT_NE(m.level, 2) << dc.what << ": " << m.text;
    }
}

TEST(calculationEnd, theModelsOwnFolderStays) {
    if (!isImes) GTEST_SKIP() << "the model folder mode belongs to outputImes";
    endRun r;
    std::filesystem::create_directories(r.at("model"));
    r.model->properties().set(u"modelPath", qx::genericValue(u16(r.at("model"))));
    r.set(u"ppoutdir", u"model");
    r.set(u"ppoutmode", u"startlx_ask");
    r.calculate();
    // The model's folder counts as an added sub-folder although it existed before the run. It is
    // also empty here, so neither the flag nor the emptiness may be enough to remove it.
    ASSERT_TRUE(r.plugin->subFolderAdded());
    r.end(2);
    EXPECT_TRUE(r.exists(r.at("model")));
}

// One round aborts after a finished job, the other ends normally without a job. With autoexec a
// run that went on would send texts and call the viewer; the empty recorder shows that not even
// the first marked step is reached.
TEST(calculationEnd, abortedOrWithoutJobsDoesNothing) {
    for (bool aborted : {true, false}) {
        endRun r;
        r.set(u"ppoutmode", u"autoexec");
        ASSERT_TRUE(r.start());
        if (aborted) {
            ASSERT_TRUE(r.job());
        }
        r.end(0, aborted);
        EXPECT_TRUE(r.rec.sent.empty());
        EXPECT_TRUE(r.calls().empty());
    }
}

// The exception from the info file step must not leave the end handler: it arrives as a message
// with the path, the registered file and its list entry are gone, and the viewer is not started.
TEST(calculationEnd, infoFilesGoAlsoWhenAStepThrows) {
    endRun r;
    r.plugin->failInInfo = true;
    r.calculate();
    r.end();
    EXPECT_FALSE(r.infoFileLeft());
    EXPECT_TRUE(r.plugin->infoFiles().empty());
    const auto texts = r.texts();
    ASSERT_FALSE(texts.empty());
    EXPECT_NE(texts[0].find("/nowhere/template.cvi"), std::string::npos) << texts[0];
    EXPECT_TRUE(r.calls().empty());
}

TEST(calculationEnd, markerFileOnlyInANewFolderOfTheViewerOnlyMode) {
    struct markerCase {
        const char* what;
        const char16_t* mode;
        bool removeFolder, marker;
    };
    // Removing the output folder after the calculation forces the end to make it anew. The third
    // case gets a new folder too, but its mode asks about post-processing, so no marker is written
    // even though the answer is no.
    for (const markerCase& mc : {markerCase{"existing folder", u"startlx_only", false, false},
                                 markerCase{"new folder", u"startlx_only", true, true},
                                 markerCase{"new folder, post-processing mode", u"startlx_ask", true, false}}) {
        endRun r;
        r.set(u"ppoutmode", mc.mode);
        r.calculate();
        if (mc.removeFolder) std::filesystem::remove_all(r.outFolder().utf8());
        r.end(2);
        EXPECT_EQ(r.exists(r.out("cvcalcfldr")), mc.marker) << mc.what;
    }
}

TEST(calculationEnd, versionFileOfThePostprocessorGoes) {
    endRun r;
    r.set(u"ppoutmode", u"autoexec");
    r.calculate();
    // The file is put in place before the end, as if the post-processor had left it. Imes removes
    // it, while Rendaq leaves it where it is.
    r.write("calc/" + r.calcName + "/NC/Std.ver", "ppVersion=3\n");
    r.end();
    EXPECT_EQ(r.exists(r.out("Std.ver")), !isImes);
}

TEST(calculationEnd, ncFilesAreTheOutputsNcFilesOnly) {
    endRun r;
    // The index makes Job4 of the Imes name. For Rendaq the name is plain Job, so Job4.nc below
    // shows that a longer file name beginning with it is accepted too.
    r.set(u"ppoutname", isImes ? u"Job[NCIDX 4]" : u"Job");
    ASSERT_TRUE(r.start());
    EXPECT_FALSE(r.plugin->ncFilesExist());
    // Side files of the output are no NC files.
    r.write("calc/" + r.calcName + "/NC/Job.xml", "<x/>");
    r.write("calc/" + r.calcName + "/NC/Job.png", "p");
    EXPECT_FALSE(r.plugin->ncFilesExist());
    r.write("calc/" + r.calcName + "/NC/Job4.nc", "G0");
    EXPECT_TRUE(r.plugin->ncFilesExist());
}

TEST(calculationEnd, ncIndexAnywhereInTheNameMatchesTheNcFiles) {
    if (!isImes) GTEST_SKIP() << "the NC index belongs to outputImes";
    struct nameCase {
        const char16_t* name;
        const char* file;
        bool found;
    };
    // The index stands in for the number wherever it is; the rest of the name must match.
    const nameCase cases[] = {
        {u"Job[NCIDX 4]", "Job4.nc", true},     {u"[NCIDX]_Case", "1_Case.nc", true},
        {u"A_[NCIDX 2]_B", "A_2_B.nc", true},   {u"A_[NCIDX 2]_B", "A_2_C.nc", false},
        {u"[NCIDX]_Case", "1_Other.nc", false}, {u"A_[NCIDX 2]_B", "A_2_B.xml", false},
    };
    // In "A_[NCIDX 2]_B" the parts "A_" and "_B" are fixed and only the number between them is
    // free: A_2_B.nc fits, A_2_C.nc fails on its end, and A_2_B.xml fails on its extension.
    for (const nameCase& c : cases) {
        endRun r;
        r.set(u"ppoutname", c.name);
        ASSERT_TRUE(r.start());
        r.write("calc/" + r.calcName + "/NC/" + c.file, "G0");
        EXPECT_EQ(r.plugin->ncFilesExist(), c.found) << r.outName() << " " << c.file;
    }
}

TEST(calculationEnd, dumpsNeverReplaceTheMachiningOrderOrEachOther) {
    if (!isImes) GTEST_SKIP() << "the calculation dumps belong to outputImes";
    struct dumpCase {
        const char *screen, *document;
        const char* refused; // the copy reported and left out; null: none
    };
    // Job.xml belongs to the machining order and the screen copy comes before the document copy.
    // So shot.png takes Job.png and a following doc.png is refused, while a dump ending in xml is
    // refused whichever of the two it is.
    for (const dumpCase& dc : {dumpCase{"shot.png", "doc.pdf", nullptr}, dumpCase{"shot.png", "doc.png", "Job.png"},
                               dumpCase{"shot.png", "doc.xml", "Job.xml"}, dumpCase{"shot.xml", "doc.pdf", "Job.xml"}}) {
        endRun r;
        r.set(u"ppoutmode", u"autoexec");
        r.write(std::string("dumps/") + dc.screen, "screen");
        r.write(std::string("dumps/") + dc.document, "document");
        r.set(u"screenshotbeforecalc", u"true");
        r.set(u"calculationScreenDump", u16(r.at(std::string("dumps/") + dc.screen)));
        r.set(u"docOutAutoBeforeCalc", u"true");
        r.set(u"calculationDocumentDump", u16(r.at(std::string("dumps/") + dc.document)));
        r.calculate();
        r.end();
        std::vector<std::string> texts{startText, doneText};
        // The refusal is reported between the start and the done text: a copy left out does not
        // make the post-processing fail.
        if (dc.refused) texts.insert(texts.begin() + 1, "Error writing file " + r.out(dc.refused));
        EXPECT_EQ(r.texts(), texts) << dc.screen << " " << dc.document;
        EXPECT_NE(r.read("calc/" + r.calcName + "/NC/Job.xml").find("<machiningorder"), std::string::npos)
            << dc.screen << " " << dc.document;
        // Five characters cover "shot" and its dot, so "shot.png" gives "png" and the copy is
        // Job.png. A new screen file name must keep that length.
        const std::string screenCopy = "Job." + std::string(dc.screen).substr(5);
        if (screenCopy != "Job.xml") {
            EXPECT_EQ(r.read("calc/" + r.calcName + "/NC/" + screenCopy), "screen");
        }
        // Only the case without a refusal is run twice: copies left by the previous calculation
        // must not count as taken names, so the second run reports no error.
        if (dc.refused) continue;
        // The next calculation of the same plug-in writes the same names again.
        r.calculate();
        r.end();
        EXPECT_EQ(r.texts(), texts) << "again: " << dc.screen << " " << dc.document;
    }
}
