// Reading the nesting parameters, the local mode, the overlap rule and the "par.ini" dump.
#include <gtest/gtest.h>
#include <clocale>
#include <cstring>
#include <fstream>
#include <sstream>
#include "nestSettings.h"
#include "qxDental/nestInitConditionProperties.h"
#include "qxappBase/appGlobals.h"
#include "readAll.h"
#include "tempFolder.h"

namespace {

using qxdental::nestSettings;

// Returns a new, empty property object per call, so a test sets just the properties it is about
// and the others take their defaults.
qx::refPtr<qxdental::fixtureTypeProperties> props() { return qx::refPtr<qxdental::fixtureTypeProperties>(new qxdental::fixtureTypeProperties); }

// Installs a process-wide nestInitConditionProperties holding this location for as long as the
// object lives. It has to exist before readNestSettings runs, and two must not overlap, because
// the second replaces the first and either destructor removes whichever is installed.
struct location {
    explicit location(int v)
    {
        qx::refPtr<qxdental::nestInitConditionProperties> p(new qxdental::nestInitConditionProperties);
        p->setProperty(u"location", qx::genericValue(int32_t(v)));
        qxdental::nestInitConditionProperties::setInstance(p);
    }
    // Puts an empty pointer back, so a later test does not read its settings under this location.
    ~location() { qxdental::nestInitConditionProperties::setInstance({}); }
};

// Sets one application setting for the length of a scope. The destructor clears the settings as a
// whole, not just this name, so of two objects in one scope the first destroyed also takes away
// the other's value.
struct appSetting {
    qx::string name;
    // The number is stored as text, so reading it back goes through the same conversion that the
    // tests with "inf" or "abc" exercise.
    appSetting(const char16_t* n, double v) : name(n) { qxdental::appGlobals::instance().setValue(name, qx::toString(v)); }
    ~appSetting() { qxdental::appGlobals::instance().clear(); }
};


TEST(nestParameters, aTypeWithoutNestingPropertiesYieldsTheDefaults)
{
    // Runs once with a null pointer and once with an object that has no properties; both must give
    // the same defaults.
    for (bool emptyObject : {true, false}) {
        nestSettings s;
        // Both arms are converted to const_refPtr by hand so that the conditional expression has
        // one type.
        qxdental::readNestSettings(emptyObject ? qx::const_refPtr<qxdental::fixtureTypeProperties>() : qx::const_refPtr<qxdental::fixtureTypeProperties>(props()), s);
        const nestParameters& p = s.record.get();
        EXPECT_EQ(p.err_Gw_0, 9);
        EXPECT_EQ(p.err_Gw_1, 0.5);
        EXPECT_EQ(p.err_Ra, 50);
        EXPECT_EQ(p.err_Vol, 2);
        EXPECT_EQ(p.nxn_del, 6.5);
        EXPECT_EQ(p.nxn_bx0, -50);
        EXPECT_EQ(p.nxn_thr, 4);
        EXPECT_EQ(p.amo_cnt, 80);
        EXPECT_EQ(p.amo_del, 3.5);
        EXPECT_EQ(p.amo_thr, 8);
        EXPECT_EQ(p.rot_wi1, 360);
        EXPECT_EQ(p.rot_dwi, 10);
        EXPECT_STREQ(p.rot_win, "30,60,90,120");
        EXPECT_EQ(p.rot_cnt, 0);
        // With a count of 0 there is no interval array at all, so code that reads rot_wiL must
        // check rot_cnt first.
        EXPECT_EQ(p.rot_wiL, nullptr);
        EXPECT_EQ(p.pro_boost, 1);
        EXPECT_EQ(p.pro_overl, 1);
        EXPECT_EQ(p.pro_local, 0);
        EXPECT_EQ(p.off_osc, 2.5);
        EXPECT_EQ(p.off_con, 0.5);
        EXPECT_EQ(p.off_ron, 5);
        EXPECT_EQ(p.loc_del, 0.5);
        EXPECT_EQ(p.loc_len, 0);  // outside the local mode
        EXPECT_EQ(p.fre_cnt, 5);
        EXPECT_EQ(p.fre_max, 1);
        EXPECT_EQ(p.log_lev, 0);
        EXPECT_EQ(s.overlapFlag, 1);
        EXPECT_EQ(s.errCos, 1);
        EXPECT_EQ(s.errMag, 1);
        EXPECT_TRUE(s.rotAut);
        // This is the value without a "partsecurityoffset" setting; with the setting at 0.2 the
        // result is 0.4, as valuesConvertOrFallBack checks.
        EXPECT_DOUBLE_EQ(s.partOffset, 0.2);
    }
}

TEST(nestParameters, localModeTable)
{
    struct row {
        int location;
        double locLen;
        int32_t proLocal;
        int32_t wantLocal;
        double wantLocLen, wantAmoDel, wantGw1, wantGw2, wantGw3;
    };
    // The location decides pro_local, not the configured value: location 2 turns it on although 0
    // is configured, and location 1 turns it off although 1 is. A loc_len above 0 matters at
    // location 2 alone, where it also changes amo_del and the weights.
    const row rows[] = {
        {2, 0, 0, 1, 0, 3.5, 0.5, 0.3, 0.1},   // only pro_local
        {2, 4, 0, 1, 4, 0.25, 0, 0, 0.5},      // also the step and the weights
        {1, 4, 1, 0, 0, 3.5, 0.5, 0.3, 0.1},   // any other location: off, whatever is configured
        {0, 4, 1, 0, 0, 3.5, 0.5, 0.3, 0.1},
    };
    for (const row& r : rows) {
        // Built anew for each row and destroyed at the end of the pass, so no row sees the
        // location of the one before.
        location loc(r.location);
        auto p = props();
        p->setProperty(u"loc_len", qx::genericValue(r.locLen));
        // Differs from the defaults of both loc_del (0.5) and amo_del (3.5), so an amo_del of 0.25
        // in the second row shows that the step was taken from loc_del.
        p->setProperty(u"loc_del", qx::genericValue(0.25));
        p->setProperty(u"pro_local", qx::genericValue(r.proLocal));
        nestSettings s;
        qxdental::readNestSettings(p, s);
        const nestParameters& q = s.record.get();
        SCOPED_TRACE(testing::Message() << "location " << r.location << " loc_len " << r.locLen);
        EXPECT_EQ(q.pro_local, r.wantLocal);
        EXPECT_EQ(q.loc_len, r.wantLocLen);
        EXPECT_EQ(q.amo_del, r.wantAmoDel);
        EXPECT_EQ(q.err_Gw_1, r.wantGw1);
        EXPECT_EQ(q.err_Gw_2, r.wantGw2);
        EXPECT_EQ(q.err_Gw_3, r.wantGw3);
    }
}

// Text that holds a number is converted, and text that does not leaves the default: "5" replaces
// the 80 of amo_cnt, while "abc" leaves fre_cnt at 5.
TEST(nestParameters, valuesConvertOrFallBack)
{
    auto p = props();
    p->setProperty(u"amo_cnt", qx::genericValue(qx::string(u"5")));
    p->setProperty(u"fre_cnt", qx::genericValue(qx::string(u"abc")));
    p->setProperty(u"nxn_del", qx::genericValue(qx::string(u"2.5")));
    p->setProperty(u"err_Ra", qx::genericValue(qx::string(u"")));
    // The configured 0 arrives in overlapFlag, while pro_overl in the record stays 1. The two
    // expectations below keep these apart.
    p->setProperty(u"pro_overl", qx::genericValue(int32_t(0)));
    p->setProperty(u"rot_win", qx::genericValue(qx::string(u"45,90")));
    // Not finite: an infinite fre_max would take the kernel's "nothing placed" overlap as a fit.
    p->setProperty(u"fre_max", qx::genericValue(qx::string(u"inf")));
    p->setProperty(u"off_con", qx::genericValue(qx::string(u"nan")));
    appSetting partOffset(u"partsecurityoffset", 0.2);
    nestSettings s;
    qxdental::readNestSettings(p, s);
    EXPECT_EQ(s.record->amo_cnt, 5);
    EXPECT_EQ(s.record->fre_cnt, 5);  // the default
    EXPECT_EQ(s.record->nxn_del, 2.5);
    EXPECT_EQ(s.record->err_Ra, 50);
    EXPECT_EQ(s.overlapFlag, 0);
    EXPECT_EQ(s.record->pro_overl, 1);
    EXPECT_STREQ(s.record->rot_win, "45,90");
    EXPECT_EQ(s.record->fre_max, 1);
    EXPECT_EQ(s.record->off_con, 0.5);
    EXPECT_DOUBLE_EQ(s.partOffset, 0.4);
}

TEST(nestParameters, securityOffsetsThatAreNoFiniteNumberKeepTheirDefault)
{
    // Each text goes into both settings: the part offset is checked through readNestSettings, the
    // fixture offset by calling qxdental::appSetting directly with its default of 0.1.
    for (const char16_t* text : {u"inf", u"-inf", u"nan", u"abc", u""}) {
        qxdental::appGlobals::instance().setValue(u"partsecurityoffset", text);
        qxdental::appGlobals::instance().setValue(u"fixturesecurityoffset", text);
        nestSettings s;
        qxdental::readNestSettings(props(), s);
        EXPECT_DOUBLE_EQ(s.partOffset, 0.2) << qx::string(text).toUtf8();
        // The qualified name selects the library function; plain appSetting would be the helper
        // struct above.
        EXPECT_EQ(qxdental::appSetting(u"fixturesecurityoffset", 0.1), 0.1) << qx::string(text).toUtf8();
        // Cleared by hand because the helper struct takes a double and cannot hold these texts.
        qxdental::appGlobals::instance().clear();
    }
}

TEST(nestParameters, aLongAngleListIsCutAtACharacterStart)
{
    qxdental::parameterRecord r;
    // 3000 bytes are cut to 2047, the most that setRotWin keeps before the terminating zero.
    r.setRotWin(std::string(3000, '1'));
    EXPECT_EQ(std::strlen(r->rot_win), 2047u);
    // 2046 digits and the two-byte character make 2048 bytes. A plain cut at 2047 would keep half
    // of the character, so it is dropped whole and 2046 bytes remain.
    std::string mixed(2046, '1');
    mixed += "\xc3\xa9";  // a two-byte character across the limit
    r.setRotWin(mixed);
    EXPECT_EQ(std::strlen(r->rot_win), 2046u);
}

// The record holds its intervals through raw pointers, so a memberwise copy would share them and a
// reset of one record would pull the arrays from under the other.
TEST(nestParameters, copiesDuplicateTheIntervalArrays)
{
    qxdental::parameterRecord a;
    ASSERT_TRUE(a.setIntervals({0, 90}, {45, 180}));
    qxdental::parameterRecord b(a);
    // An assertion that stops the test, since the lines below index the arrays.
    ASSERT_EQ(b->rot_cnt, 2);
    EXPECT_NE(b->rot_wiL, a->rot_wiL);
    EXPECT_EQ(b->rot_wiR[1], 180);
    // Resets the source while the copy is still in use; b is read again further down and must keep
    // its values.
    a.resetIntervals();
    EXPECT_EQ(a->rot_cnt, 0);
    EXPECT_EQ(a->rot_wiL, nullptr);
    // Self-assignment must not release the arrays before copying from them.
    b = b;
    EXPECT_EQ(b->rot_wiL[1], 90);
    qxdental::parameterRecord c;
    c = b;
    EXPECT_EQ(c->rot_wiL[0], 0);
}

TEST(nestParameters, dumpMatchesByteForByteInAnyLocale)
{
    // A locale with a decimal comma must not leak into the file.
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied into a string because a later setlocale call may overwrite the text that the pointer
    // refers to.
    std::string saved = old ? old : "C";
    // Where this locale is not installed, setlocale returns null and changes nothing, so the test
    // still passes but does not exercise the decimal comma.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    nestSettings s;
    qxdental::readNestSettings(props(), s);
    // Fractions that binary represents exactly, one of them negative, so the six printed decimals
    // are certain and the sign is covered.
    s.record->err_CoX = -2.5;
    s.record->err_CoY = 49.25;
    tempFolder t;
    qxdental::dumpParameters(s.record.get(), t.at("par.ini"));
    // Restored as soon as the dump is written and before the comparison, so a mismatch cannot
    // leave the locale changed for later tests.
    std::setlocale(LC_NUMERIC, saved.c_str());
    const std::string expected =
        "[Error]     \n"
        "err_Gw_0=9.000000\n"
        "err_Gw_1=0.500000\n"
        "err_Gw_2=0.300000\n"
        "err_Gw_3=0.100000\n"
        "err_Gw_4=0.000000\n"
        "err_Ra  =50.000000\n"
        "err_CoX =-2.500000\n"
        "err_CoY =49.250000\n"
        "err_Vol =2 \n"
        "err_CiX =0.000000\n"
        "err_CiY =0.000000\n"
        "err_CiR =25.000000\n"
        "err_Ns  =0 \n"
        "err_Ex  =5.000000\n"
        "err_Mx  =7860.000000\n"
        "[NxN]      \n"
        "nxn_del=6.500000\n"
        "nxn_bx0=-50.000000\n"
        "nxn_by0=-50.000000\n"
        "nxn_bx1=50.000000\n"
        "nxn_by1=50.000000\n"
        "nxn_thr=4 \n"
        "nxn_x0 =0.000000\n"
        "nxn_y0 =0.000000\n"
        "[Amo]      \n"
        "amo_cnt=80 \n"
        "amo_eps=0.050000\n"
        "amo_del=3.500000\n"
        "amo_thr=8 \n"
        "amo_x0 =0.000000\n"
        "amo_y0 =0.000000\n"
        "[Teil]    \n"
        "tei_Re=0.550000\n"
        "[Ronde]   \n"
        "ron_Re=0.050000\n"
        "ron_Mx=7860.000000\n"
        "ron_Ar=0.000000\n"
        "ron_Qu=0.000000\n"
        "[Rot]      \n"
        "rot_cnt=0 \n"
        "rot_wiL=\n"
        "rot_wiR=\n"
        "rot_wi0=0.000000\n"
        "rot_wi1=360.000000\n"
        "rot_dwi=10.000000\n"
        "rot_win=30,60,90,120 \n"
        "rot_typ=0 \n"
        "[Product]   \n"
        "pro_boost=1\n"
        "pro_overl=1\n"
        "pro_conct=0\n"
        "pro_screw=0\n"
        "pro_taggs=0\n"
        "pro_local=0\n"
        "pro_order=0\n"
        "[Offsets] \n"
        "off_osc=2.500000\n"
        "off_con=0.500000\n"
        "off_ron=5.000000\n"
        "[LocalMod] \n"
        "loc_del=0.500000\n"
        "loc_len=0.000000\n"
        "[Collfree] \n"
        "fre_cnt=5 \n"
        "fre_eps=0.010000\n"
        "fre_del=0.050000\n"
        "fre_max=1.000000\n"
        "fre_srf=0.000000\n"
        "[Response] \n"
        "res_er0=0.000000\n"
        "res_er1=0.000000\n"
        "res_er2=0.000000\n"
        "res_er3=0.000000\n"
        "res_fnc=0.000000\n"
        "res_win=0.000000\n"
        "res_x0 =0.000000\n"
        "res_y0 =0.000000\n"
        "[Logging] \n"
        "log_lev=0 \n"
        "[Time] \n"
        "tim_mil=0 \n";
    // Compares the whole text, so the order of the sections, the padding of the names and the
    // blanks before some line ends are all fixed.
    EXPECT_EQ(readAll(t.at("par.ini")), expected);
}

TEST(nestParameters, aDumpThatCannotBeOpenedIsSkipped)
{
    nestSettings s;
    qxdental::readNestSettings(props(), s);
    // The parent folder does not exist, so the file cannot be created; the dump must then return
    // without an exception.
    EXPECT_NO_THROW(qxdental::dumpParameters(s.record.get(), "/nonexistent-folder/par.ini"));
}

} // namespace
