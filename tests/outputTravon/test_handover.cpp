/*
 * Checks what finished jobs leave in a calculation folder. The spindleRecords tests call
 * recordSpindleData directly and compare travon.cfg, partly byte for byte. The handover tests use
 * a fixture that writes a small job file, passes it to handleSuccessfulJobCalculation and then
 * reads back the viewer file, the last-job data, the totals and the meshes. State goes from job to
 * job through these files and the plug-in, so the order of calls in a test decides its result.
 * Failures show in the returned value and in the recorder's messages.
 */
#include <gtest/gtest.h>
#include "fixtures.h"
#include "qx/xml.h"
#include "qxGeo/meshfactory.h"
#include "qxGeo/vector3d.h"
#include "recorder.h"
#include "spindleRecords.h"
#include "tempFolder.h"

namespace {

using header = std::vector<std::pair<const char16_t*, qx::string>>;

qx::configSet values(const header& h) {
    qx::configSet c;
    for (auto& [k, v] : h) c.setValue(k, v);
    return c;
}

std::vector<std::pair<qx::string, qx::configSet>> records(const tempFolder& t) {
    return travon::readSections(t.file("travon.cfg"));
}

// The result of getValue is dropped, so the string alone does not tell a missing key from an empty
// value.
qx::string text(const qx::configSet& s, const char16_t* key) {
    qx::string v;
    s.getValue(key, v);
    return v;
}

qx::sharedPtr<qxGeo::mesh3d> triangle(double z) {
    std::vector<qxGeo::point3d> p{{0, 0, z}, {1, 0, z}, {0, 1, z}};
    return qx::makeShared<qxGeo::mesh3d>(p, std::vector<qxGeo::indexedTrianglePatch3d>{{0, 1, 2}});
}

// A calculation folder with the viewer template and one stock.
struct handover {
    tempFolder t;
    qx::refPtr<travon::calcOutTravon> plugin = makePlugin();
    stockPtr stock = makeStock(u"S");
    recorder rec;
    int files = 0;

    // The setting names lxtemplateblank.xml while the file laid down is lxtemplateBlanknjm.xml.
    // The plug-in has to get from the one to the other; brokenStateFailsTheJob relies on that when
    // it removes this file and expects no viewer file.
    explicit handover(std::initializer_list<std::pair<const char16_t*, const char16_t*>> extra = {}) {
        qx::directory(t.q() + u"/tpl").create();
        t.file("tpl/lxtemplateBlanknjm.xml", "<L><Machine name=\"Travon\">Travon.mdf</Machine><Mdf>/m</Mdf></L>");
        qx::configSet c = config(extra);
        c.setValue(u"calculationpath", t.q());
        c.setValue(u"lxtemplateblank", qx::string(t.q() + u"/tpl/lxtemplateblank.xml"));
        plugin->initialize(c, stocks({stock}), &rec);
    }
    // Writes the header as one [job] section, a line per entry, into a file with a new number, and
    // returns the plug-in's verdict. Of the statistics, 2 is the G0 time, g1 the G1 length and
    // g1Seconds the G1 time; splitRulesAndTotals checks their sums. Tests that only look at names
    // and groups leave the model null.
    bool job(const header& h, const modelPtr& m = {}, double g1 = 10, double g1Seconds = 4) {
        std::string name = "job" + std::to_string(++files) + ".cfg";
        std::string body = "[job]\n";
        for (auto& [k, v] : h) body += qx::string(k).toUtf8() + " " + v.toUtf8() + "\n";
        qxmill::jobStatistics st(1, 2, g1, g1Seconds, 0);
        return plugin->handleSuccessfulJobCalculation(m, stock, t.file(name, body), qx::file(), &rec, &st);
    }
    qx::string iniValue(const char* file, const char16_t* section, const char16_t* key) const {
        qx::configStructure s;
        qx::iniFileReader(t.file(file)).read(s);
        qx::string v;
        s.value(section, key, v);
        return v;
    }
    std::vector<qx::refPtr<qx::xmlNode>> ncJobs() const {
        auto d = qx::xmlDocument::createXmlDocument();
        d->load(t.file("blank.lx"));
        return d->children(u"NC-Job");
    }
    std::string ncJobName(size_t i) const {
        qx::string n;
        ncJobs().at(i)->getAttribute(u"name", n);
        return n.toUtf8();
    }
};

const header origin0 = {{u"*ORIG_O", u"0 0 0"}, {u"*ORIG_X", u"1 0 0"}, {u"*ORIG_Y", u"0 1 0"}, {u"*ORIG_Z", u"0 0 1"}};

// Takes h by value, so shared headers such as origin0 stay unchanged. Entries are appended without
// a look for duplicates; callers pass keys that h does not have yet.
header with(header h, std::initializer_list<std::pair<const char16_t*, const char16_t*>> more) {
    for (auto& [k, v] : more) h.emplace_back(k, qx::string(v));
    return h;
}

} // namespace

// Five calls leave three records: the two headers that lack needed keys add nothing, and the three
// with id 5 each get a section of their own instead of replacing one another.
TEST(spindleRecords, recordsWhatTheMergeNeeds) {
    tempFolder t;
    const qx::directory calc(t.q());
    const header full = {{u"*JOBID", u"5"},     {u"*WZKO_Z", u"0 0 -1"},  {u"*CYCLETYPE", u"Rofi"},
                         {u"*HORIZUSTEL", u"2.5"}, {u"*QX_CVFIXTURESLOTNAME", u"Slot \t A"}};
    // Negating 0 0 -1 gives the 0 0 1 checked below as a; the third call keeps 0 0 -1, checked as
    // c.
    travon::recordSpindleData(values(full), calc);                                          // no *ORIG_Z: negated
    travon::recordSpindleData(values(with(full, {{u"*ORIG_Z", u"0 0.5 0.5"}})), calc);    // z > 0: negated
    travon::recordSpindleData(values(with(full, {{u"*ORIG_Z", u"1 0 0"}})), calc);        // z = 0: kept
    header noCycle = full;
    // Index 2 is *CYCLETYPE, so this line depends on the order of entries in full.
    noCycle.erase(noCycle.begin() + 2);
    travon::recordSpindleData(values(noCycle), calc);
    travon::recordSpindleData(values({{u"*JOBID", u"6"}}), calc);
    auto r = records(t);
    ASSERT_EQ(r.size(), 3u);
    for (auto& [name, s] : r) EXPECT_EQ(name, u"5");
    qxGeo::vector3d a, c;
    r[0].second.getValue(u"*WZKO_Z", a);
    r[2].second.getValue(u"*WZKO_Z", c);
    EXPECT_EQ(a, qxGeo::vector3d(0, 0, 1));
    EXPECT_EQ(c, qxGeo::vector3d(0, 0, -1));
    EXPECT_EQ(text(r[0].second, u"*QX_CVFIXTURESLOTNAME"), u"SlotA");
    EXPECT_EQ(text(r[0].second, u"*HORIZUSTEL"), u"2.5");
    EXPECT_EQ(r[0].second.entries()[0].first, u"*JOBID");
}

// Each job rewrites the file from what it reads as, also when that differs from what the job
// before wrote (a blank value, an id with blanks around it) or when someone else changed it
// between jobs, even to the same length.
TEST(spindleRecords, eachJobRewritesWhatTheFileReadsAs) {
    struct step {
        const char16_t* id;      // a job, or nullptr: the file's text from changes to to
        const char16_t* slot;
        const char* from;
        const char* to;
    };
    // Builds the expected bytes of one section, with CRLF line ends and a fixed key order. rest
    // holds the slot line, if there is one, and the empty line that parts two sections. The last
    // section of a file has no empty line after it, hence the bare a that ends each row.
    auto rec = [](const std::string& id, const std::string& rest) {
        return "[" + id + "]\r\n*JOBID " + id + "\r\n*WZKO_Z 1 0 0\r\n*CYCLETYPE Rofi\r\n*HORIZUSTEL 2.5\r\n" + rest;
    };
    const std::string a = "*QX_CVFIXTURESLOTNAME A\r\n";
    struct row {
        std::vector<step> steps;
        // The whole text expected after the last step. In the first row the id " 5" is filed as 5,
        // and its blank slot leaves no slot line at all.
        std::string file;
    } rows[] = {
        {{{u"1", u"A", nullptr, nullptr}, {u" 5", u" ", nullptr, nullptr}, {u"6", u"A", nullptr, nullptr},
          {u"7", u"A", nullptr, nullptr}},
         rec("1", a + "\r\n") + rec("5", "\r\n") + rec("6", a + "\r\n") + rec("7", a)},
        {{{u"1", u"A", nullptr, nullptr}, {u"2", u"A", nullptr, nullptr}, {nullptr, nullptr, "2.5", "3.5"},
          {u"3", u"A", nullptr, nullptr}},
         [&] {
             // The edit step changes the first 2.5 in the file, which is in section 1, so section
             // 2 is expected to keep its 2.5.
             std::string one = rec("1", a + "\r\n");
             one.replace(one.find("2.5"), 3, "3.5");
             return one + rec("2", a + "\r\n") + rec("3", a);
         }()},
        {{{u"1", u"A", nullptr, nullptr}, {u"2", u"A", nullptr, nullptr}, {nullptr, nullptr, "NAME A", "NAME \xC4"},
          {u"3", u"A", nullptr, nullptr}},
         rec("1", "*QX_CVFIXTURESLOTNAME \xC3\x84\r\n\r\n") + rec("2", a + "\r\n") + rec("3", a)},
        {{{u"1", u"A", nullptr, nullptr}, {nullptr, nullptr, "NAME A\r\n", "NAME A\r\n*EXTRA 1\r\n"},
          {u"2", u"A", nullptr, nullptr}, {u"3", u"A", nullptr, nullptr}},
         rec("1", a + "*EXTRA 1\r\n\r\n") + rec("2", a + "\r\n") + rec("3", a)},
    };
    for (const row& r : rows) {
        tempFolder t;
        for (const step& s : r.steps) {
            if (!s.id) {
                std::string text = t.read("travon.cfg");
                // from has to occur in the file: otherwise find gives npos and replace throws.
                // Later occurrences are left alone.
                text.replace(text.find(s.from), std::string(s.from).size(), s.to);
                t.file("travon.cfg", text);
                continue;
            }
            // *ORIG_Z with z = 0 keeps the axis as given, so the file must show 1 0 0 too.
            travon::recordSpindleData(values({{u"*JOBID", s.id}, {u"*WZKO_Z", u"1 0 0"}, {u"*ORIG_Z", u"1 0 0"},
                                              {u"*CYCLETYPE", u"Rofi"}, {u"*HORIZUSTEL", u"2.5"},
                                              {u"*QX_CVFIXTURESLOTNAME", s.slot}}),
                                      qx::directory(t.q()));
        }
        EXPECT_EQ(t.read("travon.cfg"), r.file) << r.file;
    }
}

// Records another program left, with a byte-order mark or in Windows-1252, are kept when
// jobs are added; the file is written anew in UTF-8.
TEST(spindleRecords, earlierRecordsInOtherEncodingsAreKept) {
    const std::string earlier = "[9]\r\n*JOBID 9\r\n*WZKO_Z 1 0 0\r\n*CYCLETYPE Rofi\r\n*HORIZUSTEL 2.5\r\n";
    // Each row pairs the bytes found with the slot name expected afterwards. A lone byte C4 before
    // a line end is not valid UTF-8, so it is read as Windows-1252, where it is Ä, and written as
    // C3 84. The third row shows that a byte-order mark does not prevent this.
    const std::pair<std::string, const char*> rows[] = {
        {"\xEF\xBB\xBF" + earlier + "*QX_CVFIXTURESLOTNAME A\r\n", "A"},
        {earlier + "*QX_CVFIXTURESLOTNAME \xC4\r\n", "\xC3\x84"},
        {"\xEF\xBB\xBF" + earlier + "*QX_CVFIXTURESLOTNAME \xC4\r\n", "\xC3\x84"},
    };
    for (const auto& [before, slot] : rows) {
        tempFolder t;
        t.file("travon.cfg", before);
        for (const char16_t* id : {u"1", u"2"})
            travon::recordSpindleData(values({{u"*JOBID", id}, {u"*WZKO_Z", u"1 0 0"}, {u"*ORIG_Z", u"1 0 0"},
                                              {u"*CYCLETYPE", u"Rofi"}, {u"*HORIZUSTEL", u"2.5"},
                                              {u"*QX_CVFIXTURESLOTNAME", u"B"}}),
                                      qx::directory(t.q()));
        const std::string text = t.read("travon.cfg");
        // rfind from position 0 tests only the start. The text must begin with [9] itself, so the
        // byte-order mark is gone, and section 1 follows after one empty line.
        EXPECT_EQ(text.rfind(earlier + "*QX_CVFIXTURESLOTNAME " + slot + "\r\n\r\n[1]\r\n", 0), 0u) << text;
        const auto r = records(t);
        ASSERT_EQ(r.size(), 3u);
        EXPECT_EQ(r[2].first, u"2");
    }
}

TEST(handover, viewerJobsNamesAndSuffixes) {
    handover h;
    EXPECT_TRUE(h.job(with(origin0, {{u"*JOBID", u"1"}, {u"*MOD_NAME", u"Crown"}})));
    EXPECT_TRUE(h.job(with(origin0, {{u"*JOBID", u"2"}, {u"*MOD_NAME", u"Crown"}})));
    ASSERT_EQ(h.ncJobs().size(), 1u); // same coordinate system: joins
    header moved = {{u"*ORIG_O", u"5 0 0"}, {u"*ORIG_X", u"1 0 0"}, {u"*ORIG_Y", u"0 1 0"}, {u"*ORIG_Z", u"0 0 1"}};
    // The second viewer job would be Crown_2; an entry of that name in the NC folder pushes it on
    // to Crown_3.
    qx::directory(h.t.q() + u"/NC").create();
    h.t.file("NC/Crown_2", "an NC file of that name");
    EXPECT_TRUE(h.job(with(moved, {{u"*JOBID", u"3"}, {u"*MOD_NAME", u"Crown"}})));
    ASSERT_EQ(h.ncJobs().size(), 2u);
    EXPECT_EQ(h.ncJobName(0), "Crown");
    EXPECT_EQ(h.ncJobName(1), "Crown_3");
    qx::configStructure last;
    qx::iniFileReader(h.t.file("plxlncs")).read(last);
    qx::string o, g1;
    last.value(u"lastncs", u"*ORIG_O", o);
    last.value(u"lastG1Length", u"length", g1);
    EXPECT_EQ(o, u"5 0 0");
    EXPECT_EQ(g1, u"10");
    EXPECT_TRUE(h.rec.sent.empty());
}

// A job without "*ORIG_X" has the zero axis there, whatever the job before it named: the two
// jobs after the first share one coordinate system and so one viewer job.
TEST(handover, lastJobDataIsThisJobsWithMissingAxesZero) {
    handover h;
    const header noX = {{u"*ORIG_O", u"0 0 0"}, {u"*ORIG_Y", u"0 1 0"}, {u"*ORIG_Z", u"0 0 1"}};
    EXPECT_TRUE(h.job(with(origin0, {{u"*JOBID", u"1"}, {u"*MOD_NAME", u"A"}})));
    // At this point the last-job data still holds 1 0 0 for *ORIG_X. Taking that over would give
    // job 2 the coordinate system of job 1, and both would end up in one viewer job.
    EXPECT_TRUE(h.job(with(noX, {{u"*JOBID", u"2"}, {u"*MOD_NAME", u"B"}})));
    qx::configStructure last;
    qx::iniFileReader(h.t.file("plxlncs")).read(last);
    qx::string x;
    EXPECT_TRUE(last.value(u"lastncs", u"*ORIG_X", x));
    EXPECT_EQ(x, u"0 0 0");
    EXPECT_TRUE(h.job(with(noX, {{u"*JOBID", u"3"}, {u"*MOD_NAME", u"B"}})));
    ASSERT_EQ(h.ncJobs().size(), 2u);
    EXPECT_EQ(h.ncJobName(0), "A");
    // The second viewer job gets a suffix even though no other one is called B.
    EXPECT_EQ(h.ncJobName(1), "B_2");
    EXPECT_TRUE(h.rec.sent.empty());
}

TEST(handover, namesTheViewerFileHoldsAreSkipped) {
    handover h;
    qx::directory(h.t.q() + u"/NC").create();
    h.t.file("NC/A_2", "an earlier NC file");
    h.job(with(origin0, {{u"*JOBID", u"1"}, {u"*MOD_NAME", u"A"}}));
    h.job(with({{u"*ORIG_O", u"9 0 0"}}, {{u"*JOBID", u"2"}, {u"*MOD_NAME", u"A"}}));  // skips A_2: A_3
    h.job(with({{u"*ORIG_O", u"7 0 0"}}, {{u"*JOBID", u"3"}, {u"*MOD_NAME", u"A"}}));  // A_3 is the viewer's
    ASSERT_EQ(h.ncJobs().size(), 3u);
    EXPECT_EQ(h.ncJobName(1), "A_3");
    EXPECT_EQ(h.ncJobName(2), "A_4");
}

TEST(handover, splitRulesAndTotals) {
    handover h({{u"ppoutjobspec", u"true"}, {u"ppoutmodetravon", u"autoexec"}});
    // Origin, name and tool are the same in both jobs, so the two viewer jobs can only come from
    // ppoutjobspec.
    h.job(with(origin0, {{u"*JOBID", u"5"}, {u"*MOD_NAME", u"J"}, {u"*WKZNUMMER", u"0"}}));
    h.job(with(origin0, {{u"*JOBID", u"6"}, {u"*MOD_NAME", u"J"}, {u"*WKZNUMMER", u"0"}}));
    EXPECT_EQ(h.ncJobs().size(), 2u);  // job splitting
    qx::configStructure stat;
    qx::iniFileReader(h.t.file("job.stat")).read(stat);
    qx::string jobs, g1;
    stat.value(u"alljobs", u"jobs", jobs);
    stat.value(u"alljobs", u"G1Length", g1);
    // Each id is appended with its comma in front, which explains the leading one. The lengths add
    // up as 10 + 10 = 20.
    EXPECT_EQ(jobs, u",5,6");
    EXPECT_EQ(g1, u"20");
    EXPECT_TRUE(h.t.file("job.lx").exists());

    // Time totals past the range of an int are read back whole, not dropped.
    handover slow({{u"ppoutjobspec", u"true"}, {u"ppoutmodetravon", u"autoexec"}});
    // After two jobs the G1 time is 3000000000, already above 2147483647, the limit of a 32-bit
    // int. The third job has to read that back to reach 4500000000. The G0 times give 3 * 2 = 6.
    for (const char16_t* id : {u"1", u"2", u"3"})
        slow.job(with(origin0, {{u"*JOBID", id}, {u"*MOD_NAME", u"J"}}), {}, 10, 1.5e9);
    EXPECT_EQ(slow.iniValue("job.stat", u"alljobs", u"G0Time"), u"6");
    EXPECT_EQ(slow.iniValue("job.stat", u"alljobs", u"G1Time"), u"4500000000");

    handover tools({{u"ppouttoolspec", u"true"}});
    // The tools run 3, 0, 4, 5. Neither 3 to 0 nor 0 to 4 opens a viewer job, so the 3 before the
    // 0 is not held against the 4.
    tools.job(with(origin0, {{u"*JOBID", u"1"}, {u"*MOD_NAME", u"T"}, {u"*WKZNUMMER", u"3"}}));
    tools.job(with(origin0, {{u"*JOBID", u"2"}, {u"*MOD_NAME", u"T"}, {u"*WKZNUMMER", u"0"}}));
    tools.job(with(origin0, {{u"*JOBID", u"3"}, {u"*MOD_NAME", u"T"}, {u"*WKZNUMMER", u"4"}}));
    tools.job(with(origin0, {{u"*JOBID", u"4"}, {u"*MOD_NAME", u"T"}, {u"*WKZNUMMER", u"5"}}));
    EXPECT_EQ(tools.ncJobs().size(), 2u); // only 4 -> 5 splits: tool 0 never does
    EXPECT_FALSE(tools.t.file("job.stat").exists()); // not the automatic mode
}

TEST(handover, meshesOnceAndFailuresKeepGoing) {
    handover h;
    modelPtr a = makeModel(u"A", u"/a"), b = makeModel(u"B", u"/b"), none = makeModel(u"N", u"/n");
    // a has one mesh, b has one plus a set of one, and none has nothing, so parts.3df must end up
    // with 1 + 2 + 0 = 3.
    a->setMeshes(triangle(0));
    auto set = qx::makeShared<qxGeo::mesh3dSet>();
    set->addMesh(triangle(2));
    b->setMeshes(triangle(1), set);
    for (int i = 0; i < 3; ++i) h.job(with(origin0, {{u"*JOBID", u"1"}, {u"*MOD_NAME", u"M"}}), a);
    h.job(with(origin0, {{u"*JOBID", u"2"}, {u"*MOD_NAME", u"M"}}), b);
    h.job(with(origin0, {{u"*JOBID", u"3"}, {u"*MOD_NAME", u"M"}}), none);
    EXPECT_EQ(a->exportCount(), 1);
    EXPECT_EQ(b->exportCount(), 1);
    EXPECT_EQ(none->exportCount(), 0);
    qxGeo::mesh3dSet back = qxGeo::meshfactory::readMeshSetFromFile(h.t.file("parts.3df"), 0.0);
    EXPECT_EQ(back.nrOfMeshes(), 3u);
    qx::configStructure parts;
    qx::iniFileReader(h.t.file("parts")).read(parts);
    EXPECT_EQ(parts.section(u"writtenParts", false).size(), 3u);

    // A mesh file that cannot be written: a message, the model stays unwritten, the job goes on.
    handover f;
    qx::directory(f.t.q() + u"/parts.3df").create();
    modelPtr c = makeModel(u"C", u"/c");
    c->setMeshes(triangle(0));
    EXPECT_FALSE(f.job(with(origin0, {{u"*JOBID", u"1"}, {u"*MOD_NAME", u"M"}}), c));
    EXPECT_EQ(c->exportCount(), 0);
    ASSERT_EQ(f.rec.sent.size(), 1u);
    EXPECT_EQ(f.rec.sent[0].text, "** Error writing calculation specific Lumetra import file");
    // The viewer file is written although the call returned false, so a false result does not mean
    // that the job left nothing behind.
    EXPECT_EQ(f.ncJobs().size(), 1u);
    EXPECT_FALSE(f.t.file("parts").exists());
}

TEST(handover, theNextCalculationLetsGoOfTheModels) {
    // One plug-in for every calculation: the models of the last one, with their meshes, go.
    handover h;
    modelPtr m = makeModel(u"M", u"/m");
    m->setMeshes(triangle(0));
    ASSERT_TRUE(h.job(with(origin0, {{u"*JOBID", u"1"}, {u"*MOD_NAME", u"M"}}), m));
    tempFolder next;
    qx::configSet c;
    c.setValue(u"calculationpath", next.q());
    ASSERT_TRUE(h.plugin->initialize(c, stocks({h.stock}), &h.rec));
    // The one reference left is m itself; a model still held by the plug-in would make the count
    // higher.
    EXPECT_EQ(m->refCount(), 1);
}

TEST(handover, brokenStateFailsTheJob) {
    handover h;
    h.job(with(origin0, {{u"*JOBID", u"1"}, {u"*MOD_NAME", u"M"}}));
    // With blank.lx still there, a missing plxlncs is an error and is not taken for the start of a
    // new calculation.
    h.t.file("plxlncs").remove();
    EXPECT_FALSE(h.job(with(origin0, {{u"*JOBID", u"2"}, {u"*MOD_NAME", u"M"}})));
    ASSERT_EQ(h.rec.sent.size(), 1u);

    handover r;
    qx::directory(r.t.q() + u"/travon.cfg").create(); // a spindle record file that is no file
    // The header has the full set of record keys, because a job without *CYCLETYPE, for example,
    // would be passed over and not touch travon.cfg. The failure comes before blank.lx is made.
    EXPECT_FALSE(r.job({{u"*JOBID", u"1"}, {u"*WZKO_Z", u"0 0 1"}, {u"*CYCLETYPE", u"R"}, {u"*HORIZUSTEL", u"1"},
                        {u"*QX_CVFIXTURESLOTNAME", u"S"}}));
    EXPECT_EQ(r.rec.sent.size(), 1u);
    EXPECT_FALSE(r.t.file("blank.lx").exists());

    handover noTemplate;
    // A missing template is no failure: the job succeeds, just without a viewer file and without
    // last-job data.
    noTemplate.t.file("tpl/lxtemplateBlanknjm.xml").remove();
    EXPECT_TRUE(noTemplate.job(with(origin0, {{u"*JOBID", u"1"}})));
    EXPECT_FALSE(noTemplate.t.file("blank.lx").exists());
    EXPECT_FALSE(noTemplate.t.file("plxlncs").exists());
}
