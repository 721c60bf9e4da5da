// The date module and the date calculation: parts, texts, month ends, leap years, counts.
#include "qx/datetime.h"
#include "qxScriptDate.h"
#include "test_mod_support.h"

using namespace modtest;
using qx::script::dateCalculation;
using qx::script::scriptcontext;

namespace {

// Builds the statement directly, without parsing a whole script. types holds "date" and the unit,
// params the script texts for the date and the count; operation 1 adds and 2 subtracts. The
// returned pointer owns the statement.
scripttest::stmtPtr calculation(std::vector<const char*> types, std::vector<const char*> params, int operation) {
    std::vector<qx::string> t, p;
    for (const char* s : types) t.push_back(u16(s));
    for (const char* s : params) p.push_back(u16(s));
    return scripttest::stmtPtr(dateCalculation::createFrom(t, p, 0, static_cast<dateCalculation::sign>(operation)));
}

// What creation reported before it threw false; "<created>" when it did not throw.
std::string creationReport(std::vector<const char*> types, std::vector<const char*> params) {
    // Must be in place before creation runs, because the reports are read back from it. Only a
    // thrown bool is turned into a report; another exception type, such as a parsing error, passes
    // through to the caller.
    scripttest::quietAsserts quiet;
    try {
        calculation(types, params, 1);
    } catch (bool) {
        return scripttest::quietAsserts::texts().empty() ? "<no report>" : u8(scripttest::quietAsserts::texts().back());
    }
    return "<created>";
}

} // namespace

TEST(ModDate, PartsOfADate) {
    scriptcontext context;
    // Day of the year: 31 + 29 + 5 = 65. 2024 began on a Monday, so day 65 lies in week (65 - 1) /
    // 7 + 1 = 10.
    setVar(context, "d", qx::genericValue(qx::date(2024, 3, 5)));  // a Tuesday in ISO week 10
    // Weekdays run from 1 for Monday to 7 for Sunday. 30 December 2024 is a Monday whose ISO week
    // already belongs to 2025, hence week 1.
    struct row {
        const char* script;
        int32_t expected;
    } rows[] = {
        {"date_year(d)", 2024},      {"date_month(d)", 3},     {"date_dayofmonth(d)", 5},
        {"date_weekofyear(d)", 10},  {"date_dayofyear(d)", 65}, {"date_dayofweek(d)", 2},
        {"date_dayofweek(\"2024-03-04\", \"ignored\")", 1},  // Monday, numbered 0 by the library
        {"date_dayofweek(\"2024-03-10\")", 7},
        {"date_weekofyear(\"2024-12-30\")", 1},
        {"date_dayofyear(\"2023-12-31\")", 365},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        qx::genericValue v = run(r.script, context);
        // Has to stop the test on a wrong type, since the next line dereferences the typed
        // pointer.
        ASSERT_TRUE(v.is<int32_t>());
        EXPECT_EQ(*v.ptr<int32_t>(), r.expected);
    }
    // A result that already holds a text keeps that type, and the year is converted to fit it.
    qx::genericValue held(qx::string(u"text"));
    runInto("date_year(d)", context, held);
    ASSERT_TRUE(held.is<qx::string>());
    EXPECT_EQ(text(held), "2024");
}

TEST(ModDate, TextsOfADate) {
    scriptcontext context;
    setVar(context, "d", qx::genericValue(qx::date(2024, 3, 5)));
    // A year below 1000 shows that the text pads it to four digits, and day and month to two.
    setVar(context, "early", qx::genericValue(qx::date(987, 1, 9)));
    struct row {
        const char* script;
        const char* expected;
    } rows[] = {
        {"date_aslocalestring(d)", "05.03.2024"},
        {"date_assybasedate(d)", "'2024-03-05'"},
        {"date_aslocalestring(early)", "09.01.0987"},
        {"date_assybasedate(\"1999-12-31\")", "'1999-12-31'"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        // Unlike date_year, which adapts to the type already held, the text functions replace the
        // number with a string.
        qx::genericValue v(int32_t(5));  // the text replaces a number
        runInto(r.script, context, v);
        ASSERT_TRUE(v.is<qx::string>());
        EXPECT_EQ(text(v), r.expected);
    }
}

TEST(ModDate, FixedDatesIgnoreParameters) {
    qx::genericValue v = run("korvexinidate(\"x\", \"y\")");
    ASSERT_TRUE(v.is<qx::date>());
    EXPECT_EQ(*v.ptr<qx::date>(), qx::date::korvexIniDate());
    v = run("today(\"x\")");
    ASSERT_TRUE(v.is<qx::date>());
    // The value changes from day to day, so only its validity can be checked.
    EXPECT_TRUE(v.ptr<qx::date>()->isValid());
}

TEST(ModDate, FailuresOfTheModule) {
    scriptcontext context;
    // One result serves both scripts, so "kept" must survive each failure. The second text has the
    // form of a date, but 2023 has no 29 February.
    qx::genericValue result(qx::string(u"kept"));
    for (const char* script : {"date_year(\"not a date\")", "date_assybasedate(\"2023-02-29\")"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(runFailure(script, context, result),
                  execFailure(script, "Missing or invalid date-provider"));
        EXPECT_EQ(text(result), "kept");
    }
    qx::genericValue small(int16_t(1));  // a date does not fit a short
    EXPECT_EQ(runFailure("today()", context, small), "Error executing script \"today()\" ");
    scripttest::quietAsserts quiet;
    EXPECT_EQ(parseFailure("date_month()"), "Error parsing date_month()");
}

TEST(ModDate, CalculationAcrossMonthEndsAndLeapYears) {
    // Months and years clamp to the last day of the target month: 31 January plus one month is 29
    // February in 2024 and 28 February in 2023. 29 February 2024 less four years stays the 29th,
    // as 2020 is a leap year too. The spellings "Days" and "MONTHS" show that case does not
    // matter.
    struct row {
        const char* start;
        const char* unit;
        int operation;
        const char* count;
        qx::date expected;
    } rows[] = {
        {"2024-02-28", "days", 1, "1", {2024, 2, 29}},
        {"2023-02-28", "days", 1, "1", {2023, 3, 1}},
        {"2024-03-01", "days", 2, "1", {2024, 2, 29}},
        {"2024-12-31", "Days", 1, "1", {2025, 1, 1}},
        {"2024-02-26", "weeks", 1, "1", {2024, 3, 4}},
        {"2024-01-31", "months", 1, "1", {2024, 2, 29}},
        {"2023-01-31", "MONTHS", 1, "1", {2023, 2, 28}},
        {"2024-03-31", "months", 2, "1", {2024, 2, 29}},
        {"2024-02-29", "years", 1, "1", {2025, 2, 28}},
        {"2024-02-29", "years", 2, "4", {2020, 2, 29}},
        {"2024-03-05", "days", 1, "0", {2024, 3, 5}},
        {"2024-03-01", "days", 2, "-1", {2024, 3, 2}},     // a negative count turns the direction
        {"2024-03-31", "months", 1, "-1", {2024, 2, 29}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(std::string(r.start) + " " + r.unit + " " + r.count);
        // "d" and "n" are variable names that are looked up on execution, so the context can be
        // filled after the statement is built. Both values are texts and must be read as a date
        // and a number.
        scripttest::stmtPtr s = calculation({"date", r.unit}, {"d", "n"}, r.operation);
        ASSERT_TRUE(s);
        scriptcontext context;
        setVar(context, "d", qx::genericValue(qx::string(u16(r.start))));
        setVar(context, "n", qx::genericValue(qx::string(u16(r.count))));
        qx::genericValue v(qx::string(u"held a text"));  // always replaced by a date
        s->exec(context, v);
        ASSERT_TRUE(v.is<qx::date>());
        EXPECT_EQ(*v.ptr<qx::date>(), r.expected) << u8(v.ptr<qx::date>()->toString());
    }
}

TEST(ModDate, CalculationBeyondTheCalendarIsAnError) {
    // 3000000000 is above the 32-bit limit of 2147483647; the count must end in an error, not wrap
    // round to some other valid date.
    scripttest::stmtPtr s = calculation({"date", "days"}, {"\"2024-03-05\"", "\"3000000000\""}, 1);
    scriptcontext context;
    const std::string f = failure([&] { s->exec(context); });
    EXPECT_EQ(f.rfind("Error executing script", 0), 0u) << f;
    EXPECT_NE(f.find("date out of range"), std::string::npos) << f;
}

// The rows pin the order of the checks: quantity, then unit, then date. With both values bad the
// quantity is reported; "workdays" with a good count is refused before its bad date is noticed,
// but a bad count still comes first.
TEST(ModDate, CalculationFailuresInEvaluationOrder) {
    struct row {
        const char* unit;
        std::vector<const char*> params;
        const char* message;
    } rows[] = {
        {"days", {"\"nodate\"", "\"x\""}, "unable to retrieve quantity"},
        {"days", {"\"nodate\"", "\"1\""}, "unable to retrieve date"},
        {"workdays", {"\"nodate\"", "\"1\"", "\"x\""}, "unsupported calctype"},
        {"workdays", {"\"2024-03-05\"", "\"nonumber\""}, "unable to retrieve quantity"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.message);
        scripttest::stmtPtr s = calculation({"date", r.unit}, r.params, 1);
        ASSERT_TRUE(s);
        // Runs the clone instead of the original, so the copy must carry the unit and the
        // parameters with it.
        scripttest::stmtPtr copy(s->clone());
        scriptcontext context;
        qx::genericValue result(qx::string(u"kept"));
        EXPECT_EQ(failure([&] { copy->exec(context, result); }), "Error executing script \"\" (" + std::string(r.message) + ")");
        EXPECT_EQ(text(result), "kept");
    }
}

TEST(ModDate, CalculationCreationReports) {
    // Both the type and the parameter lists are too short here; the parameter count is checked
    // first.
    EXPECT_EQ(creationReport({"date"}, {"d"}), "dateCalculation::createFrom: number of parameters < 2");
    EXPECT_EQ(creationReport({"date"}, {"d", "n"}), "dateCalculation::createFrom: missing second datatype");
    // Units are plural only, so the singular "day" is refused.
    EXPECT_EQ(creationReport({"date", "day"}, {"d", "n"}), "dateCalculation::createFrom: error parsing \"day\"");
    EXPECT_EQ(creationReport({"date", "weeks"}, {"d", "getvar(x"}), "<created>");
    // Creation accepts "workdays" although execution refuses it as an unsupported calctype.
    EXPECT_EQ(creationReport({"date", "workdays"}, {"d", "n", "w"}), "<created>");
    EXPECT_EQ(creationReport({"date", "years"}, {"d", "n", "\"ignored\""}), "<created>");
    // A text that yields no statement: the parser's own error passes.
    scripttest::quietAsserts quiet;
    // Calls calculation directly because this error is an exception object, not the bool that
    // creationReport turns into text.
    EXPECT_THROW(calculation({"date", "days"}, {"d", "nosuchfunction(1)"}, 1), qx::script::errParsingException);

    scripttest::stmtPtr s = calculation({"date", "Months"}, {"d", "n"}, 2);
    // The pointer holds the base type, and the cast gives access to unit() and operation(); it
    // also proves which class was created.
    auto* calc = dynamic_cast<dateCalculation*>(s.get());
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->unit(), dateCalculation::inMonths);
    EXPECT_EQ(calc->operation(), 2);
}
