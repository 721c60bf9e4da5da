// The math module: angle units, inverses, tolerance comparison, remainder, square root.
#include <cmath>
#include <numbers>
#include "test_mod_support.h"

using namespace modtest;
using qx::script::scriptcontext;

// Values outside a function's domain, such as asin of 2 or a remainder by 0, give NaN and no
// failure. The remainder takes the sign of the first value: -7 = -2 * 3 - 1, so the result is -1
// and not 2.
TEST(ModMath, NumberResults) {
    const double nan = std::nan("");
    struct row {
        const char* script;
        double expected;
    } rows[] = {
        {"sin<deg>(\"30\")", 0.5},
        {"sin<DEG>(\"30\")", 0.5},
        {"sin<rad>(\"30\")", std::sin(30.0)},
        {"sin<degree>(\"30\")", std::sin(30.0)},  // only "deg" means degrees
        {"cos<deg>(\"60\")", 0.5},
        {"tan<deg>(\"45\")", 1.0},
        {"tan<rad>(\"0.5\")", std::tan(0.5)},
        {"asin<deg>(\"0.5\")", 30.0},
        {"acos<deg>(\"0\")", 90.0},
        {"atan<rad>(\"1\")", std::numbers::pi / 4},
        {"atan<deg>(\"-1\")", -45.0},  // no folding into a fixed range
        {"asin<deg>(\"2\")", nan},
        {"mod(\"-7\", \"3\")", -1.0},
        {"mod(\"7.5\", \"2\")", 1.5},
        {"mod(\"1\", \"0\")", nan},
        {"sqrt(\"16\")", 4.0},
        {"sqrt(\"-4\")", nan},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        scriptcontext context;
        // The result variable starts with a text, so the type check below fails if a function
        // leaves the old value or type in place.
        qx::genericValue v(qx::string(u"held a text"));
        runInto(r.script, context, v);
        ASSERT_TRUE(v.is<double>());  // every result replaces the previous type
        const double got = *v.ptr<double>();
        // NaN is not near anything, not even itself, so it needs its own check. The others get a
        // tolerance because converting degrees rounds: the sine of 30 degrees need not be exactly
        // 0.5.
        if (std::isnan(r.expected)) EXPECT_TRUE(std::isnan(got)) << got;
        else EXPECT_NEAR(got, r.expected, 1e-12);
    }
}

// The first pair differs by 0.05, within 0.1, the second by 0.2. Equal values pass with tolerance
// 0, so the limit itself counts as equal.
TEST(ModMath, ToleranceComparison) {
    struct row {
        const char* script;
        bool expected;
    } rows[] = {{"dbleq(\"1.0\", \"1.05\", \"0.1\")", true}, {"dbleq(\"1.0\", \"1.2\", \"0.1\")", false}, {"dbleq(\"-3\", \"-3\", \"0\")", true}};
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        scriptcontext context;
        // Starting from a double shows that the result becomes a bool.
        qx::genericValue v(1.5);
        runInto(r.script, context, v);
        ASSERT_TRUE(v.is<bool>());
        EXPECT_EQ(*v.ptr<bool>(), r.expected);
    }
}

// Parameters are read from left to right and the first unreadable one ends the call. With "x", "y"
// and "z" all unreadable, dbleq reports value1; each following row repairs one more parameter.
TEST(ModMath, UnreadableNumbersFailInParameterOrder) {
    struct row {
        const char* script;
        const char* message;
    } rows[] = {
        {"sin<deg>(\"x\")", "Angle not given"},
        {"acos<rad>(\"x\")", "Value not given"},
        {"dbleq(\"x\", \"y\", \"z\")", "Error retrieving value1"},
        {"dbleq(\"1\", \"y\", \"z\")", "Error retrieving value2"},
        {"dbleq(\"1\", \"2\", \"z\")", "Error retrieving tolerance"},
        {"mod(\"x\", \"1\")", "Error retrieving value1"},
        {"mod(\"1\", \"\")", "Error retrieving value2"},
        {"sqrt(\"x\")", "Error retrieving value"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        scriptcontext context;
        expectFailureKeepsResult(r.script, r.message, context);
    }
}

// Rows with a report expect exactly one diagnostic from the creation function besides the parse
// error; for the others only the parse error is checked.
TEST(ModMath, MalformedCallsDoNotParse) {
    scripttest::quietAsserts quiet;
    struct row {
        const char* script;
        const char* report;  // the creation function's diagnostic, when it has one
    } rows[] = {
        {"sin(\"30\")", "anglefunc::createFrom: missing datatype"},
        {"atan(\"1\")", "angleinvfunc::createFrom: missing datatype"},
        {"sin<deg>()", "anglefunc::createFrom: number of parameters < 1"},
        {"asin<deg>()", "anglefunc::createFrom: number of parameters < 1"},
        {"dbleq(\"1\", \"2\")", nullptr},
        {"mod(\"1\")", nullptr},
        {"sqrt()", nullptr},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        // The collected texts are shared between the rows, so they are emptied before each parse;
        // otherwise the count below would include those of earlier rows.
        scripttest::quietAsserts::texts().clear();
        const std::string f = failure([&] { scripttest::parse(r.script); });
        // Searching backwards from position 0 can match only at the start, so this checks that the
        // message begins with the failed script.
        EXPECT_EQ(f.rfind("Error parsing " + std::string(r.script), 0), 0u) << f;
        if (r.report) {
            // The count is asserted first because the next line reads element 0.
            ASSERT_EQ(scripttest::quietAsserts::texts().size(), 1u);
            EXPECT_EQ(u8(scripttest::quietAsserts::texts()[0]), r.report);
        }
    }
    EXPECT_NE(parseFailure("dbleq(\"1\", \"2\")").find("dbleq: Number of parameters < 3"), std::string::npos);
}
