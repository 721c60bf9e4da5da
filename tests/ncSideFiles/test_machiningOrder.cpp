// The machining-order file: header, post-processor version, fixture and stocks, tools.
#include <gtest/gtest.h>
#include <filesystem>
#include "ncOutput/machiningOrder.h"
#include "fileSizeLimit.h"
#include "sideRun.h"

namespace {

using node = qx::refPtr<qx::xmlNode>;

qx::string text(const node& n, const char16_t* a, const char16_t* b = nullptr) { return childText(n, a, b); }

// Month, day, hour, minute and second are all single digits, so the unpadded forms expected below,
// 2026/5/3 and 9:5:7, would differ from padded ones.
const qx::timestamp at0905(qx::date(2026, 5, 3), qx::time(9, 5, 7));

// Puts the type and number into the job header as text and appends the extra pairs after them. The
// numeric tool is parsed from the same id; an empty id gives 0, because std::stoi throws on empty
// text.
jobSpec toolJob(const char16_t* type, const char16_t* id, std::vector<std::pair<const char16_t*, qx::string>> more = {}) {
    jobSpec j;
    j.header = {{u"*FRTYP", type}, {u"*WKZNUMMER", id}};
    for (auto& p : more) j.header.push_back(p);
    j.tool = qx::string(id) == u"" ? 0 : std::stoi(u8(id));
    return j;
}

} // namespace

TEST(machiningOrder, headerFixtureAndStocks) {
    sideRun run;
    run.postprocessor();
    run.set(u"applicationversion", u"5.2.1");
    auto a = run.stock(u"A");
    a->properties().set(u"fixturename", qx::genericValue(qx::string(u"Holder")));
    a->properties().set(u"fixtureinstance", qx::genericValue(qx::string(u"H-7")));
    a->properties().set(u"stockname", qx::genericValue(qx::string(u"Disc A")));
    a->properties().set(u"materialname", qx::genericValue(qx::string(u"Zr")));
    a->properties().set(u"geometrytype", qx::genericValue(2));
    a->properties().set(u"stockscalefactor", qx::genericValue(qx::string(u"1.25 1.25 1.2")));
    auto b = run.stock(u"B");
    b->properties().set(u"stockname", qx::genericValue(qx::string(u"Disc B")));
    // Only the first stock supplies the fixture: the document must hold one fixture element of
    // type Holder, although this second stock carries a fixture name too.
    b->properties().set(u"fixturename", qx::genericValue(qx::string(u"not read")));
    run.begin();
    const auto doc = ncout::machiningOrderDocument(run.view(), at0905, u"anna");
    ASSERT_TRUE(doc);
    qx::string version;
    ASSERT_TRUE(doc->getAttribute(u"version", version));
    EXPECT_EQ(version, u"1.0");
    EXPECT_EQ(text(doc, u"user"), u"anna");
    EXPECT_EQ(text(doc, u"date"), u"2026/5/3");
    EXPECT_EQ(text(doc, u"time"), u"9:5:7");
    EXPECT_EQ(text(doc, u"cam", u"system"), u"Calvora");
    EXPECT_EQ(text(doc, u"cam", u"version"), u"5.2.1");
    EXPECT_EQ(text(doc, u"postprocessor", u"file"), u16(run.ppAt("pp.zva")));
    EXPECT_EQ(text(doc, u"postprocessor", u"version"), u"2001/9/9"); // the file's date, no ".ver"
    EXPECT_EQ(doc->children(u"fixture").size(), 1u);
    EXPECT_EQ(text(doc, u"fixture", u"type"), u"Holder");
    EXPECT_EQ(text(doc, u"fixture", u"instance"), u"H-7");
    const auto stocks = doc->children(u"stock");
    ASSERT_EQ(stocks.size(), 2u);
    EXPECT_EQ(text(stocks[0], u"name"), u"Disc A");
    EXPECT_EQ(text(stocks[0], u"type"), u"cylinder");
    EXPECT_EQ(text(stocks[0], u"material"), u"Zr");
    // The factor text is "1.25 1.25 1.2", so the single shrinkage value is not taken from the
    // third number. The second stock has no factor and reports 1.
    EXPECT_EQ(text(stocks[0], u"shrinkage"), u"1.25");
    EXPECT_EQ(text(stocks[1], u"name"), u"Disc B");
    // No geometry type is set on the second stock, and the missing property reads as freeform.
    EXPECT_EQ(text(stocks[1], u"type"), u"freeform");
    EXPECT_EQ(text(stocks[1], u"shrinkage"), u"1");
    EXPECT_EQ(text(stocks[1], u"material"), u"");
}

TEST(machiningOrder, geometryTypes) {
    // Type 2, cylinder, is covered by the header test above. 0 and 5 lie just outside the named
    // range 1 to 4 and must both fall back to freeform.
    const std::pair<int, const char16_t*> rows[] = {{1, u"disc"}, {3, u"box"}, {4, u"extrusion"}, {0, u"freeform"},
                                                    {5, u"freeform"}};
    for (auto [type, name] : rows) {
        sideRun run;
        run.stock(u"S")->properties().set(u"geometrytype", qx::genericValue(type));
        run.begin();
        EXPECT_EQ(text(ncout::machiningOrderDocument(run.view(), at0905, u"u"), u"stock", u"type"), name);
    }
}

// The version is taken from the ppVersion key at the top level of the version file. If that key is
// absent or sits inside a section, the post-processor file's date is used, and without a
// post-processor both version and file are empty.
TEST(machiningOrder, postprocessorVersion) {
    struct row {
        const char* what;
        const char* ver; // null: no ".ver" file
        bool postprocessor;
        const char16_t* version;
    } rows[] = {
        {"the version file's key", "ppVersion=3.1.4\n", true, u"3.1.4"},
        {"a key inside a section does not count", "[x]\nppVersion=9\n", true, u"2001/9/9"},
        {"no version file", nullptr, true, u"2001/9/9"},
        {"no post-processor", nullptr, false, u""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sideRun run;
        if (r.postprocessor) run.postprocessor();
        // The version file shares the stem pp with pp.zva and is written under out; only the rows
        // with a text create it.
        if (r.ver) run.tmp.write("out/pp.ver", r.ver);
        run.stock(u"S");
        run.begin();
        const auto doc = ncout::machiningOrderDocument(run.view(), at0905, u"u");
        EXPECT_EQ(text(doc, u"postprocessor", u"version"), r.version);
        if (!r.postprocessor) {
            EXPECT_EQ(text(doc, u"postprocessor", u"file"), u"");
        }
    }
}

// Jobs are gathered by tool number: seven jobs go in and four tools come out. Details such as name
// and radius come from the tool's first job, while length and time are summed over its jobs.
TEST(machiningOrder, tools) {
    sideRun run;
    run.stock(u"S");
    run.begin();
    // A type 3 tool without *FRBOGEN uses its radius 2 as the corner radius, and the diameter is
    // twice that, 4. The tip length 0.00001 counts as none, so the total tool length 40 is
    // reported instead.
    jobSpec bull = toolJob(u"3", u"5", {{u"*FRRADIUS", u"2"}, {u"*WKZKOMMENTAR", u"Bull"}, {u"*TIP_LENGTH", u"0.00001"},
                                        {u"*TOTAL_TOOL_LENGTH", u"40"}});
    bull.g1Length = 10.04;
    bull.g1Seconds = 61.5;
    // Same number 5 as the tool before, so its type 1 and radius 9 are ignored. Only the sums
    // change: 10.04 + 5 = 15.04 is written as 15, and 61.5 + 30.6 = 92.1 s as 92.
    jobSpec again = toolJob(u"1", u"5", {{u"*FRRADIUS", u"9"}});
    again.g1Length = 5;
    again.g1Seconds = 30.6;
    run.job(bull);
    run.job(again);
    run.job(toolJob(u"2", u"6", {{u"*FRRADIUS", u"1.5"}, {u"*TIP_LENGTH", u"12"}}));
    run.job(toolJob(u"1", u"7", {{u"*FRRADIUS", u"0.5"}}));
    // With *FRBOGEN present the corner radius is 0.5 instead of the tool radius, while the
    // diameter still follows the radius: 2 x 2 = 4.
    run.job(toolJob(u"3", u"8", {{u"*FRRADIUS", u"2"}, {u"*FRBOGEN", u"0.5"}}));
    // A job without a *FRTYP entry yields no tool element, and neither does tool 10 below, whose
    // job file is not written.
    jobSpec noType;
    noType.header = {{u"*WKZNUMMER", u"9"}};
    run.job(noType);
    jobSpec noFile = toolJob(u"1", u"10");
    noFile.writeFile = false;
    run.job(noFile);

    const auto tools = ncout::machiningOrderDocument(run.view(), at0905, u"u")->children(u"tool");
    ASSERT_EQ(tools.size(), 4u);
    // Columns are id, name, diameter, corner radius, tip length, G1 length and work time. Rows are
    // compared by position, so the order of the tool elements is part of the expectation.
    const char16_t* expected[][7] = {
        {u"5", u"Bull", u"4", u"2", u"40", u"15", u"92"},
        {u"6", u"", u"3", u"0", u"12", u"0", u"0"},
        {u"7", u"", u"1", u"0.5", u"0", u"0", u"0"},
        {u"8", u"", u"4", u"0.5", u"0", u"0", u"0"},
    };
    for (size_t i = 0; i < tools.size(); ++i) {
        qx::string id;
        tools[i]->getAttribute(u"id", id);
        EXPECT_EQ(id, expected[i][0]);
        EXPECT_EQ(text(tools[i], u"name"), expected[i][1]);
        EXPECT_EQ(text(tools[i], u"diameter"), expected[i][2]);
        EXPECT_EQ(text(tools[i], u"cornerradius"), expected[i][3]);
        EXPECT_EQ(text(tools[i], u"tiplength"), expected[i][4]);
        EXPECT_EQ(text(tools[i], u"G1length"), expected[i][5]);
        EXPECT_EQ(text(tools[i], u"worktime"), expected[i][6]);
    }
}

TEST(machiningOrder, fileNameAndNoStock) {
    sideRun run;
    // The bracketed index is dropped from the machining order's name, giving Case12_.xml. The NC
    // information file keeps such a bracket in its own name.
    run.outName = u"Case12_[NCIDX 5]";
    run.begin();
    EXPECT_FALSE(ncout::machiningOrderDocument(run.view(), at0905, u"u"));
    // Without a stock there is no document, and the call must neither throw nor create the output
    // folder.
    ncout::writeMachiningOrder(run.view());
    EXPECT_FALSE(run.outFolder.exists());

    run.stocks.push_back({});
    run.begin();
    EXPECT_FALSE(ncout::machiningOrderDocument(run.view(), at0905, u"u")) << "an empty first stock";

    sideRun named;
    named.outName = u"Case12_[NCIDX 5]";
    named.stock(u"S");
    named.begin();
    named.outFolder.create(true);
    ncout::writeMachiningOrder(named.view());
    EXPECT_EQ(ncout::machiningOrderFile(named.view()).name().name(), u"Case12_.xml");
    EXPECT_NE(named.tmp.read("out/Case12_.xml").find("<machiningorder"), std::string::npos);
}

// A machining order that cannot be written whole (a full disk) leaves the older file as it
// was, and no temporary file beside it.
TEST(machiningOrder, aFullDiskLeavesTheOlderFile) {
    sideRun run;
    run.stock(u"S");
    run.begin();
    run.tmp.write("out/Order.xml", "older");
    {
        // The block limits the guard's lifetime to the failing write, so the checks after it run
        // once the guard is gone.
        fileSizeLimit full(16);
        EXPECT_THROW(ncout::writeMachiningOrder(run.view()), qx::writeFileException);
    }
    EXPECT_EQ(run.tmp.read("out/Order.xml"), "older");
    // Counts the directory entries: the older Order.xml is the one allowed, and a leftover
    // temporary file would make it two.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(run.tmp.at("out")), {}), 1);
}
