/*
 * The tests write a job file, its records and two machine templates into a temporary folder, then
 * step singleJobExtractor through them and compare what it leaves on disk with what it reports.
 * Each nextSingleJob call yields a step and the single-job file written for it; after the last job
 * the step is end, and a job that cannot be used gives failed and a message. The fixture holds
 * both the folder and the recorder the extractor is given by address, so it has to outlive the
 * extractor. Some tests destroy the extractor first, because the removal of its working files is
 * part of what they check.
 */
#include <gtest/gtest.h>
#include <fstream>
#include <iterator>
#include "qxMill/lumetra.h"
#include "qxMill/pofFile.h"
#include "recorder.h"
#include "singleJobExtractor.h"
#include "tempFolder.h"

namespace {

using step = travon::singleJobExtractor::step;

// Four jobs in two groups. The names vary the blanks around the colon ("1: a", "2 :b", "3:c"), and
// the third url lies in a sub-folder. The groups name different NC files and paths, so a test can
// tell which group the result name comes from.
const char* twoGroups = R"(<L><Machine name="Travon">Travon.mdf</Machine><Mdf>/m</Mdf>
<NC-Job name="A"><Property name="ncDefaultName">N</Property><Property name="ncDefaultPath">/P</Property>
<Jobs><Job name="1: a" url="j1.pof"/><Job name="2 :b" url="j2.pof"/></Jobs></NC-Job>
<NC-Job name="B"><Property name="ncDefaultName">Other</Property><Property name="ncDefaultPath">/Q</Property>
<Jobs><Job name="3:c" url="sub/j3.pof"/><Job name="4: d" url="j4.pof"/></Jobs></NC-Job></L>)";

// Builds the content of travon.cfg, one section per job: {2, "0 0 -1"} becomes "[2]", "*JOBID 2"
// and "*WZKO_Z 0 0 -1" on three lines. The number links the section to the job whose name carries
// it, and the axis decides the side the job is assigned to.
std::string records(std::initializer_list<std::pair<int, const char*>> jobs) {
    std::string s;
    for (auto& [id, axis] : jobs) {
        s += "[";
        s += std::to_string(id) + "]\n*JOBID " + std::to_string(id) + "\n*WZKO_Z " + axis + "\n";
    }
    return s;
}

// The folder is filled here but no extractor is created yet, so a test can still replace templates
// or add files before it calls make().
struct extraction {
    tempFolder t;
    recorder rec;
    extraction(const std::string& lx, const std::string& recs) {
        qx::directory(t.q() + u"/pp/Travon_POST_Left").create(true);
        qx::directory(t.q() + u"/pp/Travon_POST_Right").create(true);
        t.file("pp/Travon_POST_Left/Travon_Left.mdf", "\"postprocessor\" := \"C:\\x\\L.zva\"\n");
        t.file("pp/Travon_POST_Right/Travon_Right.mdf", "\"postprocessor\" := \"C:\\x\\R.zva\"\n");
        t.file("blank.lx", lx);
        t.file("travon.cfg", recs);
    }
    // The extractor gets the recorder's address and a null stock context. It must be destroyed
    // before this fixture.
    std::unique_ptr<travon::singleJobExtractor> make() {
        return std::make_unique<travon::singleJobExtractor>(t.file("blank.lx"), qx::directory(t.q() + u"/pp"),
                                                            qx::refPtr<qxdental::iStockContext>(), &rec);
    }
};

qx::refPtr<qx::xmlDocument> load(const qx::file& f) {
    auto d = qx::xmlDocument::createXmlDocument();
    d->load(f);
    return d;
}

} // namespace

// The third axis value picks the side: 1 and 0.2 give Travon_Right, while -1 and 0 give
// Travon_Left. Jobs 3 and 4 show that neither the other values nor the size matter.
TEST(extractor, oneFilePerJobInDocumentOrder) {
    extraction e(twoGroups, records({{1, "0 0 1"}, {2, "0 0 -1"}, {3, "1 0 0"}, {4, "0 0.1 0.2"}}));
    {
        // The inner scope ends the extractor's life before the checks on removed files below.
        auto x = e.make();
        ASSERT_TRUE(x->hasJobs());
        // The templates are already in TempNC before the first job is asked for.
        EXPECT_TRUE(e.t.file("TempNC/Travon_Left.mdf").exists());
        EXPECT_TRUE(e.t.file("TempNC/cvcalcfldr").exists());
        const char* names[] = {"j1", "j2", "j3", "j4"};
        const char* sides[] = {"Travon_Right", "Travon_Left", "Travon_Left", "Travon_Right"};
        const char* groupOf[] = {"N", "N", "Other", "Other"};
        for (int k = 0; k < 4; ++k) {
            auto [s, f] = x->nextSingleJob();
            ASSERT_EQ(s, step::job) << k;
            // The file is named after the last part of the url, so "sub/j3.pof" gives j3.lx.
            EXPECT_EQ(f.name().name().toUtf8(), std::string(names[k]) + ".lx");
            EXPECT_EQ(x->currentJobId(), k + 1);
            auto d = load(f);
            auto groups = d->children(u"NC-Job");
            ASSERT_EQ(groups.size(), 1u);
            qx::string gname, side;
            groups[0]->getAttribute(u"name", gname);
            // The group is renamed from "A" or "B" to the job's file name, and with it goes a
            // single job.
            EXPECT_EQ(gname.toUtf8(), names[k]);
            auto jobs = groups[0]->getFirstChildNode(u"Jobs")->children();
            ASSERT_EQ(jobs.size(), 1u);
            d->getFirstChildNode(u"Machine")->getAttribute(u"name", side);
            EXPECT_EQ(side.toUtf8(), sides[k]);
            EXPECT_EQ(d->getFirstChildNode(u"Machine")->text().toUtf8(), std::string(sides[k]) + ".mdf");
            EXPECT_EQ(d->getFirstChildNode(u"Mdf")->text(), e.t.q() + u"/TempNC");
            (void)groupOf;
        }
        EXPECT_EQ(x->nextSingleJob().first, step::end);
        // The merged result takes name and path from the first group; "/Q" and "Other" of the
        // second are not used.
        EXPECT_EQ(x->resultNcFile().fullName(), u"/P/N.nc");
        // The machine name stays that of the source file, although each written file names its
        // side's machine.
        EXPECT_EQ(x->machineName(), u"Travon");
        EXPECT_EQ(x->jobHeaders().at(3).ncFile.fullName(), e.t.q() + u"/TempNC/j3.nc");
        EXPECT_TRUE(e.rec.sent.empty());
    }
    // With the extractor gone, the single-job file and the records are removed, but the job file
    // it read stays.
    EXPECT_FALSE(e.t.file("j1.lx").exists());
    EXPECT_FALSE(e.t.file("travon.cfg").exists());
    EXPECT_TRUE(e.t.file("blank.lx").exists());
}

// The rows cover a name without a number, a number beyond the range of a 32-bit int, no name, no
// url, a number without a record, and a url whose output would overwrite the job file being read.
TEST(extractor, unusableJobsAreReported) {
    struct row {
        const char* job;
        const char* recs;
    } rows[] = {
        {R"(<Job name="label only" url="j.pof"/>)", "[1]\n*JOBID 1\n"},
        {R"(<Job name="99999999999: big" url="j.pof"/>)", "[1]\n*JOBID 1\n"},
        {R"(<Job url="j.pof"/>)", "[1]\n*JOBID 1\n"},
        {R"(<Job name="1: a"/>)", "[1]\n*JOBID 1\n"},
        {R"(<Job name="2: no record" url="j.pof"/>)", "[1]\n*JOBID 1\n"},
        {R"(<Job name="1: a" url="blank.pof"/>)", "[1]\n*JOBID 1\n*WZKO_Z 0 0 1\n"},  // would be blank.lx
    };
    for (const row& r : rows) {
        extraction e(std::string("<L><NC-Job><Jobs>") + r.job + "</Jobs></NC-Job></L>", r.recs);
        {
            auto x = e.make();
            EXPECT_EQ(x->nextSingleJob().first, step::failed) << r.job;
            ASSERT_EQ(e.rec.sent.size(), 1u) << r.job;
            // rfind with position 0 matches only at the start, so this is a prefix check.
            EXPECT_EQ(e.rec.sent[0].text.rfind("NC files merge error. Job ", 0), 0u);
        }
        // Checked after the extractor's cleanup, which must not take the source along, even in the
        // row where the names collide.
        EXPECT_TRUE(e.t.file("blank.lx").exists()) << r.job;
    }
    // Nesting no viewer file has: refused, not followed down.
    std::string deep;
    // 100000 levels outside any job: a walk recursing once per level could exhaust the stack.
    for (int k = 0; k < 100000; ++k) deep += "<a>";
    for (int k = 0; k < 100000; ++k) deep += "</a>";
    extraction nested("<L>" + deep + R"(<NC-Job><Jobs><Job name="1: a" url="j.pof"/></Jobs></NC-Job></L>)",
                      "[1]\n*JOBID 1\n*WZKO_Z 0 0 1\n");
    EXPECT_EQ(nested.make()->nextSingleJob().first, step::failed);
    ASSERT_EQ(nested.rec.sent.size(), 1u);
    // XML that cannot be parsed counts as having no jobs: the step is end, not failed, so only the
    // message tells it from an empty job file.
    extraction bad("<L><NC-Job>", "");
    auto x = bad.make();
    EXPECT_FALSE(x->hasJobs());
    EXPECT_EQ(x->nextSingleJob().first, step::end);
    EXPECT_FALSE(bad.rec.sent.empty());
}

// Two jobs of one number share one record: the second is refused rather than leaving the
// first one's NC file out of the merge.
TEST(extractor, aJobNumberMetTwiceIsReported) {
    // "01" and "1" are the same number once parsed, so comparing the names as text would not find
    // the clash.
    extraction e(R"(<L><NC-Job><Jobs><Job name="1: a" url="j1.pof"/></Jobs></NC-Job>
<NC-Job><Jobs><Job name="01: b" url="j2.pof"/></Jobs></NC-Job></L>)",
                 "[1]\n*JOBID 1\n*WZKO_Z 0 0 1\n[1]\n*JOBID 1\n*WZKO_Z 0 0 -1\n");
    auto x = e.make();
    EXPECT_EQ(x->nextSingleJob().first, step::job);
    EXPECT_EQ(x->nextSingleJob().first, step::failed);
    ASSERT_EQ(e.rec.sent.size(), 1u);
    // The message quotes the name as written, "01: b", not the parsed number.
    EXPECT_EQ(e.rec.sent[0].text, "NC files merge error. Job 01: b cannot be extracted from " + e.t.at("blank.lx"));
    // The refused job must not redirect the header of job 1 to j2.nc.
    EXPECT_EQ(x->jobHeaders().at(1).ncFile.fullName(), e.t.q() + u"/TempNC/j1.nc");
}

// The number may start the name or follow other text after a blank. With 300000 characters on
// either side, a search that recurses or backtracks per character would overflow the stack or run
// far too long.
TEST(extractor, jobNumbersOfLongNames) {
    const std::string label(300000, 'x');
    for (const std::string& name : {"12 : " + label, label + " 12:" + label}) {
        extraction e("<L><NC-Job><Jobs><Job name=\"" + name + "\" url=\"j.pof\"/></Jobs></NC-Job></L>",
                     "[12]\n*JOBID 12\n*WZKO_Z 0 0 1\n");
        auto x = e.make();
        EXPECT_EQ(x->nextSingleJob().first, step::job);
        EXPECT_EQ(x->currentJobId(), 12);
    }
}

// The fake viewer's batch post-processing takes each single-job file as the extractor wrote it:
// the machine definition it names, the rewritten "postprocessor" line of a Windows-style
// template, the job's own file and NC name. A wrong rewrite makes the viewer fail here.
TEST(extractor, singleJobFilesPostProcessWithTheViewer) {
    extraction e(twoGroups, records({{1, "0 0 1"}, {2, "0 0 -1"}, {3, "1 0 0"}, {4, "0 0.1 0.2"}}));
    // Replaces the fixture's templates before make(). The Windows line end, the indent and the
    // trailing remark test the rewriting; the C: path has to end up at the L.zva written below.
    e.t.file("pp/Travon_POST_Left/Travon_Left.mdf", "; left\r\n  \"postprocessor\" := \"C:\\PP\\Travon_POST_Left\\L.zva\" ; set up\r\n");
    e.t.file("pp/Travon_POST_Right/Travon_Right.mdf", "\"postprocessor\" := \"C:\\PP\\R.zva\"\n");
    e.t.file("pp/Travon_POST_Left/L.zva", "\"extension\" := \"nc\"\n");
    e.t.file("pp/Travon_POST_Right/R.zva", "\"extension\" := \"nc\"\n");
    // Job 3's url points into this folder, so it must exist before its file is written.
    qx::directory(e.t.q() + u"/sub").create();
    for (const char* name : {"j1", "j2", "sub/j3", "j4"})
        qxmill::pofFile::write(e.t.file(std::string(name) + ".pof"), qx::configSet(), qx::configSet(),
                               {{1, 1.5, -2, 0.25}});
    qxmill::setViewerProgram(qx::file(qx::string::fromUtf8(FAKE_LUMETRA)));
    auto x = e.make();
    // Follows the axes: z of 1, -1, 0 and 0.2 gives right, left, left, right.
    const char* byPostprocessor[] = {"R.zva", "L.zva", "L.zva", "R.zva"};
    for (int k = 0; k < 4; ++k) {
        auto [s, lx] = x->nextSingleJob();
        ASSERT_EQ(s, step::job) << k;
        ASSERT_TRUE(qxmill::doLumetraLxPostprocessing(lx, u"en", &e.rec)) << k << " " << (e.rec.sent.empty() ? "" : e.rec.sent.back().text);
        // The header is looked up by job number, which is k + 1 here, and names the file the
        // viewer has to have written.
        const qx::file nc = x->jobHeaders().at(k + 1).ncFile;
        std::ifstream in(nc.utf8(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        // The NC text carries the post-processor's name, which shows that the right side's one
        // ran; the coordinates show that the job's own points were read.
        EXPECT_NE(text.find(byPostprocessor[k]), std::string::npos) << nc.utf8() << ": " << text;
        EXPECT_NE(text.find("G1 X1.5 Y-2 Z0.25"), std::string::npos) << text;
    }
}

namespace {

// The elements of a single-job file as "name(children)", a "Job" with its name.
std::string shape(const qx::refPtr<qx::xmlNode>& n) {
    // Recurses once per level, so it suits only shallow files. An element without children has no
    // brackets, which makes an emptied list show up as plain "Jobs".
    qx::string job;
    std::string s = n->name().toUtf8();
    if (n->getAttribute(u"name", job) && s == "Job") s += " " + job.toUtf8();
    auto children = n->children();
    if (children.empty()) return s;
    s += "(";
    for (size_t k = 0; k < children.size(); ++k) s += (k ? "," : "") + shape(children[k]);
    return s + ")";
}

} // namespace

// Each file keeps the elements outside the NC-Job groups (with every other "Jobs" list empty),
// the groups without a list, and the group holding the job when the job's list is its only one.
TEST(extractor, whatEachSingleJobFileKeeps) {
    // In the first row, job 1's file keeps its group, the loose list emptied and the group without
    // a list; job 2's file loses job 1's group entirely. In the last row the "Jobs" inside job 1
    // belongs to that job's content, so it is copied and not treated as a list of its own.
    struct row {
        const char* lx;
        std::vector<const char*> files;
    } rows[] = {
        {R"(<L><G><NC-Job><Jobs><Job name="1:a" url="a.pof"/></Jobs></NC-Job><Jobs><Job name="2:b" url="b.pof"/></Jobs>
<NC-Job><Property name="x">p</Property></NC-Job></G></L>)",
         {"L(G(NC-Job(Jobs(Job 1:a)),Jobs,NC-Job(Property)))", "L(G(Jobs(Job 2:b),NC-Job(Property)))"}},
        {R"(<L><NC-Job><NC-Job><Jobs><Job name="1:a" url="a.pof"/></Jobs></NC-Job><Mdf/></NC-Job>
<NC-Job><Jobs><Job name="2:b" url="b.pof"/><Job name="3:c" url="c.pof"/></Jobs></NC-Job></L>)",
         {"L(NC-Job(NC-Job(Jobs(Job 1:a)),Mdf))", "L(NC-Job(Jobs(Job 2:b)))", "L(NC-Job(Jobs(Job 3:c)))"}},
        // A child of a list that is no "Job" ends the extraction where it stands.
        {R"(<L><NC-Job><Jobs><Job name="1:a" url="a.pof"/><Note/><Job name="2:b" url="b.pof"/></Jobs></NC-Job></L>)",
         {"L(NC-Job(Jobs(Job 1:a)))"}},
        {R"(<Jobs><Job name="1:a" url="a.pof"><Jobs/></Job><Job name="2:b" url="b.pof"/></Jobs>)",
         {"Jobs(Job 1:a(Jobs))", "Jobs(Job 2:b)"}},
    };
    for (const row& r : rows) {
        // Records for three jobs serve every row; those without a job raise no message.
        extraction e(r.lx, records({{1, "0 0 1"}, {2, "0 0 -1"}, {3, "1 0 0"}}));
        auto x = e.make();
        for (const char* expected : r.files) {
            auto [s, f] = x->nextSingleJob();
            ASSERT_EQ(s, step::job) << r.lx;
            EXPECT_EQ(shape(load(f)), expected);
        }
        // For the row with the "Note", this shows that job 2 is never delivered and that nothing
        // is reported about it.
        EXPECT_EQ(x->nextSingleJob().first, step::end) << r.lx;
        EXPECT_TRUE(e.rec.sent.empty()) << r.lx;
    }
}

// A calculation of some thousand jobs, each in a group of its own as the hand-over writes
// them: every call copied and walked the whole job file, which took minutes.
TEST(extractor, thousandsOfJobs) {
    const int count = 3000;
    std::string lx = R"(<L><Machine name="Travon">Travon.mdf</Machine><Mdf>/m</Mdf>)", recs;
    for (int k = 1; k <= count; ++k) {
        const std::string n = std::to_string(k);
        lx += "<NC-Job name=\"M" + n + "\"><Property name=\"ncDefaultName\">N" + n +
              "</Property><Property name=\"ncDefaultPath\">/P</Property><Jobs><Job name=\"" + n + ": m\" url=\"j" + n +
              ".pof\"/></Jobs></NC-Job>";
        // Odd numbers point up and even ones down, so the sides alternate from job to job.
        recs += "[" + n + "]\n*JOBID " + n + "\n*WZKO_Z 0 0 " + (k % 2 ? "1" : "-1") + "\n";
    }
    extraction e(lx + "</L>", recs);
    auto x = e.make();
    for (int k = 1; k <= count; ++k) {
        auto [s, f] = x->nextSingleJob();
        ASSERT_EQ(s, step::job) << k;
        ASSERT_EQ(f.name().name().toUtf8(), "j" + std::to_string(k) + ".lx");
        // Only jobs 1000, 2000 and 3000 are parsed again, to keep the test quick; the shape shows
        // that one group of the 3000 is left in the file.
        if (k % 1000 == 0) {
            EXPECT_EQ(shape(load(f)), "L(Machine,Mdf,NC-Job(Property,Property,Jobs(Job " + std::to_string(k) + ": m)))");
        }
    }
    EXPECT_EQ(x->nextSingleJob().first, step::end);
    EXPECT_EQ(x->resultNcFile().fullName(), u"/P/N1.nc");
    EXPECT_EQ(x->jobHeaders().at(count).ncFile.fullName(), e.t.q() + u"/TempNC/j3000.nc");
    EXPECT_TRUE(e.rec.sent.empty());
}

// The elements inside a job are copied as they are, however deep they nest (the walk of the
// rest of the file stops at a depth no viewer file has).
TEST(extractor, aJobWithDeeplyNestedElements) {
    // The only "Machine" of the source sits below 100000 levels inside the job, so finding it
    // proves that depth there is no obstacle.
    std::string deep;
    for (int k = 0; k < 100000; ++k) deep += "<a>";
    deep += R"(<Machine name="Inner">x</Machine>)";
    for (int k = 0; k < 100000; ++k) deep += "</a>";
    extraction e(R"(<L><NC-Job><Jobs><Job name="1: a" url="j.pof">)" + deep + "</Job></Jobs></NC-Job></L>",
                 "[1]\n*JOBID 1\n*WZKO_Z 0 0 1\n");
    auto x = e.make();
    ASSERT_EQ(x->nextSingleJob().first, step::job);
    EXPECT_EQ(x->machineName(), u"Inner");
    // Searched as text, since shape() would recurse through all the levels. The axis 0 0 1 makes
    // this the right-hand machine.
    EXPECT_NE(e.t.read("j.lx").find(R"(<Machine name="Travon_Right">Travon_Right.mdf</Machine>)"), std::string::npos);
    EXPECT_TRUE(e.rec.sent.empty());
}
