// The time module: fixed times and the parts of a time of day.
#include "qx/datetime.h"
#include "test_mod_support.h"

using namespace modtest;
using qx::script::scriptcontext;

// Reads hours, minutes and running totals out of times, and pins the fixed times of day with their
// failures. Times reach the statements as typed variables, as texts such as "07:08:09" or as the
// result of a nested statement. Surplus parameters are accepted and ignored.
TEST(ModTime, PartsOfATime) {
    scriptcontext context;
    // 13:45:30 is minute 13 * 60 + 45 = 825 of the day and second 825 * 60 + 30 = 49530.
    setVar(context, "t", qx::genericValue(qx::time(13, 45, 30)));
    struct row {
        const char* script;
        int32_t expected;
    } rows[] = {
        {"time_hour(t)", 13},
        {"time_minute(t, \"ignored\")", 45},
        {"time_second(t)", 30},
        {"time_minuteofday(t)", 13 * 60 + 45},
        {"time_secondofday(t)", (13 * 60 + 45) * 60 + 30},
        {"time_hour(\"07:08:09\")", 7},
        {"time_secondofday(midnight())", 24 * 3600},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        qx::genericValue v = run(r.script, context);
        ASSERT_TRUE(v.is<int32_t>());
        EXPECT_EQ(*v.ptr<int32_t>(), r.expected);
    }
}

// Midnight is the end of the day, 24:00:00, and so differs from daystart at 0:00:00; its second of
// the day is 86400, not 0.
TEST(ModTime, FixedTimesIgnoreParameters) {
    struct row {
        const char* script;
        qx::time expected;
    } rows[] = {
        {"daystart()", {0, 0, 0}}, {"lunchtime(\"x\")", {12, 0, 0}}, {"midnight(\"x\", \"y\")", {24, 0, 0}}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        qx::genericValue v = run(r.script);
        ASSERT_TRUE(v.is<qx::time>());
        EXPECT_EQ(*v.ptr<qx::time>(), r.expected);
    }
    scriptcontext context;
    // A held text keeps its type, so the time arrives written out.
    qx::genericValue held(qx::string(u"text"));
    runInto("lunchtime()", context, held);
    EXPECT_EQ(text(held), "12:00:00");
}

TEST(ModTime, Failures) {
    scriptcontext context;
    qx::genericValue result(qx::string(u"kept"));
    EXPECT_EQ(runFailure("time_minute(\"25:00:00\")", context, result),
              "Error executing script \"time_minute(\"25:00:00\")\" (Missing or invalid time-provider)");
    EXPECT_EQ(text(result), "kept");
    // A time does not convert to int16_t: the run fails without a detail, and the held 1 stays.
    qx::genericValue small(int16_t(1));
    EXPECT_EQ(runFailure("daystart()", context, small), "Error executing script \"daystart()\" ");
    EXPECT_EQ(*small.ptr<int16_t>(), 1);
    scripttest::quietAsserts quiet;
    EXPECT_EQ(parseFailure("time_hour()"), "Error parsing time_hour()");
}
