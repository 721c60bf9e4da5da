// The NC information file and the part event scripts.
#include <gtest/gtest.h>
#include <clocale>
#include <string>
#include "ncOutput/ncInformation.h"
#include "qxappBase/overlayScript.h"
#include "sideRun.h"

namespace {

using node = qx::refPtr<qx::xmlNode>;

qx::string text(const node& n, const char16_t* a, const char16_t* b = nullptr) { return childText(n, a, b); }

// Fills a fresh document with a fixed time and user, which keeps the expected texts constant. The
// time has 9 seconds, yet the file shows only 14:05; month and minute are padded here, unlike in
// the machining order.
node collect(const sideRun& run) {
    auto doc = qx::xmlDocument::createXmlDocument();
    doc->setName(u"qxNcInfo");
    ncout::collectNcInfoData(run.view(), doc, qx::timestamp(qx::date(2026, 5, 13), qx::time(14, 5, 9)), u"bob");
    return doc;
}

// Returns the child names in document order, so comparing the list checks order and completeness
// together: a missing, extra or moved element fails the test.
std::vector<qx::string> names(const node& n) {
    std::vector<qx::string> out;
    for (auto& c : n->children()) out.push_back(c->name());
    return out;
}

// The overlay script stand-in: codes are the factor times 100, or no answer.
bool hundredfold(const qx::string& name, const std::vector<qx::genericValue>& args, qx::genericValue& result) {
    double f = 0;
    // Returning false means that the script gives no answer, which differs from answering with an
    // unusable value as noValue does.
    if (name != u"scaleFactorToScaleCode" || args.size() != 1 || !args[0].getValue(f)) return false;
    result = qx::genericValue(f * 100);
    return true;
}
// Claims success for every call but hands back text, so the caller must check that the result
// converts to a number before using it as a code.
bool noValue(const qx::string&, const std::vector<qx::genericValue>&, qx::genericValue& result) {
    result = qx::genericValue(qx::string(u"not a number"));
    return true;
}

// Installs a handler for one scope. The setter returns the handler it replaces, and the destructor
// puts that one back, so a row or test does not pass its handler on to the next. A null handler
// means no script.
struct overlayHandler {
    qxAppBase::overlayScriptHandler previous;
    explicit overlayHandler(qxAppBase::overlayScriptHandler h) : previous(qxAppBase::setOverlayScriptHandler(h)) {}
    ~overlayHandler() { qxAppBase::setOverlayScriptHandler(previous); }
};

jobSpec toolJob(int tool, const char16_t* type, double radius = 1) {
    jobSpec j;
    j.tool = tool;
    j.header = {{u"*FRTYP", type}, {u"*WKZNUMMER", qx::toString(static_cast<long long>(tool))},
                {u"*FRRADIUS", qx::toString(radius)}, {u"*WKZKOMMENTAR", u"T" + qx::toString(static_cast<long long>(tool))}};
    return j;
}

} // namespace

TEST(ncInformation, fileFixtureAndBlank) {
    sideRun run;
    auto s = run.stock(u"Disc 98");
    s->properties().set(u"fixturename", qx::genericValue(qx::string(u"Holder")));
    s->properties().set(u"fixtureinstance", qx::genericValue(qx::string(u"H-1")));
    s->properties().set(u"materialname", qx::genericValue(qx::string(u"Zr")));
    run.begin();
    const node doc = collect(run);
    EXPECT_EQ(names(doc), (std::vector<qx::string>{u"file", u"fixture", u"blank", u"tools", u"parts"}));
    EXPECT_EQ(text(doc, u"file", u"date"), u"2026/05/13");
    EXPECT_EQ(text(doc, u"file", u"time"), u"14:05");
    EXPECT_EQ(text(doc, u"file", u"user"), u"bob");
    EXPECT_EQ(text(doc, u"fixture", u"name"), u"Holder");
    EXPECT_EQ(text(doc, u"fixture", u"instance"), u"H-1");
    EXPECT_EQ(names(doc->getFirstChildNode(u"blank")),
              (std::vector<qx::string>{u"name", u"scalefactor", u"type", u"material"}));
    EXPECT_EQ(text(doc, u"blank", u"name"), u"Disc 98");
    EXPECT_EQ(text(doc, u"blank", u"scalefactor"), u"1.0000");
    // With no geometry type set the element is still written but stays empty, whereas the
    // machining order writes freeform in that case.
    EXPECT_EQ(text(doc, u"blank", u"type"), u"");
    EXPECT_EQ(text(doc, u"blank", u"material"), u"Zr");
}

// A missing or empty first stock drops both the fixture and the blank element. An empty fixture
// name drops only the fixture. The tools and parts elements remain even when no job was run.
TEST(ncInformation, noStockOrNoFixture) {
    sideRun none;
    none.begin();
    EXPECT_EQ(names(collect(none)), (std::vector<qx::string>{u"file", u"tools", u"parts"}));
    sideRun empty;
    empty.stocks.push_back({});
    empty.begin();
    EXPECT_EQ(names(collect(empty)), (std::vector<qx::string>{u"file", u"tools", u"parts"}));
    sideRun bare;
    bare.stock(u"S")->properties().set(u"fixturename", qx::genericValue(qx::string()));
    bare.begin();
    EXPECT_EQ(names(collect(bare)), (std::vector<qx::string>{u"file", u"blank", u"tools", u"parts"}));
}

// The scale code is built from the first and third factors; the second is ignored. Different
// values are joined by a comma, equal ones are written once, and four decimals are kept: "1.25 1
// 1.2" gives 1.2500,1.2000. With the hundredfold script the same factors become 125.0000,120.0000.
TEST(ncInformation, scaleCodes) {
    struct row {
        const char* what;
        const char16_t* factor; // null: no property
        qxAppBase::overlayScriptHandler handler;
        const char16_t* text;
    } rows[] = {
        {"x and z differ, no script", u"1.25 1 1.2", nullptr, u"1.2500,1.2000"},
        {"x and z equal, no script", u"1.1 2 1.1", nullptr, u"1.1000"},
        {"no factor", nullptr, nullptr, u"1.0000"},
        {"codes from the script", u"1.25 1 1.2", &hundredfold, u"125.0000,120.0000"},
        {"a script value that is no number", u"1.25 1 1.25", &noValue, u"1.2500"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // Installed before the data is collected, because the handler is consulted while the blank
        // element is being built. A script result that is no number falls back to the plain
        // factor, so the last row expects 1.2500.
        overlayHandler h(r.handler);
        sideRun run;
        auto s = run.stock(u"S");
        if (r.factor) s->properties().set(u"stockscalefactor", qx::genericValue(qx::string(r.factor)));
        run.begin();
        EXPECT_EQ(text(collect(run), u"blank", u"scalefactor"), r.text);
    }
}

// The host process may run in a locale with a decimal comma; the side files keep the point, and
// the scale code keeps its comma as the only separator.
TEST(ncInformation, numbersIgnoreTheProcessLocale) {
    const char* was = std::setlocale(LC_NUMERIC, nullptr);
    // The pointer returned by setlocale may be overwritten by the next call, so the name is copied
    // before other locales are tried.
    const std::string saved = was ? was : "C";
    bool comma = false;
    // Locale names differ between systems, so several are tried. A failed setlocale returns null
    // and changes nothing; the decimal point is checked as well, because an accepted name alone
    // does not prove that a comma is in use.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name) && *std::localeconv()->decimal_point == ',') { comma = true; break; }
    if (!comma) {
        // A listed locale may have been accepted without having a decimal comma, so the saved one
        // is restored before skipping too.
        std::setlocale(LC_NUMERIC, saved.c_str());
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    sideRun run;
    run.stock(u"S")->properties().set(u"stockscalefactor", qx::genericValue(qx::string(u"1.25 1 1.2")));
    run.begin();
    jobSpec j;
    j.tool = 3;
    j.g0Length = 1.3;
    j.g1Length = 10.5;
    run.job(j);
    // The numbers must be turned into text while the comma locale is active. Locale-dependent
    // formatting would give 1,2500,1,2000 here, where the separator can no longer be told from the
    // decimal sign.
    const node doc = collect(run);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text(doc, u"blank", u"scalefactor"), u"1.2500,1.2000");
    EXPECT_EQ(text(doc, u"statistic", u"G0Length"), u"1.3");
    EXPECT_EQ(text(doc, u"statistic", u"G1Length"), u"10.5");
}

TEST(ncInformation, statistic) {
    sideRun run;
    // Seconds charged for each tool change; timeadd below is added once to the total.
    run.set(u"timetc", u"10");
    run.set(u"timeadd", u"5");
    run.begin();
    // The sequence 3, 3, 5, 3 counts three changes: the first tool counts, a repeat does not, and
    // returning to tool 3 counts again. The four jobs sum to 4 x 1.25 = 5.0 and 4 x 10 = 40.0 in
    // length.
    for (int id : {3, 3, 5, 3}) {
        jobSpec j;
        j.tool = id;
        j.g0Length = 1.25;
        j.g1Length = 10;
        j.g0Seconds = 20;
        j.g1Seconds = 45.7;
        run.job(j);
    }
    const node doc = collect(run);
    EXPECT_EQ(names(doc->getFirstChildNode(u"statistic")),
              (std::vector<qx::string>{u"toolchanges", u"G0Length", u"G1Length", u"G0Time", u"G1Time", u"TotalTime"}));
    EXPECT_EQ(text(doc, u"statistic", u"toolchanges"), u"3");
    EXPECT_EQ(text(doc, u"statistic", u"G0Length"), u"5.0");
    EXPECT_EQ(text(doc, u"statistic", u"G1Length"), u"40.0");
    EXPECT_EQ(text(doc, u"statistic", u"G0Time"), u"1:20");
    // 4 x 45.7 = 182.8 s is cut to whole seconds and not padded, hence 3:2. The total of 297.8 s
    // likewise gives 4:57, not 4:58.
    EXPECT_EQ(text(doc, u"statistic", u"G1Time"), u"3:2");
    EXPECT_EQ(text(doc, u"statistic", u"TotalTime"), u"4:57"); // 80 + 182.8 + 30 + 5 s

    sideRun zero;
    zero.begin();
    zero.job(jobSpec{});
    // A job left at its default values adds nothing to report, and the statistic element is then
    // omitted altogether.
    EXPECT_FALSE(collect(zero)->getFirstChildNode(u"statistic"));
}

TEST(ncInformation, tools) {
    sideRun run;
    run.begin();
    // Each pair is tool number and type code. Type 4 has no name of its own and reads unknown. The
    // last pair reuses tool 1 with another type; the tool keeps its first type, ballmill, and no
    // sixth entry appears.
    const std::pair<int, const char16_t*> jobs[] = {{1, u"1"}, {2, u"2"}, {3, u"3"}, {5, u"5"}, {6, u"4"}, {1, u"2"}};
    for (auto [id, type] : jobs) {
        jobSpec j = toolJob(id, type, 1.5);
        // Only tool 1 gets a G1 length. Its two jobs give 24.68, written as 24.7, and 130 s,
        // written as 2:10. The other tools have time but no length, and then both G1 elements are
        // left out.
        j.g1Length = id == 1 ? 12.34 : 0;
        j.g1Seconds = 65;
        run.job(j);
    }
    jobSpec noFile = toolJob(9, u"1");
    noFile.writeFile = false;
    run.job(noFile);
    const auto tools = collect(run)->getFirstChildNode(u"tools")->children();
    ASSERT_EQ(tools.size(), 5u);
    const char16_t* types[] = {u"ballmill", u"endmill", u"bullnose", u"drilltool", u"unknown"};
    for (size_t i = 0; i < tools.size(); ++i) EXPECT_EQ(text(tools[i], u"type"), types[i]);
    EXPECT_EQ(names(tools[0]),
              (std::vector<qx::string>{u"id", u"type", u"name", u"diameter", u"G1Length", u"G1Time"}));
    EXPECT_EQ(text(tools[0], u"name"), u"T1");
    EXPECT_EQ(text(tools[0], u"diameter"), u"3");
    EXPECT_EQ(text(tools[0], u"G1Length"), u"24.7");
    EXPECT_EQ(text(tools[0], u"G1Time"), u"2:10");
    EXPECT_EQ(names(tools[1]), (std::vector<qx::string>{u"id", u"type", u"name", u"diameter"}));
}

// Each part property is read from an empty text: a missing one never repeats the previous part's.
TEST(ncInformation, partsPerModel) {
    sideRun run;
    run.begin();
    modelPtr a = sideRun::model(u"A"), b = sideRun::model(u"B");
    for (const char16_t* key : {u"tagId", u"modelName", u"modelPath", u"elementtype", u"constructiontype",
                                u"strategyname"})
        a->properties().set(key, qx::genericValue(qx::string(qx::string(u"a-") + key)));
    // Four jobs make two parts: the second job on A joins the existing entry, and the job without
    // a model adds none.
    run.job({}, a);
    run.job({}, b);
    run.job({}, a);
    run.job({});
    const auto parts = collect(run)->getFirstChildNode(u"parts")->children();
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(names(parts[0]),
              (std::vector<qx::string>{u"name", u"tagId", u"filename", u"filefolder", u"elementtype",
                                       u"constructiontype", u"strategyname", u"strategycomment1", u"strategycomment2"}));
    EXPECT_EQ(text(parts[0], u"filename"), u"a-modelName");
    EXPECT_EQ(text(parts[0], u"filefolder"), u"a-modelPath");
    EXPECT_EQ(text(parts[1], u"name"), u"B");
    // B has none of these properties, so its elements are present but empty and must not show the
    // a- texts read just before.
    for (const char16_t* e : {u"tagId", u"filename", u"filefolder", u"elementtype", u"constructiontype",
                              u"strategyname"})
        EXPECT_EQ(text(parts[1], e), u"") << u8(qx::string(e));
}

TEST(ncInformation, scriptsRunPerPartUntilOneFails) {
    sideRun run;
    run.postprocessor("cnc");
    run.outName = u"Job[NCIDX 2]";
    run.set(u"appconfigLoadPath", u16(run.tmp.path));
    // The script logs the part and NC file first and throws for b.stl only afterwards, so the
    // failing part still leaves its line in the log. The log lies under scriptbasepath, which here
    // is the configured load path.
    run.set(u"partnceventscript",
            u"{ file_appendtextline(strcat(getglobalvar(scriptbasepath), \"/log.txt\"), "
            u"strcat(file_name(getparameter(par_partfile)), \"|\", getparameter(par_ncfile))); "
            u"if(isequal<string>(file_name(getparameter(par_partfile)), \"b.stl\"), throwerror(\"part b failed\")) }");
    run.stock(u"S");
    run.begin();
    // The part with the empty name gets no script run and is passed over without ending the loop.
    // The failure at b.stl does end it, so c.stl must not appear in the log.
    for (const char16_t* n : {u"a.stl", u"", u"b.stl", u"c.stl"}) {
        modelPtr m = sideRun::model(n);
        m->properties().set(u"modelName", qx::genericValue(qx::string(n)));
        m->properties().set(u"modelPath", qx::genericValue(run.tmp.q()));
        run.job({}, m);
    }
    run.outFolder.create(true);
    recorder rec;
    ncout::writeNcInfoAndRunPartScripts(run.view(), &rec);
    EXPECT_TRUE(qx::file(run.outFolder, u"Job[NCIDX 2].xml").exists());
    const std::string nc = u8(run.outFolder.fullName()) + "/Job[NCIDX 2].cnc";
    std::string log = run.tmp.read("log.txt");
    // Carriage returns are removed so that the comparison does not depend on the line ending the
    // script function writes.
    std::erase(log, '\r');
    EXPECT_EQ(log, "a.stl|" + nc + "\nb.stl|" + nc + "\n");
    ASSERT_GE(rec.sent.size(), 2u);
    // The first message stands unindented by this check's leave; each later one must begin with
    // three blanks, since rfind from position 0 matches only at the start.
    for (size_t i = 1; i < rec.sent.size(); ++i) EXPECT_EQ(rec.sent[i].text.rfind("   ", 0), 0u);
    EXPECT_NE(rec.sent.back().text.find("part b failed"), std::string::npos);
}

TEST(ncInformation, noScriptWithoutBothKeys) {
    // The two bits stand for the load path and the script text: 0 sets neither, 1 and 2 set one
    // each. The value 3 is left out because both keys together would run the script.
    for (int keys = 0; keys < 3; ++keys) {
        sideRun run;
        if (keys & 1) run.set(u"appconfigLoadPath", u16(run.tmp.path));
        if (keys & 2) run.set(u"partnceventscript", u16("file_appendtextline(\"" + run.tmp.at("log.txt") + "\", \"ran\")"));
        run.begin();
        modelPtr m = sideRun::model(u"M");
        m->properties().set(u"modelName", qx::genericValue(qx::string(u"m.stl")));
        m->properties().set(u"modelPath", qx::genericValue(run.tmp.q()));
        run.job({}, m);
        run.outFolder.create(true);
        ncout::writeNcInfoAndRunPartScripts(run.view(), nullptr);
        // The script would have written "ran" to this log, so empty text shows that it did not
        // run. The information file is still written, and a null message receiver is accepted.
        EXPECT_EQ(run.tmp.read("log.txt"), "");
        EXPECT_TRUE(qx::file(run.outFolder, u"Order.xml").exists());
    }
}
