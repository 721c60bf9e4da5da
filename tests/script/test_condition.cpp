// The condition module: conditions made from text, shared between copies, and tested.
#include "qx/conditions.h"
#include "test_obj_support.h"

using namespace qx::script;
using namespace objtest;

using conditionPtr = qx::sharedPtr<qx::conditions::condition>;

// The range is strict at its upper end: 3 and 2.5 lie between 2 and 10 and pass, 10 itself fails.
// The text "5" is compared as a number, while an empty value and a bool answer false without
// raising an error.
TEST(Condition, CreateAndTest) {
    scriptcontext run;
    conditionPtr c = as<conditionPtr>(runScript(run, "condition_create(\"> 2 and < 10\")"));
    ASSERT_TRUE(c);
    put(run, u"c", c);
    const std::pair<qx::genericValue, bool> cases[] = {
        {qx::genericValue(3), true},  {qx::genericValue(10), false},           {qx::genericValue(2.5), true},
        {qx::genericValue(qx::string(u"5")), true}, {qx::genericValue(), false}, {qx::genericValue(true), false},
    };
    for (const auto& [value, answer] : cases) {
        // The trace names the type of the tested value, since the rows differ mainly in type and
        // share one expectation.
        SCOPED_TRACE(value.type().name());
        put(run, u"v", value);
        EXPECT_EQ(as<bool>(runScript(run, "condition_istrue(c, v)")), answer);
    }
}

TEST(Condition, CopiesShareTheCondition) {
    scriptcontext run;
    put(run, u"c", as<conditionPtr>(runScript(run, "condition_create(\"in (a, b)\")")));
    conditionPtr held = as<conditionPtr>(run.parameter(qx::scString(u"c")));
    put(run, u"copy", run.parameter(qx::scString(u"c")));
    // Comparing the raw pointers proves the sharing; equal answers alone would also come from two
    // separate but equal conditions.
    EXPECT_EQ(as<conditionPtr>(run.parameter(qx::scString(u"copy"))).get(), held.get());
    EXPECT_TRUE(as<bool>(runScript(run, "condition_istrue(copy, \"a\")")));
    EXPECT_FALSE(as<bool>(runScript(run, "condition_istrue(c, \"c\")")));
}

TEST(Condition, AnswerReplacesTheResult) {
    scriptcontext run;
    put(run, u"c", as<conditionPtr>(runScript(run, "condition_create(\"notempty\")")));
    scripttest::stmtPtr s = scripttest::parse("condition_istrue(c, \"x\")");
    // The old text must be gone afterwards: exec writes its answer into a result that already
    // holds a value of another type.
    qx::genericValue result(qx::string(u"old"));
    s->exec(run, result);
    EXPECT_TRUE(as<bool>(result));
}

TEST(Condition, Failures) {
    scriptcontext run;
    put(run, u"list", std::vector<qx::genericValue>{});
    // This variable has the right type but holds a null pointer, so it must fail just like a value
    // of the wrong type.
    put(run, u"empty", conditionPtr());
    put(run, u"c", as<conditionPtr>(runScript(run, "condition_create(\"empty\")")));
    EXPECT_EQ(failureOf(run, "condition_create(list)"), "Error retrieving conditionstring");
    EXPECT_EQ(failureOf(run, "condition_create(\"> \")"), "Error parsing conditionstring");
    EXPECT_EQ(failureOf(run, "condition_create(\"\")"), "Error parsing conditionstring");
    EXPECT_EQ(failureOf(run, "condition_istrue(\"> 1\", \"2\")"), "Error retrieving condition");
    EXPECT_EQ(failureOf(run, "condition_istrue(empty, \"2\")"), "Error retrieving condition");
    // The condition is checked before the value is evaluated. Otherwise tfail would run first and
    // its own error would show up here, as it does on the next line, where the condition is valid.
    EXPECT_EQ(failureOf(run, "condition_istrue(empty, tfail(x))"), "Error retrieving condition");
    EXPECT_EQ(failureOf(run, "condition_istrue(c, tfail(inner))"), "inner");

    // A failed create leaves the result untouched.
    scripttest::stmtPtr bad = scripttest::parse("condition_create(\"(\")");
    qx::genericValue result(7);
    EXPECT_THROW(bad->exec(run, result), scriptExecException);
    EXPECT_EQ(as<int>(result), 7);

    // Too few parameters are refused while parsing, before there is a statement to execute.
    EXPECT_NE(parseFailureOf("condition_istrue(c)").find("condition_istrue: Number of parameters < 2"), std::string::npos);
    EXPECT_NE(parseFailureOf("condition_create()").find("condition_create: Number of parameters < 1"), std::string::npos);
}
