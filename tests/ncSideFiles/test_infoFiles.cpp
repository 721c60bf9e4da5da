// Info files from the post-processor's templates: values, per-tool and per-part lines, text
// encodings and line ends, and which files a run leaves listed.
#include <gtest/gtest.h>
#include <filesystem>
#include "ncOutput/infoFiles.h"
#include "fileSizeLimit.h"
#include "sideRun.h"

namespace {

using ncout::infoValues;

// Fills text with values and gives the output bytes.
std::string fill(const std::string& text, const infoValues& v, const tempFolder& tmp) {
    // The text takes the way through a real file because the encoding is found out while reading.
    // The document is read once to give the writer the same encoding and once for the filling. The
    // same file is written anew at each call, so one temporary folder can serve a whole table of
    // rows.
    const qx::file f = tmp.file("t.cvi", text);
    ncout::textWriter w(ncout::readTextDocument(f).encoding);
    ncout::fillInfoText(ncout::readTextDocument(f), v, w);
    return w.bytes();
}

// The fields not set here keep their defaults, so lengths and times are zero unless a test sets
// them.
ncout::toolRecord tool(int id, const char16_t* comment, double length = 0) {
    ncout::toolRecord t;
    t.id = id;
    t.comment = comment;
    t.length = length;
    return t;
}

// Only the times and the tool are given; path lengths stay 0.
jobSpec timed(int tool, double g0, double g1) {
    jobSpec j;
    j.tool = tool;
    j.g0Seconds = g0;
    j.g1Seconds = g1;
    return j;
}

} // namespace

// In the first row the jobs take 10+120+50+60 = 240 s. The single tool still counts as one change
// of 15 s, so 255 s or 4.25 minutes round up to 5. Exactly 240 s stays at 4.
TEST(infoValues, millingTimeInWholeMinutesRoundedUp) {
    struct row {
        const char* what;
        std::vector<jobSpec> jobs;
        long long toolChange, added, minutes;
    } rows[] = {
        {"2:10 + 1:50, one tool, tool change 15 s", {timed(4, 10, 120), timed(4, 50, 60)}, 15, 0, 5},
        {"exactly 4 min", {timed(4, 0, 120), timed(4, 0, 120)}, 0, 0, 4},
        {"tool id 0 throughout adds no tool change", {timed(0, 0, 60)}, 100, 0, 1},
        {"added time", {timed(1, 0, 60)}, 0, 1, 2},
        {"no jobs", {}, 15, 0, 0},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sideRun run;
        // No stock is needed for these sums; job() then passes an empty stock context.
        run.begin();
        for (const jobSpec& j : r.jobs) run.job(j);
        EXPECT_EQ(ncout::millingMinutes(run.out->jobs(), r.toolChange, r.added), r.minutes);
    }
}

// The first job counts as a change too, as its tool differs from 0. For 3, 3, 5, 3 the changes are
// to 3, to 5 and back to 3, which makes three; the repeated 3 adds none.
TEST(infoValues, toolChangesCompareWithThePreviousJob) {
    sideRun run;
    run.begin();
    for (int id : {3, 3, 5, 3}) run.job(timed(id, 0, 1));
    EXPECT_EQ(ncout::countToolChanges(run.out->jobs()), 3);
}

// A value that differs between the stocks is left empty instead of taking the first stock's. The
// material type is looked up by material name, and a material without an entry, such as Wax,
// stands for its own type.
TEST(infoValues, blankValuesAreEqualAcrossStocksOrEmpty) {
    struct row {
        const char* what;
        const char16_t *materialA, *materialB;
        double heightA, heightB;
        std::string material, materialType, height;
    } rows[] = {
        {"different materials", u"Zr", u"PMMA", 20, 20, "", "", "20"},
        {"one material with a type", u"Zr", u"Zr", 20, 20, "Zr", "Zirconia", "20"},
        {"a material without a type", u"Wax", u"Wax", 20, 20, "Wax", "Wax", "20"},
        {"different heights", u"Zr", u"Zr", 20, 18, "Zr", "Zirconia", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        sideRun run;
        run.postprocessor();
        // The map lies in the folder that is passed to fullInfoValues below, and it knows just Zr.
        run.tmp.write("pp/cvMaterialTypes.ini", "[material_type_map]\nZr=Zirconia\n");
        // The two stocks have different names in each row, so the blank name at the end of the
        // filled line is always empty.
        auto a = run.stock(u"A"), b = run.stock(u"B");
        a->properties().set(u"materialname", qx::genericValue(qx::string(r.materialA)));
        b->properties().set(u"materialname", qx::genericValue(qx::string(r.materialB)));
        a->properties().set(u"stockmaxz", qx::genericValue(r.heightA));
        b->properties().set(u"stockmaxz", qx::genericValue(r.heightB));
        // With both lower bounds at 0, the expected height is simply the upper bound.
        a->properties().set(u"stockminz", qx::genericValue(0.0));
        b->properties().set(u"stockminz", qx::genericValue(0.0));
        run.begin();
        const infoValues v = ncout::fullInfoValues(run.view(), qx::directory(u16(run.tmp.at("pp"))), qx::file());
        EXPECT_EQ(fill("[cvmaterialname]|[cvmaterialtypename]|[cvblankheight_mm]|[cvblankname]", v, run.tmp),
                  r.material + "|" + r.materialType + "|" + r.height + "|");
    }
}

// "Disc1" becomes "Disc", but a name of a single character is kept, since cutting it would leave
// nothing. U+1F600 takes two UTF-16 units, so removing only one of them would leave half a
// character behind.
TEST(infoValues, shortSetDropsTheBlankNamesLastCharacter) {
    struct row {
        const char16_t* stock; // null: no stock
        std::string blank;
    } rows[] = {{u"Disc1", "Disc"},          {u"D", "D"}, {nullptr, ""},
                // A last character outside the basic plane goes whole, and alone it stays.
                {u"Disc\U0001F600", "Disc"}, {u"\U0001F600", "\U0001F600"}};
    for (const row& r : rows) {
        sideRun run;
        // Without a stock the blank name is filled with nothing, and the placeholder does not
        // remain.
        if (r.stock) run.stock(r.stock);
        run.begin();
        // 30 + 45 = 75 s, which rounds up to the 2 minutes expected below.
        run.job(timed(1, 30, 45));
        // Tool and NC name do not belong to the short set, so their placeholders must come out
        // unchanged.
        EXPECT_EQ(fill("[cvblankname] [cvmillingtime] [cvtoolname] [cvncname]", ncout::shortInfoValues(run.view()), run.tmp),
                  r.blank + " 2 [cvtoolname] [cvncname]");
    }
}

// Jobs of one tool are merged into one record: times and lengths are added up, while the comment
// and tool length come from the header of its first job.
TEST(infoValues, toolsInAscendingIdWithTheirFirstJobsHeader) {
    sideRun run;
    run.begin();
    // The ids arrive as 7, 3, 7, so a result in job order would differ from the ascending one that
    // is expected.
    jobSpec a = timed(7, 10, 20), b = timed(3, 1, 2), c = timed(7, 5, 5);
    a.header = {{u"*WKZKOMMENTAR", u"Ball 1"}, {u"*TOTAL_TOOL_LENGTH", u"30.5"}};
    b.header = {{u"*WKZKOMMENTAR", u"Cone"}};
    c.header = {{u"*WKZKOMMENTAR", u"not the first"}};
    c.g1Length = 100;
    run.job(a);
    run.job(b);
    run.job(c);
    const auto tools = ncout::collectTools(run.out->jobs());
    ASSERT_EQ(tools.size(), 2u);
    EXPECT_EQ(tools[0].id, 3);
    EXPECT_EQ(tools[0].comment, u"Cone");
    EXPECT_EQ(tools[1].comment, u"Ball 1");
    // The header holds the length as text, "30.5", and the record holds it as a number.
    EXPECT_DOUBLE_EQ(tools[1].length, 30.5);
    // Tool 7 has 10+20 s from its first job and 5+5 s from its second.
    EXPECT_EQ(tools[1].g0Time.nallseconds() + tools[1].g1Time.nallseconds(), 40);
    EXPECT_DOUBLE_EQ(tools[1].g1Length, 100);
}

// A template line is repeated per tool or per part only when it holds both the index and a value
// of that group. A group value without its index drops the line, and an index alone leaves it as
// it is. With values of two tool groups on one line, each group gets its own pass over the tools,
// and the other group's placeholder stays as text in that pass.
TEST(infoText, repeatingLines) {
    infoValues v;
    v.groups = true;
    v.tools = {tool(3, u"Ball", 12.5), tool(7, u"Flat", 30)};
    // The fractions are chosen to show the rounding. 10.4 is written as 10, but its corrected form
    // is 10.4 * 1.5 = 15.6 and is written as 16; rounding before applying the factor would give
    // 15.
    v.tools[0].g1Length = 10.4;
    v.tools[0].g0Length = 2;
    // Durations are given in milliseconds. The sum of 92.4 s is written as 92, whereas cutting
    // each part first would give 30 + 61 = 91. The G1 time of 61.9 s is written as 61, so
    // fractions are cut and not rounded.
    v.tools[0].g0Time = qx::timeduration(30500);
    v.tools[0].g1Time = qx::timeduration(61900);
    v.pathFactor = 1.5;
    // Each part has its name, its strategy name and two comments. One comment is empty in each
    // part, so the row that writes both side by side shows c1 for the first and c2 for the second.
    v.parts = {{u"Crown", u"S1", u"c1", u""}, {u"Bridge", u"S2", u"", u"c2"}};
    struct row {
        const char* what;
        std::string in, out;
    } rows[] = {
        {"per tool in ascending id", "T[cvtnr] [cvtoolname]\n", "T3 Ball\nT7 Flat\n"},
        {"a tool placeholder without its index drops the line", "a\n[cvtoolname]\nb\n", "a\nb\n"},
        {"a corrected length without its index drops the line", "[cvtoolpathlength_g1corrected_mm]\n", ""},
        {"arithmetic on the tool length", "T[cvtnr] L=%expr%[cvtoollength_mm]+2%expr% mm\n",
         "T3 L=14.5 mm\nT7 L=32 mm\n"},
        {"no arithmetic on the tool name", "[cvtnr] %expr%1+1%expr%[cvtoolname]\n",
         "3 %expr%1+1%expr%Ball\n7 %expr%1+1%expr%Flat\n"},
        {"G1 lengths without decimals, corrected by the factor",
         "[cvtnr] [cvtoolpathlength_g1_mm] [cvtoolpathlength_g1corrected_mm]\n", "3 10 16\n7 0 0\n"},
        {"whole lengths", "[cvtnr] [cvtoolpathlength_complete_mm] [cvtoolpathlength_completecorrected_mm]\n",
         "3 12 18\n7 0 0\n"},
        {"times in whole seconds", "[cvtnr] [cvtoolpathtime_complete_sec] [cvtoolpathtime_g1_sec]\n",
         "3 92 [cvtoolpathtime_g1_sec]\n7 0 [cvtoolpathtime_g1_sec]\n"
         "3 [cvtoolpathtime_complete_sec] 61\n7 [cvtoolpathtime_complete_sec] 0\n"},
        {"a line of two groups is written per group and tool", "[cvtnr] [cvtoolname] [cvtoollength_mm]\n",
         "3 Ball [cvtoollength_mm]\n7 Flat [cvtoollength_mm]\n3 [cvtoolname] 12.5\n7 [cvtoolname] 30\n"},
        {"per part from 1", "[idx1]: [cvpartname] [cvstrategyname]\n", "1: Crown S1\n2: Bridge S2\n"},
        {"per part from 0", "[idx0] [cvstrategycomment1][cvstrategycomment2]\n", "0 c1\n1 c2\n"},
        {"a part placeholder without its index drops the line", "x [cvpartname]\n", ""},
        {"unknown placeholders stay", "[cvunknown] [idx0]\n", "[cvunknown] [idx0]\n"},
        // A last line without an end still gives one line a copy, parted by the line end before
        // it (CRLF for a template of that line alone); the last copy ends as the template does.
        {"per tool on a last line after CRLF", "a\r\nT[cvtnr] [cvtoolname]", "a\r\nT3 Ball\r\nT7 Flat"},
        {"per tool on a last line after LF", "a\nT[cvtnr] [cvtoolname]", "a\nT3 Ball\nT7 Flat"},
        {"per part, the only line", "[idx1] [cvpartname]", "1 Crown\r\n2 Bridge"},
        {"two groups on a last line", "x\r[cvtnr] [cvtoolname] [cvtoollength_mm]",
         "x\r3 Ball [cvtoollength_mm]\r7 Flat [cvtoollength_mm]\r3 [cvtoolname] 12.5\r7 [cvtoolname] 30"},
    };
    tempFolder tmp;
    for (const row& r : rows) EXPECT_EQ(fill(r.in, v, tmp), r.out) << r.what;
}

// Names come from stocks, headers and models: one that reads like a placeholder is text.
TEST(infoText, valuesNeverActAsPlaceholders) {
    // What happens to a line is decided by the template's own text, before values go in. A blank
    // named "[cvtnr]" therefore does not supply the index that "[cvtoolname]" lacks, and the line
    // is dropped. Values once inserted are not searched again, so "[cvpartname]" as a blank name
    // comes out literally.
    struct row {
        const char* what;
        const char16_t* blank;
        std::string in, out;
    } rows[] = {
        {"a part placeholder as blank name keeps the line", u"[cvpartname]", "Blank=[cvblankname]\n",
         "Blank=[cvpartname]\n"},
        {"a tool index as blank name repeats nothing", u"[cvtnr]", "[cvblankname] [cvtoolname]\n", ""},
        {"a tool placeholder as blank name on an indexed line", u"[cvtoolname]", "T[cvtnr] [cvblankname]\n",
         "T[cvtnr] [cvtoolname]\n"},
        {"a part index as blank name", u"[idx1]", "[cvblankname] [cvpartname]\n", ""},
        {"whole-line values fill repeated lines", u"Disc", "T[cvtnr] [cvtoolname] [cvblankname]\n",
         "T3 [cvncname] Disc\n"},
        {"and part lines", u"Disc", "[idx1] [cvpartname] [cvblankname]\n", "1 Crown Disc\n"},
    };
    tempFolder tmp;
    for (const row& r : rows) {
        infoValues v;
        v.groups = true;
        // "[cvncname]" has a value here and is also the tool's comment below. If inserted text
        // were searched again, the tool line would show "Order" in place of the comment.
        v.plain = {{u"[cvblankname]", r.blank}, {u"[cvncname]", u"Order"}};
        v.tools = {tool(3, u"[cvncname]")};
        v.parts = {{u"Crown", u"", u"", u""}};
        EXPECT_EQ(fill(r.in, v, tmp), r.out) << r.what;
    }
}

// The jobs run A, B, A and then one without a model. A is listed once, at the place of its first
// job, and the job without a model adds no part.
TEST(infoText, partsAreDistinctModelsInTheOrderOfTheirFirstJob) {
    sideRun run;
    run.begin();
    const modelPtr a = sideRun::model(u"A"), b = sideRun::model(u"B");
    run.job({}, a);
    run.job({}, b);
    run.job({}, a);
    run.job({});
    infoValues v;
    v.groups = true;
    v.parts = ncout::collectParts(run.out->jobs());
    EXPECT_EQ(fill("[idx1]: [cvpartname]\n", v, run.tmp), "1: A\n2: B\n");
}

// Lines are read whole: a placeholder across the old 1023-character read border is replaced
// and a long repeated line is copied whole, once per tool.
TEST(infoText, longLinesStayWhole) {
    infoValues v;
    v.groups = true;
    v.plain = {{u"[cvncname]", u"Order"}};
    v.tools = {tool(1, u"A"), tool(2, u"B")};
    tempFolder tmp;
    // The placeholder has 10 characters and starts after 1018, so it runs across position 1023.
    // The tail fills the line up to 3000 characters if the placeholder is counted at its own
    // length.
    const std::string head(1018, 'x'), tail(3000 - 1018 - 10, 'y');
    EXPECT_EQ(fill(head + "[cvncname]" + tail + "\n", v, tmp), head + "Order" + tail + "\n");
    // The repeated line is itself longer than two of the old reads, so a copy made piece by piece
    // would show up in the comparison.
    const std::string body(2990, 'z');
    EXPECT_EQ(fill(body + "[cvtnr][cvtoolname]\n", v, tmp), body + "1A\n" + body + "2B\n");
}

// The value is the same in each row, but its bytes follow the template: the a-umlaut becomes C3 A4
// in UTF-8 and E4 in Windows-1252. The byte C4 followed by a blank is not valid UTF-8, which tells
// the third template apart. CR LF, LF and a lone CR are each kept where they stand, a byte-order
// mark stays in front, and a last line without an end gets none.
TEST(infoText, encodingAndLineEndsAreKept) {
    infoValues v;
    v.plain = {{u"[cvblankname]", u"Bl\u00e4nk"}};
    struct row {
        const char* what;
        std::string in, out;
    } rows[] = {
        {"UTF-8 with mixed line ends", "a\r\n\xC3\xA4 [cvblankname]\nb\rc", "a\r\n\xC3\xA4 Bl\xC3\xA4nk\nb\rc"},
        {"UTF-8 with a byte-order mark", "\xEF\xBB\xBF[cvblankname]\r\n", "\xEF\xBB\xBF" "Bl\xC3\xA4nk\r\n"},
        {"Windows-1252", "\xC4 [cvblankname]\r\n\r\n", "\xC4 Bl\xE4nk\r\n\r\n"},
        {"empty", "", ""},
    };
    tempFolder tmp;
    for (const row& r : rows) EXPECT_EQ(fill(r.in, v, tmp), r.out) << r.what;
}

// A name with a line break would put a line of its own into the copy, which the post-processor
// reads as the template's ("Material=PMMA" after a part name, in place of the blank's
// material). Such a copy is refused; a break in a value the template does not write is no harm.
TEST(infoText, aValueWithALineBreakIsRefused) {
    // LF, CR LF and a lone CR each count as a break. What matters is whether the value would
    // really be written: in the last row the tool placeholder has no index, so its line is dropped
    // and the break in the tool's name never reaches the output.
    struct row {
        const char* what;
        const char16_t *blank, *toolName, *partName;
        std::string in;
        bool refused;
    } rows[] = {
        {"LF in a part name", u"Disc", u"Ball", u"Crown\nMaterial=PMMA", "Part[idx1]=[cvpartname]\n", true},
        {"CR LF in a tool name", u"Disc", u"Ball\r\nTool9=X", u"Crown", "Tool[cvtnr]=[cvtoolname]\r\n", true},
        {"a lone CR in the blank name", u"Disc\rA", u"Ball", u"Crown", "Blank=[cvblankname]\n", true},
        {"a break in a value the template does not use", u"Disc\nA", u"Ball", u"Crown", "Part[idx1]=[cvpartname]\n",
         false},
        {"a break on a dropped line", u"Disc", u"Ball\nX", u"Crown", "[cvtoolname]\nB=[cvblankname]\n", false},
    };
    tempFolder tmp;
    for (const row& r : rows) {
        infoValues v;
        v.groups = true;
        v.plain = {{u"[cvblankname]", r.blank}};
        v.tools = {tool(3, r.toolName)};
        v.parts = {{r.partName, u"", u"", u""}};
        if (r.refused) EXPECT_THROW(fill(r.in, v, tmp), qx::exception) << r.what;
        else EXPECT_NO_THROW(fill(r.in, v, tmp)) << r.what;
    }
}

// End to end, in both forms (a part name in the full set, the blank name in the short one): the
// refused copy is reported with its cause and an older file of its name stays.
TEST(infoFiles, aCopyWhoseValueBreaksALineIsNotWritten) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full set" : "short set");
        sideRun run;
        run.postprocessor();
        // The final 1 is there for the short set, which cuts the name's last character; the line
        // break remains in the name in both forms.
        run.stock(u"Disc\nMaterial=PMMA1");
        run.begin();
        run.job({}, sideRun::model(u"Crown 11\nMaterial=PMMA"));
        // The short set does not fill the part name, so there the blank name alone brings the
        // break in.
        run.tmp.write("pp/parts.cvi", "Material=x\nPart[idx1]=[cvpartname]\nBlank=[cvblankname]\n");
        // A second template without such values shows that one refused copy does not stop the
        // others.
        run.tmp.write("pp/good.cvi", "T=[cvmillingtime]\n");
        run.tmp.write("out/parts.cvi", "older");
        recorder rec;
        std::vector<qx::file> written;
        if (full) ncout::writeFullInfoFiles(run.view(), written, &rec);
        else ncout::writeShortInfoFiles(run.view(), written, &rec);
        // One refusal gives two messages: the first names the output file, the second, indented,
        // gives the cause.
        ASSERT_EQ(rec.sent.size(), 2u);
        EXPECT_EQ(rec.sent[0].level, 2);
        EXPECT_EQ(rec.sent[0].text, "Error writing file " + run.tmp.at("out/parts.cvi"));
        EXPECT_EQ(rec.sent[1].text, "   Unexpected error: a line break in a value");
        EXPECT_EQ(run.tmp.read("out/parts.cvi"), "older");
        // The refused copy must not be listed, although a file of its name exists in the output
        // folder.
        ASSERT_EQ(written.size(), 1u);
        EXPECT_EQ(written[0].name().name(), u"good.cvi");
    }
}

// Templates are chosen by the extension ".cvi", and a name that starts with a dot is no exception.
// The text file lying beside them is passed over.
TEST(infoFiles, everyTemplateIsFilledIntoTheOutputFolderAndListed) {
    sideRun run;
    run.postprocessor();
    run.tmp.write("pp/a.cvi", "N=[cvncname] T=[cvmillingtime]\n");
    run.tmp.write("pp/.hidden.cvi", "[cvzvafilename]\n");
    run.tmp.write("pp/other.txt", "not a template\n");
    // Named in Latin-1 bytes, as an older share leaves it: filled under the same bytes.
    run.tmp.write("pp/Auftrag_\xE4.cvi", "N=[cvncname]\n");
    run.stock(u"Disc1");
    run.begin();
    // 61 s is just over a minute and so gives T=2 in both forms.
    run.job(timed(1, 0, 61));
    std::vector<qx::file> written;
    ncout::writeFullInfoFiles(run.view(), written);
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(run.tmp.read("out/a.cvi"), "N=Order T=2\n");
    EXPECT_EQ(run.tmp.read("out/Auftrag_\xE4.cvi"), "N=Order\n");
    // The placeholder gives the file's name without its folder.
    EXPECT_EQ(run.tmp.read("out/.hidden.cvi"), "pp.zva\n");
    EXPECT_FALSE(qx::file(u16(run.tmp.at("out/other.txt"))).exists());

    std::vector<qx::file> shortWritten;
    // A different output folder keeps the results of the second call apart from those of the
    // first.
    run.outFolder = qx::directory(u16(run.tmp.at("out2")));
    ncout::writeShortInfoFiles(run.view(), shortWritten);
    EXPECT_EQ(shortWritten.size(), 3u);
    // The short set fills the time but does not know the NC name, so that placeholder stays.
    EXPECT_EQ(run.tmp.read("out2/a.cvi"), "N=[cvncname] T=2\n");
}

TEST(infoFiles, nothingWithoutAPostprocessor) {
    sideRun run;
    // The stock is created without a call to postprocessor(), so its call file is only a default
    // one.
    run.stock(u"S");
    run.begin();
    // Both forms get the same list, so an entry added by either of them would fail the check.
    std::vector<qx::file> written;
    ncout::writeFullInfoFiles(run.view(), written);
    ncout::writeShortInfoFiles(run.view(), written);
    EXPECT_TRUE(written.empty());
}

// A template that cannot be read leaves a file of its name untouched and unlisted, and is
// reported; a template is never written over itself (the run deletes its info files afterwards).
TEST(infoFiles, onlyFilesThisCallWroteAreListed) {
    sideRun run;
    run.postprocessor();
    run.tmp.write("pp/good.cvi", "[cvncname]\n");
    // This link can be opened, but reading from address 0 of the process's memory fails. Unlike
    // removed file permissions, that also works when the tests run as root.
    ASSERT_EQ(::symlink("/proc/self/mem", run.ppAt("broken.cvi").c_str()), 0);
    run.tmp.write("out/broken.cvi", "keep me");
    run.stock(u"S");
    run.begin();
    std::vector<qx::file> written;
    recorder rec;
    ncout::writeFullInfoFiles(run.view(), written, &rec);
    // The good template is still filled and listed, so the failure of one does not end the run.
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].name().name(), u"good.cvi");
    EXPECT_EQ(run.tmp.read("out/broken.cvi"), "keep me");
    ASSERT_FALSE(rec.sent.empty());
    EXPECT_EQ(rec.sent[0].level, 2);
    // Only the template's path is looked for, which leaves the rest of the wording free to change.
    EXPECT_NE(rec.sent[0].text.find(run.ppAt("broken.cvi")), std::string::npos) << rec.sent[0].text;

    // The template folder as the output folder, by its own path and through a link.
    ASSERT_EQ(::symlink(run.ppAt("").c_str(), run.tmp.at("ppLink").c_str()), 0);
    for (const char* folder : {"pp", "ppLink"}) {
        std::vector<qx::file> same;
        run.outFolder = qx::directory(u16(run.tmp.at(folder)));
        ncout::writeFullInfoFiles(run.view(), same);
        // Had a template been listed here, the later removal of the info files would delete it.
        EXPECT_TRUE(same.empty()) << folder;
        EXPECT_EQ(run.tmp.read("pp/good.cvi"), "[cvncname]\n") << folder;
    }
}

// A copy that cannot be written whole (a full disk) leaves the older file of its name as it
// was, unlisted, and no temporary file beside it; the user hears of it.
TEST(infoFiles, aCopyCutShortLeavesTheOlderFile) {
    sideRun run;
    run.postprocessor();
    // More than 20000 bytes have to be written against the limit of 4096 set below, so the write
    // breaks off partway.
    run.tmp.write("pp/big.cvi", std::string(20000, 'x') + "[cvncname]\n");
    run.tmp.write("out/big.cvi", "older");
    run.stock(u"S");
    run.begin();
    std::vector<qx::file> written;
    recorder rec;
    {
        // The limit is confined to this block, so the checks that follow run without it.
        fileSizeLimit full(4096);
        ncout::writeFullInfoFiles(run.view(), written, &rec);
    }
    EXPECT_TRUE(written.empty());
    ASSERT_FALSE(rec.sent.empty());
    EXPECT_EQ(rec.sent[0].text, "Error writing file " + run.tmp.at("out/big.cvi"));
    EXPECT_EQ(run.tmp.read("out/big.cvi"), "older");
    // Counts each entry in the folder, including names that start with a dot, so a leftover
    // temporary file would raise the number above the one older file. The empty braces stand for
    // the end iterator.
    const auto entries = std::distance(std::filesystem::directory_iterator(run.tmp.at("out")), {});
    EXPECT_EQ(entries, 1);
}
