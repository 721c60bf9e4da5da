/*
 * Checks which folder and file name the output plug-in settles on. Settings go in through
 * initialize, which fixes both as far as they are known by then; canStartCalculation fills in what
 * depends on the first model and creates the folder. where can read the result at either stage. If
 * no folder can be had, initialize still succeeds and the start is refused with one message.
 */
#include <gtest/gtest.h>
#include "fixtures.h"
#include "recorder.h"
#include "tempFolder.h"

namespace {

struct location {
    qx::string folder, name;
};

// outputLocation fills both values through its arguments; returning them together lets a test
// compare one at a time.
location where(travon::calcOutTravon& p) {
    qx::directory f;
    qx::string n;
    p.outputLocation(f, n);
    return {f.fullName(), n};
}

} // namespace

TEST(naming, folderModes) {
    tempFolder t;
    // The last part of this path doubles as the name of the sub-folder in the fix and lxview
    // modes.
    const qx::string calc = t.q() + u"/calc/2024-01-31_10-15";
    // ncpath is relative here and is resolved against the folder of the call file.
    t.file("pp.pcf", "ncpath := lxout\nncfile := \"Lx.Name\"\n");
    struct row {
        const char16_t* mode;
        // In the fix and lxview modes an absent key means true, and both false and 0 switch the
        // sub-folder off. An unknown mode falls back to the NC folder and ignores the key: row two
        // asks for a sub-folder and gets none.
        const char16_t* createSub; // null: key absent
        qx::string folder;
        bool sub;
    } rows[] = {
        {u"", nullptr, calc + u"/NC", false},
        {u"somethingelse", u"true", calc + u"/NC", false},
        {u"FIX", nullptr, t.q() + u"/fixed/2024-01-31_10-15", true},
        {u"fix", u"false", t.q() + u"/fixed", false},
        {u"lxview", nullptr, t.q() + u"/lxout/2024-01-31_10-15", true},
        {u"LXVIEW", u"0", t.q() + u"/lxout", false},
    };
    for (const row& r : rows) {
        auto s = makeStock(u"S");
        s->setPostprocessorCallFile(t.file("pp.pcf"));
        qx::configSet c = config({{u"calculationpath", calc.c_str()}, {u"ppoutdir", r.mode}});
        c.setValue(u"ppoutfixdir", qx::string(t.q() + u"/fixed"));
        if (r.createSub) c.setValue(u"ppoutcreatesub", qx::string(r.createSub));
        auto p = makePlugin();
        ASSERT_TRUE(p->initialize(c, stocks({s}), nullptr));
        EXPECT_EQ(where(*p).folder, r.folder) << qx::string(r.mode).toUtf8();
        EXPECT_EQ(p->outputInSubFolder(), r.sub) << qx::string(r.mode).toUtf8();
        bool created = false;
        // The key has to be present exactly when output goes to the calculation's own NC folder;
        // the value read into created is not looked at.
        EXPECT_EQ(p->config().getValue(u"createcalcfldrfile", created), r.folder == calc + u"/NC");
    }
}

TEST(naming, nameTemplates) {
    tempFolder t;
    auto s1 = makeStock(u"ZR-A2-98"), s2 = makeStock(u"PMMA");
    s1->setPostprocessorCallFile(t.file("pp.pcf", "ncfile := \"Lx.Name\"\n"));
    auto name = [&](qx::configSet c, std::initializer_list<stockPtr> list) {
        c.setValue(u"calculationpath", qx::string(t.q() + u"/2024-01-31_10-15"));
        auto p = makePlugin();
        p->initialize(c, stocks(list), nullptr);
        return where(*p).name;
    };
    // One stock takes ppoutfixfilename, several take ppoutfixfilenamemf, and both go before
    // ppoutname. [STOCKNAME:0-1] picks characters 0 to 1 of ZR-A2-98, which is ZR. [DATE] comes
    // from the name of the calculation folder, not from the clock.
    qx::configSet both = config({{u"ppoutname", u"base"}, {u"ppoutfixfilename", u"one [STOCKNAME:0-1]"},
                                 {u"ppoutfixfilenamemf", u"many [DATE]"}});
    EXPECT_EQ(name(both, {s1}), u"one ZR");
    EXPECT_EQ(name(both, {s1, s2}), u"many 2024-01-31");
    EXPECT_EQ(name(config({{u"ppoutname", u"plain#1.x"}}), {s1}), u"plain1x");
    // LXVIEW as the name wins over ppoutfixfilename and takes ncfile from the call file, less its
    // dot.
    EXPECT_EQ(name(config({{u"ppoutname", u"LXVIEW"}, {u"ppoutfixfilename", u"unused"}}), {s1}), u"LxName");
    // These placeholders cannot be filled at this stage and stay in the name as they are.
    EXPECT_EQ(name(config({{u"ppoutname", u"n[NCIDX 3][MODELNAME]"}}), {s1}), u"n[NCIDX 3][MODELNAME]");
}

TEST(naming, startFillsModelFolderAndName) {
    tempFolder t;
    auto p = makePlugin();
    qx::configSet c = config({{u"ppoutdir", u"model"}, {u"ppoutname", u"[MODELNAME].x"}});
    c.setValue(u"calculationpath", qx::string(t.q() + u"/calc"));
    ASSERT_TRUE(p->initialize(c, stocks({makeStock(u"S")}), nullptr));
    EXPECT_TRUE(p->modelFolderPending());
    recorder r;
    ASSERT_TRUE(p->canStartCalculation(makeModel(u"Crown:1", t.q() + u"/models/a"), &r));
    EXPECT_EQ(where(*p).folder, t.q() + u"/models/a");
    EXPECT_TRUE(qx::directory(t.q() + u"/models/a").exists());
    // The colon in Crown:1 turns into a blank, while the dot of the template is dropped.
    EXPECT_EQ(where(*p).name, u"Crown 1x");
    // Only the first model decides.
    ASSERT_TRUE(p->canStartCalculation(makeModel(u"Other", t.q() + u"/models/b"), &r));
    EXPECT_EQ(where(*p).folder, t.q() + u"/models/a");
    EXPECT_TRUE(r.sent.empty());
}

TEST(naming, aNameThatIsOnlyTheModelPlaceholderTakesTheModelsName) {
    tempFolder t;
    auto p = makePlugin();
    qx::configSet c = config({{u"ppoutname", u"[MODELNAME]"}});
    c.setValue(u"calculationpath", qx::string(t.q() + u"/calc"));
    ASSERT_TRUE(p->initialize(c, stocks({makeStock(u"S")}), nullptr));
    recorder r;
    ASSERT_TRUE(p->canStartCalculation(makeModel(u"Crown:1", t.q() + u"/models/a"), &r));
    EXPECT_EQ(where(*p).name, u"Crown 1");
}

TEST(naming, noFolderMeansNoOutput) {
    tempFolder t;
    const qx::string calc = t.q() + u"/calc";
    struct row {
        const char16_t* mode;
        const char16_t* fixDir;
        qx::string modelPath;
    } rows[] = {
        {u"fix", nullptr, u"/m"},      // fix without a folder
        {u"fix", u"relative/dir", u"/m"},
        {u"lxview", nullptr, u"/m"},   // the call file names no NC path
        {u"model", nullptr, u""},      // the model has no path
    };
    // Also on an object whose earlier calculation had a folder: it is not taken over.
    for (const row& r : rows) for (bool reused : {false, true}) {
        auto p = makePlugin();
        if (reused) {
            // Gives the object a usable folder first. If the second initialize let it stand, the
            // start below would succeed instead of being refused.
            qx::configSet before = config({{u"ppoutdir", u"fix"}, {u"ppoutname", u"n"}});
            before.setValue(u"calculationpath", qx::string(t.q() + u"/calc0"));
            before.setValue(u"ppoutfixdir", qx::string(t.q() + u"/fixed"));
            ASSERT_TRUE(p->initialize(before, stocks({makeStock(u"S")}), nullptr));
            ASSERT_TRUE(p->canStartCalculation(makeModel(u"M", u"/m"), nullptr));
        }
        qx::configSet c = config({{u"ppoutdir", r.mode}, {u"ppoutname", u"n"}, {u"ppoutcreatesub", u"false"}});
        c.setValue(u"calculationpath", calc);
        if (r.fixDir) c.setValue(u"ppoutfixdir", qx::string(r.fixDir));
        ASSERT_TRUE(p->initialize(c, stocks({makeStock(u"S")}), nullptr));
        recorder rec;
        EXPECT_FALSE(p->canStartCalculation(makeModel(u"M", r.modelPath), &rec)) << qx::string(r.mode).toUtf8() << reused;
        ASSERT_EQ(rec.sent.size(), 1u);
        EXPECT_EQ(rec.sent[0].category, 100);
        EXPECT_EQ(rec.sent[0].level, 2);
        EXPECT_EQ(rec.sent[0].text.rfind("Error creating folder", 0), 0u);
    }
    EXPECT_TRUE(qx::directory(u"relative").isEmpty()); // nothing landed beside the test
}

TEST(naming, emptyStockListAndFolderThatCannotBeMade) {
    tempFolder t;
    auto p = makePlugin();
    // With no stock both placeholders become empty, which leaves the x between them.
    qx::configSet c = config({{u"ppoutname", u"[STOCKNAME]x[FIXTURENAME]"}});
    c.setValue(u"calculationpath", qx::string(t.q() + u"/calc"));
    ASSERT_TRUE(p->initialize(c, {}, nullptr));
    EXPECT_EQ(where(*p).name, u"x");
    EXPECT_TRUE(p->postprocessorCallFile().empty());

    // A plain file where the parent folder should be makes creating sub fail, whatever the access
    // rights.
    t.file("blocker", "a file");
    auto q = makePlugin();
    qx::configSet d = config({{u"ppoutdir", u"fix"}, {u"ppoutcreatesub", u"false"}});
    d.setValue(u"ppoutfixdir", qx::string(t.q() + u"/blocker/sub"));
    q->initialize(d, stocks({makeStock(u"S")}), nullptr);
    recorder rec;
    EXPECT_FALSE(q->canStartCalculation(makeModel(u"M", u"/m"), &rec));
    ASSERT_EQ(rec.sent.size(), 1u);
    EXPECT_NE(rec.sent[0].text.find("/blocker/sub"), std::string::npos);
}
