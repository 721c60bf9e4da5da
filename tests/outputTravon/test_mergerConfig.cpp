/*
 * Checks the file that tells the NC merger which NC files to join, and the cases in which writing
 * it is refused. The merge fixture turns a short list of jobs into a viewer file with matching
 * spindle records, runs the extractor to its end and then asks it for the merger file. Blank sizes
 * come from the stock's properties, the offset from an optional rules file. Tests compare the
 * written text as a whole and mostly tell messages apart by their first 20 characters.
 */
#include <gtest/gtest.h>
#include <cmath>
#include <fstream>
#include <iterator>
#include <locale>
#include "fixtures.h"
#include "recorder.h"
#include "singleJobExtractor.h"
#include "tempFolder.h"

namespace {

// The text values go into the spindle records as they are, so a row can also hold something that
// is no finite number, such as nan.
struct job {
    int id;
    const char* cycle;
    const char* slot;
    const char* axis;
    const char* horizontal;
};

// The jobs extracted from a viewer file whose one group holds them all, then the merger's file.
struct merge {
    tempFolder t;
    recorder rec;
    stockPtr stock = makeStock(u"S");
    std::unique_ptr<travon::singleJobExtractor> x;

    explicit merge(std::initializer_list<job> jobs, const char* rules = nullptr, bool withStock = true) {
        qx::directory(t.q() + u"/pp").create();
        if (rules) t.file("pp/travon.cfg", rules);
        std::string lx = "<L><Machine name=\"Travon 5\">Travon.mdf</Machine><NC-Job name=\"A\">"
                         "<Property name=\"ncDefaultName\">Merged</Property><Property name=\"ncDefaultPath\">" +
                         t.at("out") + "</Property><Jobs>";
        std::string recs;
        for (const job& j : jobs) {
            const std::string id = std::to_string(j.id);
            // The id before the colon matches the section of the same number in travon.cfg. The
            // url j1.pof comes back in the merger file as j1.nc.
            lx += "<Job name=\"" + id + ": j\" url=\"j" + id + ".pof\"/>";
            recs += "[" + id + "]\n*JOBID " + id + "\n*WZKO_Z " + j.axis + "\n*CYCLETYPE " + j.cycle +
                    "\n*QX_CVFIXTURESLOTNAME " + j.slot + "\n*HORIZUSTEL " + j.horizontal + "\n";
        }
        t.file("blank.lx", lx + "</Jobs></NC-Job></L>");
        t.file("travon.cfg", recs);
        x = std::make_unique<travon::singleJobExtractor>(t.file("blank.lx"), qx::directory(t.q() + u"/pp"),
                                                         withStock ? stock : stockPtr(), &rec);
        // Runs the extraction to its end, so that the whole list has been handed out before write
        // asks for the merger file.
        while (x->nextSingleJob().first == travon::singleJobExtractor::step::job) {
        }
        rec.sent.clear(); // the missing machine definition templates
    }
    bool write() { return x->writeMergerConfig(qx::file(t.q() + u"/TempNC/ncmerger.cfg")); }
    // Opened as binary so that line ends are compared as written. A file that does not exist gives
    // an empty string.
    std::string written() const {
        std::ifstream in(t.at("TempNC/ncmerger.cfg"), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::string nc(int id) const { return t.at("TempNC/j" + std::to_string(id) + ".nc"); }
    // The first six lines: machine name, offset, three sizes and the path of the merged NC file.
    // The default block is what a stock without size properties gives.
    std::string head(const char* size = "0\n0\n0\n0\n") const { return std::string("Travon 5\n") + size + t.at("out/Merged.nc") + "\n"; }
    std::vector<std::string> keys() const {
        std::vector<std::string> k;
        for (auto& m : rec.sent) k.push_back(m.text.substr(0, 20));
        return k;
    }
};

// These three are exactly the 20 characters that keys keeps; a longer text would not match.
const char* kTwoRofi = "There should be exac";
const char* kAxes = "Spindle axes for mer";
const char* kHoriz = "*HORIZUSTEL argument";

} // namespace

TEST(mergerConfig, pairsAndUnmergedJobs) {
    struct row {
        const char* what;
        std::initializer_list<job> jobs;
        std::vector<int> order;            // NC files in file order; 0 stands for "MERGE_WITH"
        std::vector<std::string> messages; // first 20 characters of each
    };
    // A merged pair comes first, then jobs that are not Rofi, then Rofi jobs left without a
    // partner. With axes 0 0 1 and 1 0 0, jobs 1 and 2 fall behind finishing job 3, which gives 3,
    // 1, 2. Merging takes the same slot, opposite axes and equal *HORIZUSTEL numbers; jobs that
    // fail this are reported but still written.
    const row rows[] = {
        {"two Rofi jobs and a finishing job",
         {{1, "Rofi", "S", "0 0 1", "45.5"}, {2, "Rofi", "S", "0 0 -1", "45.5"}, {3, "Finish", "S", "0 0 1", "0"}},
         {1, 0, 2, 3}, {}},
        {"axes at right angles",
         {{1, "Rofi", "S", "0 0 1", "0"}, {2, "Rofi", "S", "1 0 0", "0"}, {3, "Finish", "S", "0 0 1", "0"}},
         {3, 1, 2}, {kAxes}},
        {"horizontal settings differ",
         {{1, "Rofi", "S", "0 0 1", "90"}, {2, "Rofi", "S", "0 0 -1", "0"}}, {1, 2}, {kHoriz}},
        {"a horizontal setting that is no number",
         {{1, "Rofi", "S", "0 0 1", "nan"}, {2, "Rofi", "S", "0 0 -1", "45"}}, {1, 2}, {kHoriz}},
        {"one Rofi job", {{1, "Rofi", "S", "0 0 1", "0"}, {2, "Rofi2", "S", "0 0 -1", "0"}}, {2, 1}, {kTwoRofi}},
        {"Rofi jobs on two slots",
         {{1, "Rofi", "S", "0 0 1", "0"}, {2, "Rofi", "T", "0 0 -1", "0"}}, {1, 2}, {kTwoRofi, kTwoRofi}},
        {"a third Rofi job of a slot opens a pair of its own",
         {{1, "Rofi", "S", "0 0 1", "0"}, {2, "Rofi", "S", "0 0 -1", "0"}, {3, "Rofi", "S", "0 0 1", "0"}},
         {1, 0, 2, 3}, {kTwoRofi}},
        {"cycle type compared exactly", {{1, "rofi", "S", "0 0 1", "0"}, {2, "Rofi", "S", "0 0 -1", "0"}}, {1, 2}, {kTwoRofi}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        merge m(r.jobs);
        ASSERT_TRUE(m.write());
        std::string expected = m.head();
        for (int id : r.order) expected += (id ? m.nc(id) : std::string("MERGE_WITH")) + "\n";
        EXPECT_EQ(m.written(), expected);
        EXPECT_EQ(m.keys(), r.messages);
    }
}

TEST(mergerConfig, numbersAlignmentAndRofiCount) {
    struct row {
        // back and front, in any letter case, swap the first two sizes: 98 by 20 is written as 20,
        // then 98. With left or no alignment, width stays first.
        const char* alignment; // null: not set
        double width, depth, height;
        const char* rules;
        const char* lines; // lines 2 to 5
    } rows[] = {
        {nullptr, 98.5, 20, 18, nullptr, "0\n98.5\n20\n18\n"},
        {"BaCk", 98, 20, 18, nullptr, "0\n20\n98\n18\n"},
        {"front", 100, 12345.6, 0.000012, "[m]\n*OFFSET 2.25\n", "2.25\n12346\n100\n1.2e-05\n"},
        {"left", 100, 20, 18, "[m]\n*OFFSET x\n", "0\n100\n20\n18\n"},
        {"left", 100, 20, 18, "[m]\n*OFFSET nan\n", "0\n100\n20\n18\n"},
        {"left", 100, 20, 18, "[m]\n*OFFSET -inf\n", "0\n100\n20\n18\n"},
        // A blank size that is no finite number counts as one not given.
        {nullptr, NAN, INFINITY, -INFINITY, nullptr, "0\n0\n0\n0\n"},
    };
    // Numbers are written with six significant digits: 12345.6 becomes 12346, and 0.000012 becomes
    // 1.2e-05. An *OFFSET that is no finite number counts as 0 and does not stop the write.
    for (const row& r : rows) {
        merge m({{1, "Finish", "S", "0 0 1", "0"}}, r.rules);
        m.stock->properties().set(u"nominalblankwidth", qx::genericValue(r.width));
        m.stock->properties().set(u"nominalblankdepth", qx::genericValue(r.depth));
        m.stock->properties().set(u"nominalblankheight", qx::genericValue(r.height));
        if (r.alignment) m.stock->properties().set(u"mainstockalignment", qx::genericValue(qx::string::fromUtf8(r.alignment)));
        ASSERT_TRUE(m.write());
        EXPECT_EQ(m.written(), m.head(r.lines) + m.nc(1) + "\n") << (r.alignment ? r.alignment : "-");
    }
    // Two incomplete pairs each report their one job.
    merge two({{1, "Rofi", "S", "0 0 1", "0"}, {2, "Rofi", "T", "0 0 -1", "0"}});
    ASSERT_TRUE(two.write());
    ASSERT_EQ(two.rec.sent.size(), 2u);
    EXPECT_EQ(two.rec.sent[1].text, "There should be exactly 2 Rofi Jobs but 1 found. Files will be added without merge.");
    EXPECT_EQ(two.rec.sent[1].level, 2);
}

// A host that sets its process-wide locale from the user's (German: decimal comma, "." between
// thousands) must not change the numbers the merger reads. The facet stands in for an installed
// German locale, so the test runs on machines that have none.
struct germanNumbers : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    // The character value 3 means groups of three digits. Under this facet 12346 would come out as
    // 12.346 and 98.5 as 98,5.
    std::string do_grouping() const override { return "\3"; }
};

TEST(mergerConfig, numbersIgnoreTheProcessLocale) {
    // The locale owns the facet and deletes it along with its last copy, so there is no delete
    // here.
    const std::locale german(std::locale::classic(), new germanNumbers);
    merge m({{1, "Finish", "S", "0 0 1", "0"}}, "[m]\n*OFFSET 2.25\n");
    m.stock->properties().set(u"nominalblankwidth", qx::genericValue(12345.6));
    m.stock->properties().set(u"nominalblankdepth", qx::genericValue(98.5));
    m.stock->properties().set(u"nominalblankheight", qx::genericValue(0.000012));
    // The global locale is switched for the write alone and put back before ASSERT_TRUE, which
    // leaves the test on failure and would otherwise let the German one reach later tests.
    const std::locale before = std::locale::global(german);
    const bool written = m.write();
    std::locale::global(before);
    ASSERT_TRUE(written);
    EXPECT_EQ(m.written(), m.head("2.25\n12346\n98.5\n1.2e-05\n") + m.nc(1) + "\n");
}

TEST(mergerConfig, refusals) {
    merge noStock({{1, "Rofi", "S", "0 0 1", "0"}}, nullptr, false);
    EXPECT_FALSE(noStock.write());
    EXPECT_EQ(noStock.keys(), std::vector<std::string>{"NC files merging fai"});

    merge noJobs({});
    EXPECT_FALSE(noJobs.write());
    EXPECT_EQ(noJobs.rec.sent.at(0).text, "NC files merging failed. No jobs found");

    // Two sections and none at all are both refused, while having no rules file is allowed and
    // gives offset 0.
    for (const char* rules : {"[a]\n*OFFSET 1\n[b]\n*OFFSET 2\n", "# nothing\n"}) {
        merge m({{1, "Rofi", "S", "0 0 1", "0"}}, rules);
        EXPECT_FALSE(m.write()) << rules;
        ASSERT_EQ(m.rec.sent.size(), 1u);
        EXPECT_EQ(m.rec.sent[0].text, "NC merger rules file " + m.t.at("pp/travon.cfg") + " must hold exactly one section.");
        EXPECT_FALSE(m.t.file("TempNC/ncmerger.cfg").exists());
    }

    // A line break in a path would add lines: nothing is written.
    tempFolder t;
    qx::directory(t.q() + u"/pp").create();
    const std::string odd = t.at("a\nb");
    qx::directory(qx::string::fromUtf8(odd)).create();
    t.file("a\nb/blank.lx", "<L><Machine name=\"M\">M.mdf</Machine><NC-Job><Jobs><Job name=\"1: j\" url=\"j1.pof\"/></Jobs></NC-Job></L>");
    t.file("a\nb/travon.cfg", "[1]\n*JOBID 1\n*WZKO_Z 0 0 1\n");
    recorder rec;
    travon::singleJobExtractor x(t.file("a\nb/blank.lx"), qx::directory(t.q() + u"/pp"), makeStock(u"S"), &rec);
    ASSERT_EQ(x.nextSingleJob().first, travon::singleJobExtractor::step::job);
    // cfg lies outside the odd folder, so its own path has no line break. Extraction has already
    // worked there; the merger file alone is refused.
    const qx::file cfg(t.q() + u"/ncmerger.cfg");
    EXPECT_FALSE(x.writeMergerConfig(cfg));
    EXPECT_FALSE(cfg.exists());
}
