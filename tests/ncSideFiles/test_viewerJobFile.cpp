// The viewer job file built at the end: ordinary jobs split by tool, then the cut jobs per
// part under the cut machine.
#include <gtest/gtest.h>
#include "ncOutput/viewerJobFile.h"
#include "qx/xml.h"
#include "qxMill/lumetra.h"
#include "sideRun.h"

namespace {

// One viewer job as "name[@machine]:job names".
std::vector<std::string> viewerJobs(const sideRun& run) {
    // Reads the finished file back from disk, so the checks see what was saved. Each label already
    // holds the job id and name, so two jobs give a line such as "A: 1: A 2: A".
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(qx::file(u16(run.tmp.at("calc/blank.lx"))));
    std::vector<std::string> out;
    for (auto& j : doc->children(u"NC-Job")) {
        qx::string name, machine;
        j->getAttribute(u"name", name);
        std::string line = u8(name);
        // The attribute is the zero-based position in the list of Machine elements: @1 is the
        // second one. It is missing when the viewer job uses the first machine.
        if (j->getAttribute(u"machine", machine)) line += "@" + u8(machine);
        line += ":";
        for (auto& job : j->getFirstChildNode(u"Jobs")->children()) {
            qx::string label;
            job->getAttribute(u"name", label);
            line += " " + u8(label);
        }
        out.push_back(line);
    }
    return out;
}

std::vector<std::string> machines(const sideRun& run) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(qx::file(u16(run.tmp.at("calc/blank.lx"))));
    std::vector<std::string> out;
    // Drops the folder and keeps the file name, because the temporary path changes from run to
    // run.
    for (auto& m : doc->children(u"Machine")) out.push_back(u8(qx::file(m->text()).name().name()));
    return out;
}

// Extends the side run with a viewer template, a cut machine and the settings that lead to them.
// The machine folder is a process-wide setting: the member initialiser saves it before the
// constructor body changes it, and the destructor puts it back.
struct viewerRun : sideRun {
    qx::directory savedMachines = qxmill::machineFolder();
    viewerRun() {
        postprocessor();
        tmp.write("pp/lxtemplateBlanknjm.xml",
                  "<LumetraJobList><Machine name=\"M\">M.mdf</Machine><Mdf>Mdf</Mdf></LumetraJobList>\n");
        // The name in the cut section selects CutM.mdf in the machine folder, whose post-processor
        // path is relative.
        tmp.write("pp/cvMachineSetting.ini", "[cut]\nname=CutM\n");
        tmp.write("mdf/CutM.mdf", "\"postprocessor\" := \"../pp/pp.zva\"\n");
        qxmill::setMachineFolder(qx::directory(u16(tmp.at("mdf"))));
        set(u"calculationpath", u16(tmp.at("calc")));
        set(u"lxtemplateblank", u16(tmp.at("pp/lxtemplateblank.xml")));
        stock(u"S");
        // A test that changes a setting or the output name afterwards calls begin again before
        // adding jobs.
        begin();
    }
    ~viewerRun() { qxmill::setMachineFolder(savedMachines); }
    void add(const char16_t* name, int tool, bool cut = false, const modelPtr& m = {}) {
        jobSpec j;
        // The tool number goes only into the header here. The id is the number of jobs so far plus
        // one, so labels count from 1 in the order of adding.
        j.header = {{u"*MOD_NAME", name}, {u"*WKZNUMMER", qx::toString(static_cast<long long>(tool))},
                    {u"*JOBID", qx::toString(static_cast<long long>(jobCount + 1))}};
        j.cut = cut;
        add(j, m);
    }
    void add(const jobSpec& j, const modelPtr& m) { job(j, m); }
    bool build() { return ncout::buildViewerJobFile(view(), &rec); }
    recorder rec;
};

} // namespace

TEST(viewerJobFile, ordinaryJobs) {
    // With splitting on, a change of tool starts a new viewer job, whose suffix is its position
    // among them: tools 1, 2, 1 give A, A_2 and A_3. Tool 0 never causes a split, neither when it
    // comes nor when it goes.
    struct row {
        const char* what;
        bool toolSplit;
        std::vector<int> tools;
        std::vector<std::string> jobs;
    } rows[] = {
        {"one tool: one viewer job", true, {4, 4, 4}, {"A: 1: A 2: A 3: A"}},
        {"tools 1, 1, 2 split", true, {1, 1, 2}, {"A: 1: A 2: A", "A_2: 3: A_2"}},
        {"tool 0 never splits", true, {0, 2, 0}, {"A: 1: A 2: A 3: A"}},
        {"no split unless set", false, {1, 2, 3}, {"A: 1: A 2: A 3: A"}},
        {"back to an earlier tool splits again", true, {1, 2, 1}, {"A: 1: A", "A_2: 2: A_2", "A_3: 3: A_3"}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        viewerRun run;
        run.config.setValue(u"ppouttoolspec", qx::string(r.toolSplit ? u"true" : u"false"));
        run.begin();
        for (int t : r.tools) run.add(u"A", t);
        ASSERT_TRUE(run.build());
        EXPECT_EQ(viewerJobs(run), r.jobs);
        EXPECT_TRUE(run.rec.sent.empty());
    }
}

// A job named like another's split name keeps its own NC file: the later name is numbered on.
TEST(viewerJobFile, ordinaryJobsNeverShareAName) {
    viewerRun run;
    run.config.setValue(u"ppouttoolspec", qx::string(u"true"));
    run.begin();
    // This name occupies A_2 from the start. The second viewer job would be A_2 too and becomes
    // A_2_2; the third is numbered by its position, so it is A_3.
    run.add(u"A_2", 1);
    run.add(u"A", 2);
    run.add(u"A", 3);
    ASSERT_TRUE(run.build());
    EXPECT_EQ(viewerJobs(run), (std::vector<std::string>{"A_2: 1: A_2", "A_2_2: 2: A_2_2", "A_3: 3: A_3"}));
    EXPECT_TRUE(run.rec.sent.empty());
}

TEST(viewerJobFile, anExistingFileWithoutJobsStartsWithSuffixOne) {
    viewerRun run;
    // The file exists with a machine but no viewer job. The first job added then gets the suffix
    // _1, and the second joins it while its own label stays plain P.
    run.tmp.write("calc/blank.lx", "<LumetraJobList><Machine name=\"M\">M.mdf</Machine></LumetraJobList>\n");
    run.add(u"P", 1);
    run.add(u"P", 1);
    ASSERT_TRUE(run.build());
    EXPECT_EQ(viewerJobs(run), (std::vector<std::string>{"P_1: 1: P_1 2: P"}));
}

// Ordinary jobs 1 and 6 share one viewer job although cut jobs lie between them, and the
// interleaved cut jobs are sorted by part. Part A has the identifier 77 and gives ca_cut77; B has
// none and gives cb_cut2, from its counter as the second part. Each part adds its own Machine
// entry.
TEST(viewerJobFile, cutJobsPerPartUnderTheCutMachine) {
    viewerRun run;
    modelPtr a = sideRun::model(u"A"), b = sideRun::model(u"B");
    a->properties().set(u"part.partid", qx::genericValue(qx::string(u"77")));
    run.add(u"R", 1);
    run.add(u"ca", 2, true, a);
    run.add(u"cb", 2, true, b);
    run.add(u"ca", 2, true, a);
    run.add(u"cb", 2, true, b);
    run.add(u"R", 1);
    ASSERT_TRUE(run.build());
    EXPECT_EQ(viewerJobs(run), (std::vector<std::string>{"R: 1: R 6: R", "ca_cut77@1: 2: ca_cut77 4: ca_cut77",
                                                         "cb_cut2@2: 3: cb_cut2 5: cb_cut2"}));
    EXPECT_EQ(machines(run), (std::vector<std::string>{"M.mdf", "CutM.mdf", "CutM.mdf"}));
}

// Without ordinary jobs the cut machine replaces the template's M as the first machine. The first
// part therefore has no machine attribute and no cut suffix; the second gets both.
TEST(viewerJobFile, onlyCutJobs) {
    viewerRun run;
    modelPtr a = sideRun::model(u"A"), b = sideRun::model(u"B");
    run.add(u"ca", 2, true, a);
    run.add(u"cb", 2, true, b);
    ASSERT_TRUE(run.build());
    EXPECT_EQ(viewerJobs(run), (std::vector<std::string>{"ca: 1: ca", "cb_cut2@1: 2: cb_cut2"}));
    EXPECT_EQ(machines(run), (std::vector<std::string>{"CutM.mdf", "CutM.mdf"}));
}

TEST(viewerJobFile, withoutMachineSettingsTheCallFileIsTheCutMachine) {
    viewerRun run;
    // Replaces the settings written by the constructor: the cut section is there but has no name
    // key, so no cut machine can be found through it.
    run.tmp.write("pp/cvMachineSetting.ini", "[cut]\nother=1\n");
    run.add(u"R", 1);
    run.add(u"c", 1, true, sideRun::model(u"A"));
    ASSERT_TRUE(run.build());
    EXPECT_EQ(machines(run), (std::vector<std::string>{"M.mdf", "call.pcf"}));
}

// A cut job without a model gets the counter and a viewer job of its own; the cut jobs after
// it are still written.
TEST(viewerJobFile, aCutJobWithoutModel) {
    viewerRun run;
    modelPtr a = sideRun::model(u"A");
    run.add(u"R", 1);
    run.add(u"x", 2, true);
    run.add(u"ca", 2, true, a);
    // Jobs x and y both lack a model but are not treated as one part. Each takes the next counter
    // value, 1 and 3, with part A taking 2 between them.
    run.add(u"y", 2, true);
    ASSERT_TRUE(run.build());
    EXPECT_EQ(viewerJobs(run), (std::vector<std::string>{"R: 1: R", "x_cut1@1: 2: x_cut1", "ca_cut2@2: 3: ca_cut2",
                                                         "y_cut3@3: 4: y_cut3"}));
    EXPECT_TRUE(run.rec.sent.empty());
}

TEST(viewerJobFile, missingJobFilesAreLeftOut) {
    viewerRun run;
    jobSpec gone;
    gone.header = {{u"*MOD_NAME", u"G"}};
    gone.writeFile = false;
    run.add(gone, {});
    run.add(u"R", 1);
    ASSERT_TRUE(run.build());
    // The job without a file still used up number 1, so the remaining job is labelled 2 and
    // nothing is renumbered.
    EXPECT_EQ(viewerJobs(run), (std::vector<std::string>{"R: 2: R"}));
}

TEST(viewerJobFile, aFailureIsReported) {
    viewerRun run;
    // Without the template no viewer file can be started. The build must return false and send
    // exactly one message, of level 2, instead of throwing.
    run.tmp.file("pp/lxtemplateBlanknjm.xml").remove();
    run.add(u"R", 1);
    EXPECT_FALSE(run.build());
    ASSERT_EQ(run.rec.sent.size(), 1u);
    EXPECT_EQ(run.rec.sent[0].text, "** Error writing calculation specific Lumetra import file");
    EXPECT_EQ(run.rec.sent[0].level, 2);
}

TEST(viewerJobFile, lxviewKeepsTheConfiguredTemplate) {
    viewerRun run;
    run.tmp.write("pp/lxtemplateblank.xml",
                  "<LumetraJobList><Machine name=\"L\">L.mdf</Machine><Mdf>Mdf</Mdf></LumetraJobList>\n");
    // With this output name the template set as lxtemplateblank is used, giving machine L. In the
    // other tests the njm template beside it supplies machine M.
    run.set(u"ppoutname", u"LXVIEW");
    run.begin();
    run.add(u"R", 1);
    ASSERT_TRUE(run.build());
    EXPECT_EQ(machines(run), (std::vector<std::string>{"L.mdf"}));
}

// The viewer post-processes each viewer job with its own machine: the cut jobs with the cut
// machine's post-processor and its extension.
TEST(viewerJobFile, cutJobsArePostprocessedByTheCutMachine) {
    viewerRun run;
    const qx::file savedViewer = qxmill::viewerProgram();
    qxmill::setViewerProgram(qx::file(u16(FAKE_LUMETRA)));
    // The template's Mdf entry is the relative folder Mdf, so the ordinary machine's definition is
    // placed below the calculation folder.
    run.tmp.write("calc/Mdf/M.mdf", "\"postprocessor\" := \"" + run.ppAt("pp.zva") + "\"\n");
    // A different extension from the ordinary post-processor: the cut job must end up as
    // c_cut1.cut, while the ordinary one stays R.nc.
    run.tmp.write("cut/cut.zva", "\"extension\" := \"cut\"\n");
    run.tmp.write("mdf/CutM.mdf", "\"postprocessor\" := \"" + run.tmp.at("cut/cut.zva") + "\"\n");
    run.add(u"R", 1);
    run.add(u"c", 1, true, sideRun::model(u"A"));
    ASSERT_TRUE(run.build());
    const bool ok = qxmill::doLumetraLxPostprocessing(qx::file(u16(run.tmp.at("calc/blank.lx"))), u"english", &run.rec);
    qxmill::setViewerProgram(savedViewer);
    ASSERT_TRUE(ok);
    EXPECT_EQ(run.tmp.read("out/R.nc").rfind("; R by pp.zva", 0), 0u);
    EXPECT_EQ(run.tmp.read("out/c_cut1.cut").rfind("; c_cut1 by cut.zva", 0), 0u);
}

// Parts whose cut jobs would give one NC name (the same identifier, or an identifier that is
// another part's counter) keep one NC file each: the later part's name is numbered on.
TEST(viewerJobFile, partsNeverShareACutName) {
    viewerRun run;
    // Parts 0 and 1 share identifier 7; part 2 has none (counter 3), part 3 has identifier 3.
    std::vector<modelPtr> parts;
    for (const char16_t* id : {u"7", u"7", u"", u"3"}) {
        parts.push_back(sideRun::model(u"P"));
        // An empty identifier sets no property at all, so that part falls back to its counter.
        if (*id) parts.back()->properties().set(u"part.partid", qx::genericValue(qx::string(id)));
    }
    run.add(u"R", 1);
    // The second part finds c_cut7 taken and becomes c_cut7_2. The third uses its counter, c_cut3,
    // so the fourth, whose identifier is 3, becomes c_cut3_2. The last job belongs to the second
    // part again and joins c_cut7_2 as job 6 instead of opening a new viewer job.
    for (int p : {0, 1, 2, 3, 1}) run.add(u"c", 2, true, parts[p]);
    ASSERT_TRUE(run.build());
    EXPECT_EQ(viewerJobs(run), (std::vector<std::string>{"R: 1: R", "c_cut7@1: 2: c_cut7", "c_cut7_2@2: 3: c_cut7_2 6: c_cut7_2",
                                                         "c_cut3@3: 4: c_cut3", "c_cut3_2@4: 5: c_cut3_2"}));
    EXPECT_TRUE(run.rec.sent.empty());
}
