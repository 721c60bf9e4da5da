/*
 * Drives the plug-in's job, failure and end calls and reads back the XML calculation file they
 * leave. Each prepared job adds a toolpath to "run.calcxml.progress" that points by index to its
 * part, blank and tool, which are shared where they match. Results and failures then set the
 * status of those entries, and the end of the calculation turns the progress file into
 * "run.calcxml". The file on disk is the shared state: some tests work on it through
 * calculationXml directly, with load first and save last. The recorder shows what the host is
 * told, with category 103 for notices and 100 for errors.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cmath>
#include <filesystem>
#include <fstream>
#include "calcXml.h"
#include "fixtures.h"
#include "qx/xml.h"
#include "recorder.h"
#include "tempFolder.h"

namespace {

using node = qx::refPtr<qx::xmlNode>;

// A plug-in already initialized to write into "out" below its own temp folder. The fixed folder
// mode without sub-folder makes the path known beforehand, so progress() can name the file without
// asking the plug-in.
struct calcRun {
    tempFolder t;
    qx::refPtr<travon::calcOutTravon> plugin = makePlugin();
    recorder rec;
    qx::string out() const { return t.q() + u"/out"; }

    explicit calcRun(bool write = true) {
        // A static setting, so it is made before the plug-in touches a file; the small value keeps
        // tests with failing files from waiting long between retries.
        travon::calculationXml::setRetryPause(1);
        qx::configSet c = config({{u"ppoutdir", u"fix"}, {u"ppoutcreatesub", u"false"}, {u"ppoutname", u"run"}});
        c.setValue(u"ppoutfixdir", out());
        c.setValue(u"calculationpath", qx::string(t.q() + u"/calc"));
        c.setValue(u"ppwrite_calcxml", write);
        plugin->initialize(c, stocks({makeStock(u"S")}), &rec);
    }
    // Only job, stock, model, radius, length and quiet vary; the other tool data stay fixed, so a
    // second tool can come only from the radius or the length. The statistics show up in the file
    // as G0Length 10, G0Time "12:34" from 754 seconds (12 * 60 + 34) and G1Time "1:0" from 60.
    void prepare(unsigned job, const stockPtr& s, const modelPtr& m, double radius = 1.0, bool quiet = false,
                 double length = 40.0) {
        plugin->prepareOutput(job, u"job" + qx::toString(static_cast<long long>(job)), s, m, 7, 1, u"Ball", radius,
                              length, qxmill::jobStatistics(10, 754, 20, 60, 7), quiet, &rec);
    }
    qx::file progress() const { return qx::file(out() + u"/run.calcxml.progress"); }
    // Loads the file anew at each call. Nodes taken from an earlier document do not show later
    // saves, so tests call it again after each change.
    qx::refPtr<qx::xmlDocument> doc() const {
        auto d = qx::xmlDocument::createXmlDocument();
        d->load(progress());
        return d;
    }
};

// Keeps the order of the file, so a position in the result is the number that partindex,
// blankindex and toolindex refer to. A missing collection gives an empty list, like one without
// such children.
std::vector<node> all(const qx::refPtr<qx::xmlDocument>& d, const char16_t* coll, const char16_t* name) {
    std::vector<node> out;
    node c = d->getFirstChildNode(coll);
    if (!c) return out;
    for (auto& n : c->children())
        if (n->name() == name) out.push_back(n);
    return out;
}

// An empty text does not tell a missing attribute from an empty one; tests that need the
// difference ask hasAttribute.
std::string at(const node& n, const char16_t* a) {
    qx::string v;
    n->getAttribute(a, v);
    return v.toUtf8();
}

} // namespace

// 4294967297 is 2^32 + 1 and would become 1 if only its low 32 bits were kept, so the range must
// be checked before the conversion. NaN fails every ordered comparison and needs to end as
// "freeform" too.
TEST(calcXml, geometryTypeOutOfRangeIsFreeform) {
    // A number no int holds is no known type (its conversion to int was undefined).
    for (double type : {1e300, -1e300, 4294967297.0, std::nan("")}) {
        calcRun r;
        auto s = makeStock(u"S1", u"slot A");
        s->properties().set(u"geometrytype", qx::genericValue(type));
        r.prepare(1, s, makeModel(u"Crown", r.t.q() + u"/Parts/Crown.STL"));
        auto blanks = all(r.doc(), u"blanks", u"blank");
        ASSERT_EQ(blanks.size(), 1u);
        EXPECT_EQ(at(blanks[0], u"geometrytype"), "freeform") << type;
    }
}

// Four jobs share what matches. The first three have the same stock and model, and radii at most
// 0.00005 apart, so they point to part, blank and tool 0. The fourth brings a new slot, blank,
// part and, with radius 2.0, tool 1. Each job still has a toolpath of its own.
TEST(calcXml, membersAreFoundOrCreated) {
    calcRun r;
    auto s = makeStock(u"S1", u"slot A");
    s->properties().set(u"geometrytype", qx::genericValue(3));
    // A place without a tool still gets its magazineentry, but without the type attribute; that is
    // why two entries are expected below.
    s->setMagazineSlot(1, {0, 0, u"", 0, 0, 0});
    s->setMagazineSlot(2, {3, 12, u"Ball 2", 1.0, 30.0, 100.0});
    auto s2 = makeStock(u"S2", u"slot B");
    s2->properties().set(u"geometrytype", qx::genericValue(7));
    auto m = makeModel(u"Crown", r.t.q() + u"/Parts/Crown.STL");
    r.prepare(1, s, m);
    r.prepare(2, s, m, 1.00005);            // same tool within the tolerance
    r.prepare(3, s, m, 1.0, false, 99.0);   // the length is no part of the key
    r.prepare(4, s2, makeModel(u"Molar", r.t.q() + u"/Parts/m.stl"), 2.0);
    auto d = r.doc();
    EXPECT_EQ(d->name(), u"qxNCCalculationInfo");
    EXPECT_EQ(all(d, u"fixtureslots", u"fixtureslot").size(), 2u);
    auto blanks = all(d, u"blanks", u"blank");
    ASSERT_EQ(blanks.size(), 2u);
    EXPECT_EQ(at(blanks[0], u"geometrytype"), "box");
    EXPECT_EQ(at(blanks[1], u"geometrytype"), "freeform");
    EXPECT_EQ(at(blanks[1], u"fixtureslotindex"), "1");
    auto parts = all(d, u"parts", u"part");
    ASSERT_EQ(parts.size(), 2u);
    // The model's path is written relative to the output folder and in lower case: from "out",
    // "Parts/Crown.STL" becomes "../parts/crown.stl".
    EXPECT_EQ(parts[0]->text(), u"../parts/crown.stl");
    EXPECT_EQ(at(parts[1], u"blankindex"), "1");
    EXPECT_EQ(all(d, u"tools", u"tool").size(), 2u);
    auto paths = all(d, u"toolpaths", u"toolpath");
    ASSERT_EQ(paths.size(), 4u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(at(paths[i], u"partindex"), "0");
        EXPECT_EQ(at(paths[i], u"toolindex"), "0");
        EXPECT_EQ(at(paths[i], u"blankindex"), "0");
    }
    EXPECT_EQ(at(paths[3], u"toolindex"), "1");
    EXPECT_EQ(at(paths[0], u"G0Time"), "12:34");
    EXPECT_EQ(at(paths[0], u"G1Time"), "1:0");
    auto entries = all(d, u"toolmagazine", u"magazineentry");
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_FALSE(entries[0]->hasAttribute(u"type"));
    EXPECT_EQ(at(entries[1], u"name"), "Ball 2");
    auto notices = r.rec.of(103);
    // One notice of level 0 for each prepared job, naming the progress file, even where the job
    // added nothing but its toolpath.
    ASSERT_EQ(notices.size(), 4u);
    EXPECT_EQ(notices[0].level, 0);
    EXPECT_EQ(notices[0].text, r.progress().utf8());
}

// Follows the states of a toolpath through several writers. Each step loads with a new
// calculationXml what the step before saved; an object loaded earlier would write its older state
// back over the file.
TEST(calcXml, jobResultsAndFailedParts) {
    calcRun r;
    auto s = makeStock(u"S1");
    auto crown = makeModel(u"Crown", u"/p/c.stl"), molar = makeModel(u"Molar", u"/p/m.stl");
    // Jobs start at 3, so the toolpath of job j is paths[j - 3]: job 4, the only one of the molar,
    // is paths[1].
    for (unsigned j = 3; j <= 6; ++j) r.prepare(j, s, j == 4 ? molar : crown);
    travon::calculationXml x(qx::directory(r.out()), u"run");
    ASSERT_TRUE(x.load(&r.rec));
    x.markFailedPart(molar.get(), *s);
    // A result for job 5 also settles the jobs before it: job 3, which had none, becomes "skipped"
    // with its times set to zero, while job 4 keeps its failure. Job 6 comes later and gets no
    // status. The 65 seconds read back as "1:5".
    EXPECT_TRUE(x.jobResult(5, true, qxmill::jobStatistics(1, 65, 2, 3, 0)));
    ASSERT_TRUE(x.save(&r.rec));
    auto paths = all(r.doc(), u"toolpaths", u"toolpath");
    EXPECT_EQ(at(paths[0], u"status"), "skipped");
    EXPECT_EQ(at(paths[0], u"G0Time"), "0:0");
    EXPECT_EQ(at(paths[1], u"status"), "failed_calc"); // stays failed
    EXPECT_EQ(at(paths[2], u"status"), "calcok");
    EXPECT_EQ(at(paths[2], u"G0Time"), "1:5");
    EXPECT_FALSE(paths[3]->hasAttribute(u"status"));
    EXPECT_EQ(at(all(r.doc(), u"parts", u"part")[1], u"status"), "failed_calc");

    travon::calculationXml y(qx::directory(r.out()), u"run");
    ASSERT_TRUE(y.load(&r.rec));
    // Only the toolpath with status "calcok" gets the NC file's name; the skipped one stays
    // without text. The file itself is listed once under ncfiles.
    y.endWithNcFiles(u"./run.nc");
    y.save(&r.rec);
    auto d = r.doc();
    paths = all(d, u"toolpaths", u"toolpath");
    EXPECT_EQ(paths[2]->text(), u"./run.nc"); // the calculated one
    EXPECT_EQ(paths[0]->text(), u"");
    ASSERT_EQ(all(d, u"ncfiles", u"ncfile").size(), 1u);
    // A failure reported now also marks the NC file its toolpaths name.
    travon::calculationXml z(qx::directory(r.out()), u"run");
    ASSERT_TRUE(z.load(&r.rec));
    // The crown's job 5 names ./run.nc by now, so the failure passes from the part through that
    // toolpath to the ncfile entry.
    z.markFailedPart(crown.get(), *s);
    z.save(&r.rec);
    EXPECT_EQ(at(all(r.doc(), u"ncfiles", u"ncfile")[0], u"status"), "failed_calc");
}

// The failed part is the one of the failing model on the failing stock's blank, never another
// part of that name: not on the first blank that bears the stock's name (two discs of one kind
// in two slots), nor one from another file on the same blank.
TEST(calcXml, failedPartIsTheModelsOwn) {
    // Two stocks of one name, told apart by the slot only. In the first case the second crown lies
    // on blank 1, so the slot decides; in the second both crowns lie on blank 0 and only the files
    // a.stl and b.stl differ.
    auto disc1 = makeStock(u"ZR-A2-98", u"Slot 1"), disc2 = makeStock(u"ZR-A2-98", u"Slot 2");
    const struct {
        stockPtr secondStock;
        const char* blankOfSecond;
    } cases[] = {{disc2, "1"}, {disc1, "0"}};
    for (const auto& c : cases) {
        calcRun r;
        auto crownA = makeModel(u"Crown", u"/p/a.stl"), crownB = makeModel(u"Crown", u"/p/b.stl");
        r.prepare(1, disc1, crownA);
        r.prepare(2, c.secondStock, crownB);
        r.plugin->handleFailedPartCalculation(crownB, c.secondStock, &r.rec);
        auto d = r.doc();
        auto parts = all(d, u"parts", u"part");
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(at(parts[1], u"blankindex"), c.blankOfSecond);
        EXPECT_EQ(at(parts[1], u"status"), "failed_calc");
        EXPECT_FALSE(parts[0]->hasAttribute(u"status"));
        auto paths = all(d, u"toolpaths", u"toolpath");
        ASSERT_EQ(paths.size(), 2u);
        EXPECT_FALSE(paths[0]->hasAttribute(u"status"));
        EXPECT_EQ(at(paths[0], u"G0Length"), "10"); // its statistics kept
        EXPECT_EQ(at(paths[1], u"status"), "failed_calc");
    }
}

// The host may hand a job without a model: its toolpath gets a part without properties.
TEST(calcXml, jobsWithoutAModel) {
    // The missing model serves as a key like any other: both jobs meet in one part with an empty
    // name, and the failure report, also without a model, finds that part and marks it.
    calcRun r;
    auto s = makeStock(u"S1");
    r.prepare(1, s, modelPtr());
    r.prepare(2, s, modelPtr());
    r.plugin->handleFailedPartCalculation(modelPtr(), s, &r.rec);
    auto d = r.doc();
    auto parts = all(d, u"parts", u"part");
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(at(parts[0], u"name"), "");
    EXPECT_EQ(at(parts[0], u"status"), "failed_calc");
    auto paths = all(d, u"toolpaths", u"toolpath");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(at(paths[1], u"partindex"), "0");
    EXPECT_EQ(at(paths[1], u"status"), "failed_calc");
}

// Two switches that must not be mixed up: quiet drops the notice but still writes the file, while
// ppwrite_calcxml set to false drops the file and with it the notices of jobs and failures.
TEST(calcXml, quietAndOff) {
    calcRun quiet;
    quiet.prepare(1, makeStock(u"S"), makeModel(u"A", u"/a"), 1.0, true);
    EXPECT_TRUE(quiet.progress().exists());
    EXPECT_TRUE(quiet.rec.sent.empty());

    calcRun off(false);
    off.t.file("out/run.calcxml", "<old/>"); // an earlier calculation's, never announced
    off.prepare(1, makeStock(u"S"), makeModel(u"A", u"/a"));
    off.plugin->handleFailedPartCalculation(makeModel(u"A", u"/a"), makeStock(u"S"), &off.rec);
    EXPECT_FALSE(off.progress().exists());
    EXPECT_TRUE(off.rec.sent.empty());
    off.plugin->handleCalculationEnd(&off.rec, true);
    ASSERT_EQ(off.rec.sent.size(), 1u); // aborted: level 2 even without a file
    EXPECT_EQ(off.rec.sent[0].category, 103);
    EXPECT_EQ(off.rec.sent[0].level, 2);
    // The aborted end has left its message; without clearing, the check on the normal end would
    // count it again.
    off.rec.sent.clear();
    off.plugin->handleCalculationEnd(&off.rec, false);
    EXPECT_TRUE(off.rec.sent.empty());
}

TEST(calcXml, savesThatFailAreReported) {
    calcRun r;
    // A folder of that name makes the write fail whatever rights the user has, which a read-only
    // file would not do for root. The one message expected is the error, so no notice may announce
    // a file that was not saved.
    qx::directory(r.progress().fullName()).create(true); // a folder where the file should go
    r.prepare(1, makeStock(u"S"), makeModel(u"A", u"/a"));
    ASSERT_EQ(r.rec.sent.size(), 1u);
    EXPECT_EQ(r.rec.sent[0].category, 100);
    EXPECT_EQ(r.rec.sent[0].level, 2);
    EXPECT_EQ(r.rec.sent[0].text.rfind("Error writing calculation file", 0), 0u);
}

// A progress file that cannot be read must not be replaced by a fresh document, as its contents
// would be lost. Both calls therefore give up after reporting, one message each, and the bytes
// stay the same.
TEST(calcXml, aBrokenProgressFileIsKept) {
    calcRun r;
    qx::directory(r.out()).create(true);
    std::string broken = "<qxNCCalculationInfo><toolpaths>";
    r.t.file("out/run.calcxml.progress", broken);
    r.prepare(1, makeStock(u"S"), makeModel(u"A", u"/a"));
    r.plugin->handleFailedPartCalculation(makeModel(u"A", u"/a"), makeStock(u"S"), &r.rec);
    auto bytes = r.progress().readBytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), broken);
    ASSERT_EQ(r.rec.sent.size(), 2u);
    EXPECT_EQ(r.rec.sent[0].text.rfind("Error reading calculation file", 0), 0u);
}

TEST(calcXml, closingNamesTheFinalFile) {
    calcRun r;
    r.prepare(1, makeStock(u"S"), makeModel(u"A", u"/a"));
    // Drops the level 0 notice of the prepared job, so that what follows counts only the closing
    // one, which has level 1 and the final name.
    r.rec.sent.clear();
    r.plugin->handleCalculationEnd(&r.rec, false);
    EXPECT_FALSE(r.progress().exists());
    EXPECT_TRUE(qx::file(r.out() + u"/run.calcxml").exists());
    // No job was calculated: only the final name and its notice.
    auto n = r.rec.of(103);
    ASSERT_EQ(n.size(), 1u);
    EXPECT_EQ(n[0].level, 1);
    EXPECT_EQ(n[0].text, qx::file(r.out() + u"/run.calcxml").utf8());
}

// A second calculation into the same folder: its file takes the earlier one's place with that
// file's mode, as every other file rewritten there keeps its own.
TEST(calcXml, theFinalFileKeepsTheModeOfTheOneItReplaces) {
    calcRun r;
    const std::string final = qx::file(r.out() + u"/run.calcxml").utf8();
    std::filesystem::create_directories(r.out().toUtf8());
    std::ofstream(final) << "<earlier/>";
    // 0604 gives others a right that the group lacks, a mode a newly made file is unlikely to get
    // by itself, so finding it afterwards shows that it was carried over.
    ASSERT_EQ(::chmod(final.c_str(), 0604), 0);
    r.prepare(1, makeStock(u"S"), makeModel(u"A", u"/a"));
    r.plugin->handleCalculationEnd(&r.rec, false);
    EXPECT_FALSE(r.progress().exists());
    struct stat st{};
    ASSERT_EQ(::stat(final.c_str(), &st), 0);
    // The mask keeps the permission and special bits and drops the file type that st_mode also
    // holds.
    EXPECT_EQ(st.st_mode & 07777, 0604u);
    // "<earlier/>" is 10 bytes long, so a larger file shows that the contents were replaced and
    // not just the mode kept.
    EXPECT_GT(st.st_size, 10);
}

// Minutes are not carried into hours: 7260000 ms are 7260 seconds, "121:0". Seconds have no
// leading zero, a started second is cut off, so 59999 ms give "0:59", and a negative duration
// counts as zero.
TEST(calcXml, durations) {
    struct row {
        int64_t ms;
        const char* text;
    } rows[] = {{754000, "12:34"}, {60000, "1:0"}, {0, "0:0"}, {59999, "0:59"}, {7260000, "121:0"}, {-5000, "0:0"}};
    for (const row& r : rows) EXPECT_EQ(travon::durationText(qx::timeduration(r.ms)).toUtf8(), r.text);
}
