/*
 * Checks the functions that replace bracketed placeholders in output names. All of them change the
 * name in place; those for the stock name and the NC index also return whether they found their
 * placeholder, and the index function hands out its number. Names from templates are filled first
 * and cleaned afterwards, so that table shows the result of both steps.
 */
#include <gtest/gtest.h>
#include "ncOutput/placeholders.h"
#include "qxDental/memoryContexts.h"

// Positions count from 0 and the end is included, so the length is end - start + 1. In "ZR-A2-98",
// 0-2 gives three characters, 2-1 gives none, and 3-1 gives -1, which takes the rest from position
// 3. An unreadable range gives the whole name, and only the first placeholder is replaced.
TEST(placeholders, stockNameRanges) {
    struct row {
        const char16_t* in;
        const char16_t* out;
        bool found;
    } rows[] = {
        {u"[STOCKNAME:0-2]", u"ZR-", true},       {u"[STOCKNAME:3-1]", u"A2-98", true},
        {u"[STOCKNAME:2-1]", u"", true},          {u"x[STOCKNAME]y", u"xZR-A2-98y", true},
        {u"[STOCKNAME: 1-2]", u"R-", true},       {u"[STOCKNAME1-2]", u"R-", true},
        {u"[STOCKNAME:5-99]", u"-98", true},      {u"[STOCKNAME:8-9]", u"", true},   // past the end
        {u"[STOCKNAME:50-60]", u"", true},        {u"[STOCKNAME:a-b]", u"ZR-A2-98", true},
        {u"[STOCKNAME:0-1][STOCKNAME:2-3]", u"ZR[STOCKNAME:2-3]", true},
        {u"[STOCKNAME", u"[STOCKNAME", false},    {u"[STOCKNAM]", u"[STOCKNAM]", false},
        {u"abc[STOCKNAME without end", u"abc[STOCKNAME without end", false},
    };
    for (const row& r : rows) {
        qx::string name(r.in);
        EXPECT_EQ(ncout::replaceStockNamePlaceholder(name, u"ZR-A2-98"), r.found) << qx::string(r.in).toUtf8();
        EXPECT_EQ(name, r.out) << qx::string(r.in).toUtf8();
    }
    qx::string onEmpty(u"a[STOCKNAME:0-3]");
    EXPECT_TRUE(ncout::replaceStockNamePlaceholder(onEmpty, u""));
    EXPECT_EQ(onEmpty, u"a");
}

TEST(placeholders, ncIndex) {
    struct row {
        const char16_t* in;
        const char16_t* out;
        bool found;
        int offset;
    } rows[] = {
        {u"Crown[NCIDX]", u"Crown[NCIDX]", true, 1},     {u"Crown[NCIDX 10]", u"Crown[NCIDX]", true, 10},
        {u"A[NCIDX 3]B[NCIDX 3]", u"A[NCIDX]B[NCIDX]", true, 3}, {u"Crown[NCIDX x]", u"Crown[NCIDX]", true, 1},
        {u"Crown", u"Crown", false, -7},                 {u"Crown[NCIDX", u"Crown[NCIDX", false, -7},
    };
    for (const row& r : rows) {
        qx::string name(r.in);
        // No row's name holds this number, so finding it afterwards proves that the offset is left
        // alone when there is no placeholder. A placeholder without a readable number sets it to
        // 1.
        int offset = -7;
        EXPECT_EQ(ncout::parseNcIndexPlaceholder(name, offset), r.found);
        EXPECT_EQ(name, r.out);
        EXPECT_EQ(offset, r.offset);
    }
}

TEST(placeholders, templateFillingAndCleaning) {
    qx::refPtr<qxdental::memoryStockContext> s(new qxdental::memoryStockContext);
    s->setStockName(u"ZR-A2-98");
    s->properties().set(u"fixtureinstance", qx::genericValue(qx::string(u"F.7")));
    s->properties().set(u"machinename", qx::genericValue(qx::string(u"M1")));
    const qx::timestamp at(qx::date(2031, 2, 3), qx::time(7, 5, 9));
    struct row {
        const char16_t* in;
        const char16_t* out;
    } rows[] = {
        {u"[DATE] [TIME]", u"2024-01-31 10-15"},
        {u"[TIMESTAMP]", u"2024-01-31_10-15"},
        {u"[YYYY]-[YY]-[MM]-[DD] [hh]h[mm]m[ss]", u"2031-31-02-03 07h05m09"},
        {u"job.alpha#1", u"jobalpha1"},
        {u"[FIXTUREID]_[MACHINENAME]_[MATERIALNAME]", u"F7_M1_"},
        {u"?lead", u"lead"},
        {u"a/b", u"a b"},
        {u". lead", u"lead"},     // no blank is left at either end
        {u"tail #\t", u"tail"},
        {u"[NCIDX 2][MODELNAME][UNKNOWN]", u"[NCIDX 2][MODELNAME][UNKNOWN]"},
    };
    for (const row& r : rows) {
        qx::string name(r.in);
        // [DATE] and [TIME] are the two halves of the text around its '_', while [YYYY] to [ss]
        // come from the timestamp.
        ncout::fillOutputNamePlaceholders(name, {}, u"2024-01-31_10-15", s.get(), at);
        ncout::cleanOutputName(name);
        EXPECT_EQ(name, r.out) << qx::string(r.in).toUtf8();
    }
    // Without a '_' the whole text goes to [DATE] and [TIME] becomes empty. The '|' stays because
    // this name is not cleaned.
    qx::string single(u"[DATE]|[TIME]");
    ncout::fillOutputNamePlaceholders(single, {}, u"calc42", nullptr, at);
    EXPECT_EQ(single, u"calc42|");
    // The two-digit year has no leading zero: 2005 gives "5", where 2031 gives "31".
    qx::string yy(u"[YY]");
    ncout::fillOutputNamePlaceholders(yy, {}, u"", nullptr, qx::timestamp(qx::date(2005, 12, 1), qx::time()));
    EXPECT_EQ(yy, u"5");
    // With all three flags off the tokens stay as they are, although the stock could fill them.
    qx::string restricted(u"[MACHINENAME][YYYY][STOCKNAME:0-1]");
    ncout::fillOutputNamePlaceholders(restricted, {false, false, false}, u"", s.get(), at);
    EXPECT_EQ(restricted, u"[MACHINENAME][YYYY][STOCKNAME:0-1]");
}
