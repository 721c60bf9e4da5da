// and / && and or / ||: answers, short-circuit evaluation, conversion failures.
#include "test_ops_util.h"

using namespace opstest;

TEST(OpsLogic, Answers) {
    // Operands are read as bool: "1", "TRUE", "7" and "2.5" count as true, "0" as false. One false
    // operand decides an and wherever it stands, and one true operand an or.
    const std::pair<const char*, const char*> cases[] = {
        {R"(and("true", "true"))", "bool:true"},
        {R"(and("true", "true", "true"))", "bool:true"},
        {R"(and("true", "false", "true"))", "bool:false"},
        {R"(&&("1", "0"))", "bool:false"},
        {R"(and<int>("TRUE", "7"))", "bool:true"},  // type arguments are not read
        {R"(or("false", "false", "false"))", "bool:false"},
        {R"(or("false", "true"))", "bool:true"},
        {R"(||("0", "2.5"))", "bool:true"},
        {R"(or(isequal<int>("1", "2"), issmaller<int>("1", "2")))", "bool:true"},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(showRun(text), expected);
    }
}

TEST(OpsLogic, StopsAtTheDecidingOperand) {
    // The later operands would fail; they are not run.
    EXPECT_EQ(showRun(R"(and("false", tfail(never)))"), "bool:false");
    EXPECT_EQ(showRun(R"(or("true", tfail(never), nosuchvariable))"), "bool:true");
    scriptcontext context;
    // n records whether setvar ran: it stays 0 when the operand is skipped.
    context.setParameter(u"n", qx::genericValue(int32_t(0)));
    EXPECT_EQ(showRun(R"(and("false", setvar(n, "1")))", &context), "bool:false");
    EXPECT_EQ(show(context.parameter(u"n")), "int:0");
    // "false" does not settle an or, so setvar runs, and its value 2 read as bool gives the
    // answer.
    EXPECT_EQ(showRun(R"(or("false", setvar(n, "2")))", &context), "bool:true");
    EXPECT_EQ(show(context.parameter(u"n")), "int:2");
}

TEST(OpsLogic, Failures) {
    struct failCase {
        const char* text;
        // The statement named in the error, or null when it is the whole text. After a createvar
        // in the same text, only the and/or statement is named.
        const char* failing;
        const char* last;  // innermost text of the chain
    };
    // Operands are converted from left to right as they are reached, so or(e, "true") fails on the
    // empty e before the true operand can decide.
    const failCase cases[] = {
        {R"(and("true", "maybe"))", nullptr, "unable to convert condition to bool"},
        {R"(or("false", "false", ""))", nullptr, "unable to convert condition to bool"},
        {R"(createvar(e); and("true", e))", R"(and("true", e))", "unable to convert condition to bool"},
        {R"(createvar(e); or(e, "true"))", R"(or(e, "true"))", "unable to convert condition to bool"},
    };
    for (const failCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(failureOf(c.text), execFailure(c.failing ? c.failing : c.text, c.last));
    }
    // An operand's own error passes through unchanged.
    EXPECT_EQ(chainOf([] { run(R"(and("true", tfail(inner)))"); }).back(),
              R"~(Error executing script "tfail(inner)" (inner))~");
}

TEST(OpsLogic, ResultBecomesBool) {
    // Unlike the operator templates, which convert into the type the result already holds, and and
    // or replace it: the text becomes bool:true here and the int 5 becomes bool:false below.
    EXPECT_EQ(show(run(R"(and("true", "true"))", nullptr, qx::genericValue(qx::string(u"was text")))), "bool:true");
    EXPECT_EQ(show(run(R"(or("false", "false"))", nullptr, qx::genericValue(int32_t(5)))), "bool:false");
}
