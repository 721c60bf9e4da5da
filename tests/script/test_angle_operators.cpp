// The comparison operators whose names begin with "<" still take their type argument.
#include <gtest/gtest.h>
#include "testModule.h"

using namespace scripttest;

TEST(AngleOperators, TypeArgumentFollowsTheOperatorsOwnBracket) {
    struct { const char* text; bool want; } cases[] = {
        {"<<int>(\"1\", \"2\")", true},   {"<<int>(\"2\", \"2\")", false},
        {"<=<int>(\"2\", \"2\")", true},  {"<=<int>(\"3\", \"2\")", false},
        {"< <double>(\"1.5\", \"2\")", true},  // blanks in the head are dropped first
        {"><int>(\"3\", \"2\")", true},   {">=<string>(\"b\", \"a\")", true},
    };
    for (auto& c : cases) {
        qx::script::scriptcontext context;
        // Starts as the opposite of the expected value, so a getValue that reports success without
        // writing got still fails the comparison below.
        bool got = !c.want;
        ASSERT_TRUE(runIn(context, c.text).getValue(got)) << c.text;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(AngleOperators, ABareTypeArgumentIsNoStatement) {
    // Must be alive before parse runs: its constructor diverts assertion reports to a list, and
    // its destructor puts the previous handler back.
    quietAsserts quiet;
    EXPECT_THROW(parse("<int>(\"1\", \"2\")"), qx::script::errParsingException);
}

// Conditions are operands: the symbol of "<", "<=", ">" and ">=" holds no angle bracket of the
// statement around it, which still splits its parameters where they are.
TEST(AngleOperators, TheSymbolsWorkAsOperands) {
    struct { const char* text; const char* want; } cases[] = {
        {"if(<<int>(\"1\", \"2\"), return(\"y\"), return(\"n\"))", "y"},
        {"if(<=<int>(\"3\", \"2\"), return(\"y\"), return(\"n\"))", "n"},
        {"if(><int>(\"3\", \"2\"), return(\"y\"), return(\"n\"))", "y"},
        {"if(>=<string>(\"a\", \"b\"), return(\"y\"), return(\"n\"))", "n"},
        {"if(and(< <double>(\"1.5\", \"2\"), > = <int>(\"2\", \"2\")), return(\"y\"), return(\"n\"))", "y"},
        {"return(strcat(<<int>(\"1\", \"2\"), \"|\", ><int>(\"1\", \"2\")))", "true|false"},
    };
    for (auto& c : cases) {
        // A fresh context for each case, so that a value returned by an earlier case cannot be
        // found below and hide a missing return.
        qx::script::scriptcontext context;
        ASSERT_NO_THROW(runIn(context, c.text)) << c.text;
        // The result of runIn is ignored; the value is read from the context, where return leaves
        // it under returnparam.
        const qx::genericValue* returned = context.findParameter(qx::script::scriptcontext::returnparam());
        ASSERT_NE(returned, nullptr) << c.text;
        EXPECT_EQ(textOf(*returned), c.want) << c.text;
    }
}

TEST(AngleOperators, AnOperandSymbolLeavesTheSplitAsItWas) {
    // testFactory turns f into a recorded statement that keeps its parameter texts unparsed. The
    // comma in (a, b) belongs to the inner operand, so the split gives three parameters, not four.
    stmtPtr s = parse("f(<=<int>(a, b), <x>, c)");
    auto* r = dynamic_cast<recorded*>(s.get());
    ASSERT_NE(r, nullptr);
    // Stops the test on a wrong count, since the lines below index up to 2.
    ASSERT_EQ(r->params.size(), 3u);
    EXPECT_EQ(u8(r->params[0]), "<=<int>(a, b)");
    EXPECT_EQ(u8(r->params[1]), "<x>");
    EXPECT_EQ(u8(r->params[2]), "c");
}
