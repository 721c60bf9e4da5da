// NC program names of outputImes: the NC index and the stock-name range.
#include <gtest/gtest.h>
#include "ncOutput/placeholders.h"
#include "ncOutput/safeNames.h"
#include "standardRun.h"

// The job index counts from 0. [NCIDX s] becomes s plus the index, with s being 1 if absent: start
// 10 and index 2 give 12. A name without it gets "_" and the index plus 1, but only from the
// second job on, so "P" stays "P" at index 0. "_cut" comes last in either form.
TEST(ncNames, jobNamesByViewerJobIndex) {
    struct row {
        const char16_t* modName;
        int jobIndex, cut;
        const char16_t* named;
    } rows[] = {
        {u"N[NCIDX]", 2, 0, u"N3"},        {u"N[NCIDX 0]", 2, 0, u"N2"},     {u"N[NCIDX 10]", 2, 0, u"N12"},
        {u"N[NCIDX 1 2]", 2, 0, u"N3"},    // three parts keep the start value 1
        {u"P", 0, 0, u"P"},                {u"P", 1, 0, u"P_2"},             {u"P", 2, 0, u"P_3"},
        {u"P", 1, 1, u"P_2_cut"},          {u"P", 0, 1, u"P_cut"},           {u"N[NCIDX 5]", 0, 1, u"N5_cut"},
        {u"N[NCIDX", 1, 0, u"N[NCIDX_2"},  // no closing bracket: no NC index
    };
    underTest::calcOutStandard plugin;
    for (const row& r : rows) {
        qx::configSet job;
        job.setValue(u"*MOD_NAME", qx::string(r.modName));
        if (r.cut) job.setValue(u"*QX_CUTALLCONNECTORS", qx::string(u"1"));
        plugin.nameNcJob(r.jobIndex, job);
        qx::string named;
        job.getValue(u"*MOD_NAME", named);
        EXPECT_EQ(named, r.named) << qx::string(r.modName).toUtf8() << " " << r.jobIndex;
    }
}

// Both ends of a range count from 0 and are included: 0-4 of "BLANK98" is "BLANK". An end past the
// name is cut back, so 5-20 gives "98", and white space before the numbers is skipped. Case
// matters in the clock placeholders: [MM] is the month, 02, and [mm] the minute, 05.
TEST(ncNames, stockNameRangeAndClock) {
    struct row {
        const char16_t* in;
        const char16_t* out;
    } rows[] = {
        {u"[STOCKNAME]", u"BLANK98"},   {u"[STOCKNAME:0-4]", u"BLANK"}, {u"[STOCKNAME:5-6]", u"98"},
        {u"[STOCKNAME:5-20]", u"98"},   {u"[STOCKNAME:\t 0-1]", u"BL"},
        {u"[MM][DD][hh][mm][ss]", u"0203090507"},
    };
    const qx::timestamp at(qx::date(2026, 2, 3), qx::time(9, 5, 7));
    const stockPtr stock = makeStock(u"BLANK98");
    for (const row& r : rows) {
        qx::string name(r.in);
        ncout::fillOutputNamePlaceholders(name, ncout::namingRules{}, u"c", stock.get(), at);
        EXPECT_EQ(name, r.out) << qx::string(r.in).toUtf8();
    }
}

// The index differs from job to job, so the output name must keep the placeholder as it is, blank
// included.
TEST(ncNames, ncIndexStaysInTheOutputName) {
    standardRun<> r;
    r.set(u"ppoutname", u"Case12_[NCIDX 5]");
    ASSERT_TRUE(r.start());
    EXPECT_EQ(r.outName(), "Case12_[NCIDX 5]");
    qx::directory folder;
    qx::string name;
    r.plugin->outputLocation(folder, name);
    EXPECT_EQ(name, u"Case12_[NCIDX 5]");
}

// A separator, a colon and a pair of dots each become one "_", so five "../" give ten. A single
// dot inside a name stays, as in "Crown 1.5"; leading blanks go together with a dot after them. An
// empty name stays empty.
TEST(ncNames, jobNamesAsFileNamesStayInTheirFolder) {
    struct row {
        const char16_t* in;
        const char16_t* out;
    } rows[] = {
        {u"Crown 11", u"Crown 11"},
        {u"Crown 1.5", u"Crown 1.5"},
        {u"", u""},
        {u"../../../../../ESCAPE_A", u"__________ESCAPE_A"},
        {u"x\\..\\..\\ESCAPE_B", u"x_____ESCAPE_B"},
        {u"/etc/passwd", u"_etc_passwd"},
        {u"C:\\Windows\\x", u"C__Windows_x"},
        {u"...hidden", u"_.hidden"},
        {u" .profile", u"profile"},
        {u"..", u"_"},
        {u".", u"_"},
    };
    for (const row& r : rows) EXPECT_EQ(ncout::safeFileName(r.in), r.out) << qx::string(r.in).toUtf8();
    // cleanJobName applies the same rule to *MOD_NAME in place.
    qx::configSet header;
    header.setValue(u"*MOD_NAME", qx::string(u"a/b"));
    ncout::cleanJobName(header);
    qx::string name;
    header.getValue(u"*MOD_NAME", name);
    EXPECT_EQ(name, u"a_b");
}
