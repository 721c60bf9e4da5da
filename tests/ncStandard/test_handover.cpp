// handleSuccessfulJobCalculation: the models' meshes once per calculation in "parts.3df", and
// in outputImes the viewer job file built job by job.
#include <gtest/gtest.h>
#include "qx/xml.h"
#include <algorithm>
#include "standardRun.h"

namespace {

qx::sharedPtr<qxGeo::mesh3d> triangle() {
    std::vector<qxGeo::point3d> p{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    return qx::makeShared<qxGeo::mesh3d>(p, std::vector<qxGeo::indexedTrianglePatch3d>{{0, 1, 2}});
}

qx::configStructure ini(const std::string& path) {
    qx::configStructure s;
    qx::iniFileReader(qx::file(u16(path))).read(s);
    return s;
}

// The viewer jobs of "blank.lx" by name, each with its number of jobs.
std::vector<std::pair<std::string, size_t>> viewerJobs(const std::string& lx) {
    std::vector<std::pair<std::string, size_t>> out;
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->load(qx::file(u16(lx)));
    for (auto& n : doc->root()->children()) {
        if (n->name() != u"NC-Job") continue;
        qx::string name;
        n->getAttribute(u"name", name);
        auto jobs = n->getFirstChildNode(u"Jobs", false);
        out.emplace_back(name.toUtf8(), jobs ? jobs->children().size() : 0);
    }
    return out;
}

} // namespace

TEST(handover, meshesOncePerModel) {
    standardRun<> r;
    r.model->setMeshes(triangle());
    const modelPtr second = makeModel(u"Second", u16(r.at("parts")));
    second->setMeshes(triangle());
    const modelPtr bare = makeModel(u"Bare", u16(r.at("parts")));
    ASSERT_TRUE(r.start());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(r.job()) << testing::PrintToString(r.allTexts());
    EXPECT_EQ(r.model->exportCount(), 1);
    const auto sizeAfterOne = std::filesystem::file_size(r.inCalc("parts.3df"));
    ASSERT_TRUE(r.job({}, second));
    EXPECT_EQ(second->exportCount(), 1);
    EXPECT_GT(std::filesystem::file_size(r.inCalc("parts.3df")), sizeAfterOne);
    // A model without a mesh is listed all the same, so that it is not tried again.
    ASSERT_TRUE(r.job({}, bare));
    EXPECT_EQ(bare->exportCount(), 0);
    qx::configStructure parts = ini(r.inCalc("parts"));
    EXPECT_EQ(parts.section(u"writtenParts", false).size(), 3u);
    EXPECT_EQ(r.plugin->jobs().size(), 5u);
}

// "parts" is what says a model is written, whoever last wrote it: a change of the same length
// between two jobs is read.
TEST(handover, partsChangedBetweenJobsIsRead) {
    standardRun<> r;
    r.model->setMeshes(triangle());
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.job());
    ASSERT_TRUE(r.job());
    EXPECT_EQ(r.model->exportCount(), 1);
    const std::string listed = r.read("calc/" + r.calcName + "/parts");
    std::string unlisted = listed;
    ASSERT_NE(unlisted.find("=1"), std::string::npos);
    unlisted.replace(unlisted.find("=1"), 2, "=0");
    r.write("calc/" + r.calcName + "/parts", unlisted);
    ASSERT_TRUE(r.job());
    EXPECT_EQ(r.model->exportCount(), 2);
    EXPECT_EQ(r.read("calc/" + r.calcName + "/parts"), listed);
}

TEST(handover, aFailedMeshWriteIsReportedAndNotListed) {
    standardRun<> r;
    r.model->setMeshes(triangle());
    ASSERT_TRUE(r.start());
    // "parts.3df" cannot be written where a folder of that name stands.
    std::filesystem::create_directories(r.inCalc("parts.3df"));
    EXPECT_FALSE(r.job());
    EXPECT_EQ(r.texts(), std::vector<std::string>{"** Error writing calculation specific Lumetra import file"});
    EXPECT_EQ(r.model->exportCount(), 0);
    EXPECT_FALSE(r.exists(r.inCalc("parts")));
}

TEST(handover, writtenModelsAreHeldForTheRun) {
    // The key is the model's address: a model released by the host must not hand its address
    // (and so its key) to a later model of the same run.
    standardRun<> r;
    ASSERT_TRUE(r.start());
    std::vector<const void*> addresses;
    for (int i = 0; i < 8; ++i) {
        modelPtr m = makeModel(u"M", u16(r.at("parts")));
        m->setMeshes(triangle());
        addresses.push_back(m.get());
        ASSERT_TRUE(r.job({}, m));
        EXPECT_EQ(m->exportCount(), 1) << i;
    }
    std::sort(addresses.begin(), addresses.end());
    EXPECT_EQ(std::unique(addresses.begin(), addresses.end()), addresses.end());
}

TEST(handover, theNextCalculationLetsGoOfTheModels) {
    // A host that keeps one plug-in for every calculation of the day: the models it handed over,
    // with their meshes, must not stay with the plug-in from one calculation to the next.
    standardRun<> r;
    modelPtr m = makeModel(u"M", u16(r.at("parts")));
    m->setMeshes(triangle());
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.job({}, m));
    r.end();
    r.calcName = "2026-02-03_10-40";
    std::filesystem::create_directories(r.calc());
    r.set(u"calculationpath", u16(r.calc()));
    ASSERT_TRUE(r.start());
    EXPECT_EQ(m->refCount(), 1);
    // Handed over again, it is written into the new calculation folder.
    ASSERT_TRUE(r.job({}, m));
    EXPECT_EQ(m->exportCount(), 2);
    EXPECT_TRUE(r.exists(r.inCalc("parts.3df")));
}

TEST(handover, refusedByTheBaseClass) {
    standardRun<> r;
    ASSERT_TRUE(r.start());
    qxmill::jobStatistics st;
    EXPECT_FALSE(r.plugin->handleSuccessfulJobCalculation(r.model, r.stock, r.file("none.cfg"), r.file("none.pof"), &r.rec, &st));
    EXPECT_TRUE(r.rec.sent.empty());
    EXPECT_FALSE(r.exists(r.inCalc("parts")));
}

TEST(handover, failedPartsOnlyReachTheBaseClass) {
    standardRun<> r;
    ASSERT_TRUE(r.start());
    r.plugin->handleFailedPartCalculation(r.model, r.stock, &r.rec);
    EXPECT_EQ(r.plugin->failedModels().size(), 1u);
    EXPECT_TRUE(r.rec.sent.empty());
    EXPECT_FALSE(r.exists(r.inCalc("parts")));
}

TEST(handover, viewerJobFileByJob) {
    standardRun<> r;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.job({"0 0 0", 1, 0, "P"}));
    if (!isImes) {
        // The Rendaq output builds its viewer job file at the end of the calculation.
        EXPECT_FALSE(r.exists(r.inCalc("blank.lx")));
        EXPECT_TRUE(r.exists(r.inCalc("parts")));
        return;
    }
    ASSERT_TRUE(r.job({"0 0 0.0005", 2, 0, "P"}));      // same system within 0.001: joins, keeps its name
    ASSERT_TRUE(r.job({"5 0 0", 2, 0, "P"}));           // another origin: viewer job 2
    ASSERT_TRUE(r.job({"5 0 0", 2, 1, "P"}));           // cutting all connectors: always a new one
    EXPECT_EQ(viewerJobs(r.inCalc("blank.lx")),
              (std::vector<std::pair<std::string, size_t>>{{"P", 2}, {"P_2", 1}, {"P_3_cut", 1}}));
    const qx::configStructure last = ini(r.inCalc("plxlncs"));
    qx::string origin, tool;
    EXPECT_TRUE(last.value(u"lastncs", u"*ORIG_O", origin));
    EXPECT_EQ(origin, u"5 0 0");
    EXPECT_TRUE(last.value(u"lasttool", u"*WKZNUMMER", tool));
    EXPECT_EQ(tool, u"2");
}

TEST(handover, ncIndexNamesTheViewerJobs) {
    if (!isImes) GTEST_SKIP() << "the NC index belongs to outputImes";
    standardRun<> r;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.job({"0 0 0", 1, 0, "N[NCIDX 10]"}));
    ASSERT_TRUE(r.job({"1 0 0", 1, 0, "N[NCIDX 10]"}));
    ASSERT_TRUE(r.job({"2 0 0", 1, 0, "N[NCIDX]"}));
    EXPECT_EQ(viewerJobs(r.inCalc("blank.lx")),
              (std::vector<std::pair<std::string, size_t>>{{"N10", 1}, {"N11", 1}, {"N3", 1}}));
}

// Two viewer jobs of one name would write one NC file, the later over the earlier.
TEST(handover, viewerJobsNeverShareAName) {
    if (!isImes) GTEST_SKIP() << "the per-job viewer job file belongs to outputImes";
    standardRun<> r;
    ASSERT_TRUE(r.start());
    ASSERT_TRUE(r.job({"0 0 0", 1, 0, "P_2"}));
    ASSERT_TRUE(r.job({"1 0 0", 1, 0, "P"}));           // viewer job 2 of P: P_2 is taken
    ASSERT_TRUE(r.job({"2 0 0", 1, 0, "P"}));
    ASSERT_TRUE(r.job({"3 0 0", 1, 0, "N"}));
    ASSERT_TRUE(r.job({"4 0 0", 1, 0, "N_[NCIDX 0]"})); // N_4 as well
    EXPECT_EQ(viewerJobs(r.inCalc("blank.lx")),
              (std::vector<std::pair<std::string, size_t>>{{"P_2", 1}, {"P_2_2", 1}, {"P_3", 1}, {"N_4", 1}, {"N_4_2", 1}}));
}

TEST(handover, withoutTemplateNothingIsWritten) {
    standardRun<> r;
    std::filesystem::remove(r.at("pp/lxtemplateBlanknjm.xml"));
    r.model->setMeshes(triangle());
    ASSERT_TRUE(r.start());
    EXPECT_TRUE(r.job());
    EXPECT_EQ(r.exists(r.inCalc("parts.3df")), !isImes);
    EXPECT_FALSE(r.exists(r.inCalc("blank.lx")));
}

TEST(handover, lxviewNamesTheBlankTemplateItself) {
    if (!isImes) GTEST_SKIP() << "the template belongs to the per-job viewer job file";
    standardRun<> r;
    r.set(u"ppoutname", u"lxview");
    std::filesystem::remove(r.at("pp/lxtemplateBlanknjm.xml"));
    ASSERT_TRUE(r.start());
    EXPECT_TRUE(r.job());
    EXPECT_TRUE(r.exists(r.inCalc("blank.lx")));
}

TEST(handover, brokenCalculationFilesAreReported) {
    if (!isImes) GTEST_SKIP() << "the per-job viewer job file belongs to outputImes";
    struct brokenCase {
        const char* what;
        std::string cfg; // the job's CFG file as written over the one the host wrote; "" keeps it
        bool removePlxlncs;
    };
    const std::vector<brokenCase> cases = {
        {"two sections", "[a]\n*MOD_NAME A\n[b]\n*MOD_NAME B\n", false},
        {"values before a section", "*MOD_NAME A\n[b]\n*ORIG_O 1 0 0\n", false},
        {"no plxlncs beside blank.lx", "", true},
    };
    for (const brokenCase& bc : cases) {
        standardRun<> r;
        ASSERT_TRUE(r.start());
        ASSERT_TRUE(r.job());
        if (bc.removePlxlncs) std::filesystem::remove(r.inCalc("plxlncs"));
        r.rec.sent.clear();
        const std::string stem = r.inCalc("job" + std::to_string(r.jobCount + 1));
        bool ok;
        if (bc.cfg.empty()) {
            ok = r.job();
        } else {
            qx::configSet h;
            h.setValue(qxmill::headerKeys::toolpathFile, u16(stem + ".pof"));
            qxmill::pofFile::write(qx::file(u16(stem + ".pof")), h, qx::configSet(), {});
            r.write("calc/" + r.calcName + "/job" + std::to_string(r.jobCount + 1) + ".cfg", bc.cfg);
            qxmill::jobStatistics st;
            ok = r.plugin->handleSuccessfulJobCalculation(r.model, r.stock, qx::file(u16(stem + ".cfg")),
                                                          qx::file(u16(stem + ".pof")), &r.rec, &st);
        }
        EXPECT_FALSE(ok) << bc.what;
        EXPECT_EQ(r.texts(), std::vector<std::string>{"** Error writing calculation specific Lumetra import file"}) << bc.what;
    }
}

TEST(handover, jobConfigurationSources) {
    tempFolder t;
    struct sourceCase {
        const char* what;
        std::string cfg; // "" for no CFG file
        std::string pof;
        const char16_t* name; // the "*MOD_NAME" read; null: the file is refused
    };
    const std::vector<sourceCase> cases = {
        {"one section", "[job]\n*MOD_NAME A\n# note\n", "", u"A"},
        {"no header counts as one", "*MOD_NAME B\n", "", u"B"},
        {"empty file", "", "", u""},
        {"two sections", "[a]\n*MOD_NAME A\n[b]\n", "", nullptr},
        {"header of the post-processor file", "-", "[cfg 1]\n*MOD_NAME := C\n", u"C"},
        {"call parameters mapped", "-", "[call 1]\nmod_name := D\n", u"D"},
    };
    for (const sourceCase& sc : cases) {
        const qx::file cfg = sc.cfg == "-" ? t.file("missing.cfg") : t.file("job.cfg", sc.cfg);
        const qx::file pof = t.file("job.pof", sc.pof);
        if (!sc.name) {
            EXPECT_THROW(ncout::readJobConfiguration(cfg, pof), qx::exception) << sc.what;
            continue;
        }
        qx::string name;
        ncout::readJobConfiguration(cfg, pof).getValue(u"*MOD_NAME", name);
        EXPECT_EQ(name, sc.name) << sc.what;
    }
}
