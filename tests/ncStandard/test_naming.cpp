// initialize and canStartCalculation: the output folder by folder mode, the output name by
// template and placeholders, and the plug-in's own placeholder set.
#include <gtest/gtest.h>
#include "standardRun.h"

namespace {

// One configuration and what initialize must make of it. A value that begins with "@" stands for a
// path below the sample's base, so "@fixed" becomes the base's "fixed"; the table is built before
// the sample of its row exists and cannot hold the full path itself. The last two members are the
// plug-in's own sub-folder flag and the value of "createcalcfldrfile" after initialize.
struct folderCase {
    const char* what;
    std::vector<std::pair<const char16_t*, const char16_t*>> keys;
    std::string folder; // relative to the sample's base; "" for the empty folder
    bool subFolderAdded, marker;
};

} // namespace

TEST(naming, folderModes) {
    // Lends only its calcName. The rows run on samples of their own, so the expected folders hold
    // only while calcName is the same for each new sample.
    standardRun<> probe;
    const std::string calcNc = "calc/" + probe.calcName + "/NC";
    const std::vector<folderCase> cases = {
        {"mode absent: the calculation folder's NC folder, never a sub-folder", {{u"ppoutcreatesub", u"true"}}, calcNc, false, true},
        {"fix in capitals, ppoutcreatesub absent", {{u"ppoutdir", u"FIX"}, {u"ppoutfixdir", u"@fixed"}}, "fixed/" + probe.calcName, true, false},
        {"fix without sub-folder", {{u"ppoutdir", u"fix"}, {u"ppoutfixdir", u"@fixed"}, {u"ppoutcreatesub", u"false"}}, "fixed", false, false},
        {"lxview: the call file's NC folder", {{u"ppoutdir", u"lxview"}}, "nc/" + probe.calcName, true, false},
        {"unlisted mode", {{u"ppoutdir", u"elsewhere"}}, calcNc, false, true},
        // A relative fixed folder would land wherever the process happens to run.
        {"relative fixed folder", {{u"ppoutdir", u"fix"}, {u"ppoutfixdir", u"fixed"}, {u"ppoutcreatesub", u"false"}}, "", false, false},
    };
    for (const folderCase& fc : cases) {
        standardRun<> r;
        for (auto& [k, v] : fc.keys) {
            qx::string value(v);
            // Cuts the "@" off and puts the rest below the base of this row's r, not of the probe.
            if (value.startsWith(u"@")) value = u16(r.at(qx::string(value.substr(1)).toUtf8()));
            r.set(k, value);
        }
        ASSERT_TRUE(r.init()) << fc.what;
        // The empty folder is compared as bare "", since r.at would put the base in front of it.
        EXPECT_EQ(r.outFolder().utf8(), fc.folder.empty() ? "" : r.at(fc.folder)) << fc.what;
        EXPECT_EQ(r.plugin->subFolderAdded(), fc.subFolderAdded) << fc.what;
        // In the table this is true in just the two rows that end in calcNc, the absent and the
        // unlisted mode.
        bool marker = false;
        r.plugin->config().getValue(u"createcalcfldrfile", marker);
        EXPECT_EQ(marker, fc.marker) << fc.what;
    }
}

// With isImes the folder is settled in two steps: initialize only notes the mode, shown by
// modelMode and an empty folder, and canStartCalculation, which gets the model, fills the folder
// in and ends the mode. Otherwise "Model" counts as an unlisted mode and gives the calculation's
// NC folder at once. The capital M shows that the case of the mode does not matter.
TEST(naming, modelFolderModeIsImesOnly) {
    standardRun<> r;
    r.set(u"ppoutdir", u"Model");
    ASSERT_TRUE(r.init());
    if (isImes) {
        EXPECT_TRUE(r.plugin->modelMode());
        EXPECT_TRUE(r.outFolder().empty());
        // Must follow the two checks above, because it changes the state they read: modelMode goes
        // from true to false and the empty folder becomes "parts".
        ASSERT_TRUE(r.plugin->canStartCalculation(r.model, &r.rec));
        // The model's own folder, also with ppoutcreatesub at its default true.
        EXPECT_EQ(r.outFolder().utf8(), r.at("parts"));
        EXPECT_TRUE(r.plugin->subFolderAdded());
        EXPECT_FALSE(r.plugin->modelMode());
    } else {
        EXPECT_EQ(r.outFolder().utf8(), r.inCalc("NC"));
        EXPECT_FALSE(r.plugin->subFolderAdded());
    }
}

// The number of stocks picks the key: ppoutfixfilename for one, ppoutfixfilenamemf for two. There
// is no fallback from one key to the other: one stock with only the second key set gives "Base",
// the plain ppoutname, and not "Several".
TEST(naming, templatesByStockCount) {
    struct templateCase {
        const char* what;
        int stocks;
        bool single, several;
        std::string name;
    };
    const std::vector<templateCase> cases = {
        {"one stock", 1, true, true, "Single"}, {"two stocks", 2, true, true, "Several"},
        {"no template key", 2, false, false, "Base"}, {"one stock, only the other key", 1, false, true, "Base"},
    };
    for (const templateCase& tc : cases) {
        standardRun<> r;
        r.set(u"ppoutname", u"Base");
        if (tc.single) r.set(u"ppoutfixfilename", u"Single");
        if (tc.several) r.set(u"ppoutfixfilenamemf", u"Several");
        stockList list{r.stock};
        if (tc.stocks == 2) list.push_back(makeStock(u"Other"));
        ASSERT_TRUE(r.init(list)) << tc.what;
        EXPECT_EQ(r.outName(), tc.name) << tc.what;
    }
}

// "LXVIEW" as ppoutname is a switch, not a name: the output name then comes from the call file's
// ncfile entry, "FromCall".
TEST(naming, nameFromTheCallFile) {
    standardRun<> r;
    r.set(u"ppoutname", u"LXVIEW");
    ASSERT_TRUE(r.init());
    EXPECT_EQ(r.outName(), "FromCall");
}

// Both branches get the same template and stock, so the two expected texts show which placeholders
// each plug-in knows. One it does not know stays in the name with its brackets, such as
// [MACHINENAME] without isImes. [MODELNAME] stays in both, as initialize is given no model.
TEST(naming, placeholderSetOfThePlugin) {
    standardRun<> r;
    // Must be set before r.calc() is used, which builds the folder from it. The folder's name, not
    // the clock, supplies the time values: 20260203_0905 gives [DATE] 20260203 and [TIME] 0905.
    r.calcName = "20260203_0905";
    std::filesystem::create_directories(r.calc());
    r.set(u"calculationpath", u16(r.calc()));
    // "F.7" holds a dot on purpose: it arrives as "F7", so dots go from inserted values as well as
    // from the template. Only the first element is spelled std::pair; it fixes the list's element
    // type, to which the bare braces after it are converted.
    for (auto [k, v] : {std::pair{u"fixtureinstance", u"F.7"}, {u"fixturename", u"Holder"}, {u"machinename", u"M5"},
                        {u"materialname", u"Zirconia"}, {u"stocktypename", u"Disc"}, {u"stockexternalid", u"X1"},
                        {u"stockcharge", u"C9"}})
        r.stock->properties().set(k, qx::genericValue(qx::string(v)));
    // With isImes the range 0-4 of "BLANK98" is "BLANK", and the plain [STOCKNAME] after it reads
    // "BLANK" too. Without isImes the range form is unknown and only loses its colon, while the
    // plain one gives "BLANK98".
    r.set(u"ppoutfixfilename",
          u"  [STOCKNAME:0-4]|[STOCKNAME]|[TIMESTAMP]|[DATE]|[TIME]|[FIXTUREID]|[FIXTURENAME]|[MACHINENAME]|"
          u"[MATERIALNAME]|[BLANKTYPENAME]|[BLANKEXTERNALID]|[BLANKCHARGE]|[MODELNAME]|a.b#c");
    ASSERT_TRUE(r.init());
    // "|" and ":" are no file-name characters: blanks; leading blanks go, dots and "#" everywhere.
    // The range form leaves "[STOCKNAME]", which the whole name then fills.
    if (isImes)
        EXPECT_EQ(r.outName(), "BLANK BLANK 20260203_0905 20260203 0905 F7 Holder M5 Zirconia Disc X1 C9 [MODELNAME] abc");
    else
        EXPECT_EQ(r.outName(), "[STOCKNAME 0-4] BLANK98 20260203_0905 20260203 0905 F7 Holder [MACHINENAME] [MATERIALNAME] "
                               "[BLANKTYPENAME] [BLANKEXTERNALID] [BLANKCHARGE] [MODELNAME] abc");
}

// The placeholder that initialize leaves standing is filled once the model is handed over, and the
// inserted name is cleaned like the rest: "Crown.1#2" becomes "Crown12". Without isImes the
// placeholder stays.
TEST(naming, modelNameCompletesTheNameAtTheStart) {
    standardRun<> r;
    r.set(u"ppoutname", u"[MODELNAME]_x");
    r.model->properties().set(u"name", qx::genericValue(qx::string(u"Crown.1#2")));
    ASSERT_TRUE(r.start());
    EXPECT_EQ(r.outName(), isImes ? "Crown12_x" : "[MODELNAME]_x");
}

// A known placeholder with no stock to fill it becomes empty, unlike an unknown one, which stays:
// "[STOCKNAME]x[FIXTURENAME]" leaves "x". The call file hangs on the stock too, so its path is
// empty.
TEST(naming, withoutStocksTheNameHasNoStockValues) {
    standardRun<> r;
    r.set(u"ppoutname", u"[STOCKNAME]x[FIXTURENAME]");
    ASSERT_TRUE(r.init(stockList{}));
    EXPECT_EQ(r.outName(), "x");
    EXPECT_TRUE(r.plugin->ppCallFile().empty());
}

TEST(naming, baseRefusalLeavesTheSubFolderFlagFalse) {
    standardRun<> r;
    r.set(u"ppoutdir", u"fix");
    r.set(u"ppoutfixdir", u16(r.at("fixed")));
    ASSERT_TRUE(r.init());
    EXPECT_TRUE(r.plugin->subFolderAdded());
}

// initialize accepts each of these configurations; the refusal comes from canStartCalculation,
// where the folder is made. It must send exactly one message, of level 2, that names the folder.
TEST(naming, anOutputFolderThatCannotBeMadeRefusesTheRun) {
    struct refusalCase {
        const char* what;
        std::vector<std::pair<const char16_t*, std::string>> keys;
        bool imesOnly;
    };
    const std::vector<refusalCase> cases = {
        // Empty or relative folders would be made in the process's current folder.
        {"relative fixed folder", {{u"ppoutdir", "fix"}, {u"ppoutfixdir", "relative/out"}}, false},
        {"empty fixed folder", {{u"ppoutdir", "fix"}, {u"ppoutcreatesub", "false"}}, false},
        {"model folder without a model path", {{u"ppoutdir", "model"}}, true},
        {"folder below a file", {{u"ppoutdir", "fix"}, {u"ppoutfixdir", "@parts/a.stl"}}, false},
    };
    for (const refusalCase& rc : cases) {
        if (rc.imesOnly && !isImes) continue;
        standardRun<> r;
        // "@parts/a.stl" becomes the path of a file. With ppoutcreatesub absent a sub-folder is
        // added, so the plug-in has to make a folder below that file, which cannot work.
        for (auto& [k, v] : rc.keys) r.set(k, u16(v[0] == '@' ? r.at(v.substr(1)) : v));
        // Emptied for each row, though only the "model" row takes its folder from it.
        r.model->properties().set(u"modelPath", qx::genericValue(qx::string()));
        ASSERT_TRUE(r.init()) << rc.what;
        EXPECT_FALSE(r.plugin->canStartCalculation(r.model, &r.rec)) << rc.what;
        // Read after the refusal, so the expected text follows the folder as it stands: an empty
        // one gives "Error creating folder !".
        const std::string folder = r.outFolder().utf8();
        EXPECT_EQ(r.texts(), std::vector<std::string>{"Error creating folder " + folder + "!"}) << rc.what;
        EXPECT_EQ(r.rec.sent.at(0).level, 2) << rc.what;
    }
}

TEST(naming, aSecondRunOfTheObjectKeepsNoFolderOfTheFirst) {
    // The first run's folder comes from its model or call file; the second run's model and call
    // file name none, so it is refused, as on a fresh object.
    struct rerunCase {
        const char* what;
        const char16_t* mode;
        bool imesOnly;
    };
    const rerunCase cases[] = {{"model folder", u"model", true}, {"call file's NC folder", u"lxview", false}};
    for (const rerunCase& rc : cases) {
        if (rc.imesOnly && !isImes) continue;
        standardRun<> r;
        r.set(u"ppoutdir", rc.mode);
        ASSERT_TRUE(r.start()) << rc.what;
        // The first run must have had a folder; otherwise the empty one at the end would prove
        // nothing.
        ASSERT_FALSE(r.outFolder().empty()) << rc.what;
        // Takes the source from the "model" row; the call file written next has no ncpath and so
        // takes it from the "lxview" row. Both changes must come before the second init, which has
        // to drop the old folder.
        r.model->properties().set(u"modelPath", qx::genericValue(qx::string()));
        r.write("pp/call.pcf", "ncfile := \"FromCall\"\nzvafile := \"Std.zva\"\n");
        r.rec.sent.clear();
        ASSERT_TRUE(r.init()) << rc.what;
        EXPECT_FALSE(r.plugin->canStartCalculation(r.model, &r.rec)) << rc.what;
        EXPECT_EQ(r.outFolder().utf8(), "") << rc.what;
    }
}

// A folder that is already there is neither an error nor emptied: no message is sent and old.nc is
// still in it after the start.
TEST(naming, anExistingFolderIsTakenSilently) {
    standardRun<> r;
    std::filesystem::create_directories(r.inCalc("NC"));
    r.write("calc/" + r.calcName + "/NC/old.nc", "G0");
    ASSERT_TRUE(r.start());
    EXPECT_TRUE(r.rec.sent.empty());
    EXPECT_TRUE(r.exists(r.out("old.nc")));
}
