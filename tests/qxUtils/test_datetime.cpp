/*
 * Checks dates, times of day, timestamps and durations, their conversion through genericValue, and
 * decimal rounding. Most tests walk a table of inputs and expected results, with the input printed
 * on failure. Two ways of failing are kept apart: parsing and conversion return false, while date
 * or timestamp arithmetic that leaves the range throws. Extreme integers are used where a
 * computation could overflow.
 */
#include <gtest/gtest.h>

#include "qx/datetime.h"
#include "qx/genericValue.h"
#include "qx/system.h"
#include <climits>
#include <cstdint>

namespace {

// Builds the date without refusing impossible ones: 31 April can be made, and isValid() then
// answers false.
qx::date D(int y, int m, int d) { return qx::date(y, m, d); }

TEST(Date, Validity) {
    // A century year is a leap year only when 400 divides it, hence 2000 but not 1900. Year 0 is
    // refused and 9999 accepted.
    struct { int y, m, d; bool valid; } cases[] = {
        {2024, 2, 29, true}, {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 31, false}, {2024, 13, 1, false}, {2024, 1, 0, false}, {0, 1, 1, false}, {9999, 12, 31, true},
    };
    for (const auto& c : cases) EXPECT_EQ(D(c.y, c.m, c.d).isValid(), c.valid) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_FALSE(qx::date().isValid());
}

TEST(Date, ArithmeticAcrossMonthEndsAndLeapYears) {
    // Units are 1 for years, 2 for months, 3 for weeks and anything else for days. The count is
    // unsigned, so add carries the direction. Month and year steps keep the day and clamp it to
    // the target month: 29 February 2024 plus one year is 28 February 2025, but plus four years it
    // stays the 29th.
    struct { qx::date from; int unit; uint32_t n; bool add; qx::date to; } cases[] = {
        {D(2024, 1, 31), 2, 1, true, D(2024, 2, 29)},   // clamped to the month's end
        {D(2023, 1, 31), 2, 1, true, D(2023, 2, 28)},
        {D(2024, 3, 31), 2, 1, false, D(2024, 2, 29)},
        {D(2024, 2, 29), 1, 1, true, D(2025, 2, 28)},
        {D(2024, 2, 29), 1, 4, true, D(2028, 2, 29)},
        {D(2024, 11, 15), 2, 3, true, D(2025, 2, 15)},
        {D(2024, 1, 15), 2, 1, false, D(2023, 12, 15)},
        {D(2024, 2, 28), 4, 1, true, D(2024, 2, 29)},
        {D(2023, 2, 28), 4, 1, true, D(2023, 3, 1)},
        {D(2024, 12, 31), 4, 1, true, D(2025, 1, 1)},
        {D(2024, 3, 1), 4, 1, false, D(2024, 2, 29)},
        {D(2024, 12, 25), 3, 2, true, D(2025, 1, 8)},
        {D(2024, 3, 5), 4, 0, true, D(2024, 3, 5)},
        {D(2000, 1, 1), 4, 366, true, D(2001, 1, 1)},
    };
    for (const auto& c : cases) {
        qx::date d = c.from;
        // Takes the common base type, so that all four units go through the same += and -=.
        auto apply = [&](const qx::date_duration& u) { if (c.add) d += u; else d -= u; };
        switch (c.unit) {
            case 1: apply(qx::years(c.n)); break;
            case 2: apply(qx::months(c.n)); break;
            case 3: apply(qx::weeks(c.n)); break;
            default: apply(qx::days(c.n)); break;
        }
        EXPECT_EQ(d, c.to) << c.from.toString().toUtf8() << " unit " << c.unit << " n " << c.n;
    }
}

TEST(Date, OutOfRangeThrows) {
    qx::date d = D(9999, 12, 31);
    EXPECT_THROW(d += qx::days(1), qx::unexpectedErrorException);
    qx::date e = D(2024, 1, 1);
    // Over four billion days. Narrowed to a signed 32-bit number this would be -1 and quietly step
    // back one day.
    EXPECT_THROW(e += qx::days(0xFFFFFFFFu), qx::unexpectedErrorException);
    qx::date invalid;
    EXPECT_THROW(invalid += qx::months(1), qx::unexpectedErrorException);
}

TEST(Date, Parts) {
    // An ISO week belongs to the year of its Thursday. For Tuesday 31 December 2024 that is 2
    // January 2025, so week 1; for Sunday 3 January 2021 it is 31 December 2020, so week 53. The
    // day of the year counts plainly: 31 + 29 + 5 = 65 for 5 March 2024.
    struct { qx::date d; int doy; int week; qx::eWeekday wd; } cases[] = {
        {D(2024, 3, 5), 65, 10, qx::tuesday},
        {D(2024, 12, 31), 366, 1, qx::tuesday},   // ISO week 1 of 2025
        {D(2021, 1, 3), 3, 53, qx::sunday},        // ISO week 53 of 2020
        {D(2023, 1, 2), 2, 1, qx::monday},
        {D(1970, 1, 1), 1, 1, qx::thursday},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.d.dayOfYear(), c.doy) << c.d.toString().toUtf8();
        EXPECT_EQ(c.d.weekOfYear(), c.week) << c.d.toString().toUtf8();
        EXPECT_EQ(c.d.dayOfWeek(), c.wd) << c.d.toString().toUtf8();
    }
    EXPECT_EQ(D(2024, 3, 5).month(), qx::march);
    EXPECT_EQ(qx::date::korvexIniDate(), D(1970, 1, 1));
    EXPECT_TRUE(qx::date::today().isValid());
}

TEST(Date, OrderAndText) {
    EXPECT_LT(D(2023, 12, 31), D(2024, 1, 1));
    EXPECT_LT(D(2024, 1, 31), D(2024, 2, 1));
    EXPECT_EQ(D(5, 3, 7).toString(), qx::string(u"0005-03-07"));
    // Parsing wants leading zeros, nothing after the day, and a date that exists.
    struct { const char16_t* text; bool ok; } cases[] = {
        {u"2024-03-05", true}, {u"2024-02-30", false}, {u"2024-3-5", false}, {u"2024-03-05x", false}, {u"", false},
    };
    for (const auto& c : cases) {
        qx::date d;
        EXPECT_EQ(qx::date::fromString(c.text, d), c.ok) << qx::string(c.text).toUtf8();
        if (c.ok) { EXPECT_EQ(d.toString(), qx::string(c.text)); }
    }
}

TEST(Time, FixedTimesAndParts) {
    EXPECT_EQ(qx::time::daystart(), qx::time(0, 0, 0));
    EXPECT_EQ(qx::time::lunchtime(), qx::time(12, 0, 0));
    EXPECT_TRUE(qx::time::midnight().isValid());
    // midnight() is the end of the day, later than its last millisecond, while daystart() is
    // 0:00:00.
    EXPECT_LT(qx::time(23, 59, 59, 999), qx::time::midnight());
    qx::time t(13, 45, 30);
    EXPECT_EQ(t.minuteOfDay(), 13 * 60 + 45);
    EXPECT_EQ(t.secondOfDay(), (13 * 60 + 45) * 60 + 30);
    // 24:00:00 is the upper limit, and one second more is invalid.
    EXPECT_FALSE(qx::time(24, 0, 1).isValid());
    EXPECT_FALSE(qx::time(12, 60, 0).isValid());
}

TEST(Time, Text) {
    // Seconds are required and fields need two digits. Milliseconds are printed only where there
    // are some. Refused rows have no text to compare, so back is null there and must not be read.
    struct { const char16_t* text; bool ok; const char16_t* back; } cases[] = {
        {u"13:45:30", true, u"13:45:30"}, {u"00:00:00.250", true, u"00:00:00.250"}, {u"24:00:00", true, u"24:00:00"},
        {u"24:00:01", false, nullptr}, {u"1:2:3", false, nullptr}, {u"12:00", false, nullptr},
    };
    for (const auto& c : cases) {
        qx::time t;
        EXPECT_EQ(qx::time::fromString(c.text, t), c.ok) << qx::string(c.text).toUtf8();
        if (c.ok) { EXPECT_EQ(t.toString(), qx::string(c.back)); }
    }
}

TEST(Timestamp, TextOrderAndArithmetic) {
    qx::timestamp a;
    ASSERT_TRUE(qx::timestamp::fromString(u"2024-02-28 23:30:00", a));
    EXPECT_EQ(a.toString(), qx::string(u"2024-02-28 23:30:00"));
    qx::timestamp b = a;
    b += qx::timeduration::fromSeconds(3600);
    EXPECT_EQ(b.toString(), qx::string(u"2024-02-29 00:30:00"));
    EXPECT_LT(a, b);
    EXPECT_EQ((b - a).nallminutes(), 60);
    EXPECT_FALSE(qx::timestamp::fromString(u"2024-02-28", a));
    EXPECT_TRUE(qx::timestamp::now().isValid());
    // Time zero is the start of 1970 in UTC, which is still 1969 in local time further west.
    EXPECT_EQ(qx::timestamp::fromTimer(0).date().year() >= 1969, true);
}

TEST(Timeduration, Parts) {
    qx::timeduration d = qx::timeduration::fromSeconds(12 * 60 + 7);
    d += qx::timeduration(500);
    // 727 seconds are 12 minutes and 7 seconds. The nall... calls give whole totals, seconds() the
    // rest within the minute, and the added 500 stay below a full second.
    EXPECT_EQ(d.nallminutes(), 12);
    EXPECT_EQ(d.seconds(), 7);
    EXPECT_EQ(d.nallseconds(), 727);
}

TEST(DateTimeConversions, ThroughGenericValues) {
    qx::genericValue v(D(2024, 3, 5));
    qx::string s;
    ASSERT_TRUE(v.getValue(s));
    EXPECT_EQ(s, qx::string(u"2024-03-05"));

    qx::genericValue text(qx::string(u"2024-03-05 13:45:30"));
    qx::timestamp ts;
    ASSERT_TRUE(text.getValue(ts));
    qx::genericValue stamp(ts);
    qx::date d;
    qx::time t;
    ASSERT_TRUE(stamp.getValue(d));
    ASSERT_TRUE(stamp.getValue(t));
    EXPECT_EQ(d, D(2024, 3, 5));
    EXPECT_EQ(t, qx::time(13, 45, 30));

    qx::genericValue bad(qx::string(u"not a date"));
    // A failed conversion must leave the target as it was.
    qx::date untouched = D(2000, 1, 1);
    EXPECT_FALSE(bad.getValue(untouched));
    EXPECT_EQ(untouched, D(2000, 1, 1));
}

TEST(Rounding, RoundAndCutOff) {
    // Halves round away from zero and cutting goes towards it: -2.5 gives -3 and -2. The decimal
    // value as written counts, although 0.29 * 100 falls just below 29 in binary. Negative places
    // work left of the point: with -301 the unit is 1e301, so 6e300 rounds up to it and cuts to 0.
    struct { double v; int n; double round; double cut; } cases[] = {
        {1.005, 2, 1.01, 1.0}, {2.5, 0, 3.0, 2.0}, {-2.5, 0, -3.0, -2.0}, {0.29, 2, 0.29, 0.29},
        {1234.5678, -2, 1200.0, 1200.0}, {-1.2349, 3, -1.235, -1.234}, {1e300, 5, 1e300, 1e300},
        // Place counts beyond 300 either way still round (they gave the value back unchanged).
        {123.0, -301, 0.0, 0.0}, {6e300, -301, 1e301, 0.0}, {-6e300, -301, -1e301, -0.0},
        {1.2e308, -308, 1e308, 1e308}, {1.7e308, -309, 0.0, 0.0}, {5.0, -2147483647 - 1, 0.0, 0.0},
        {1e-310, 301, 0.0, 0.0}, {1.6e-303, 303, 2e-303, 1e-303}, {0.25, 400, 0.25, 0.25},
        {5e-324, 2147483647, 5e-324, 5e-324}, {0.0, 2147483647, 0.0, 0.0},
    };
    for (const auto& c : cases) {
        // This comparison allows a few units in the last place and takes -0.0 and 0.0 as equal, so
        // the sign of a zero is not tested.
        EXPECT_DOUBLE_EQ(qx::roundImp(c.v, c.n), c.round) << c.v << " " << c.n;
        EXPECT_DOUBLE_EQ(qx::cutOffImp(c.v, c.n), c.cut) << c.v << " " << c.n;
    }
    EXPECT_DOUBLE_EQ(qx::round1(12.345), 12.3);
}

} // namespace

TEST(Timestamp, HugeDurationsThrowInsteadOfOverflowing) {
    qx::timestamp ts(qx::date(2020, 1, 1), qx::time(12, 0, 0));
    const qx::timestamp before = ts;
    EXPECT_THROW(ts += qx::timeduration(INT64_MAX), qx::exception);
    EXPECT_THROW(ts += qx::timeduration(INT64_MIN), qx::exception);
    // A += that throws must leave the timestamp unchanged.
    EXPECT_EQ(ts, before);
}

TEST(Time, TimesWithOutOfRangeFieldsCompareWithoutOverflow) {
    // Taken together these fields come to nearly 8e15 milliseconds, far beyond 32 bits but well
    // within 64.
    const qx::time big(INT_MAX, INT_MAX, INT_MAX, INT_MAX), small(1, 0, 0);
    EXPECT_GT(big.millisecondOfDay(), small.millisecondOfDay());
    EXPECT_TRUE(small < big);
}
