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
        bool got = !c.want;
        ASSERT_TRUE(runIn(context, c.text).getValue(got)) << c.text;
        EXPECT_EQ(got, c.want) << c.text;
    }
}

TEST(AngleOperators, ABareTypeArgumentIsNoStatement) {
    quietAsserts quiet;
    EXPECT_THROW(parse("<int>(\"1\", \"2\")"), qx::script::errParsingException);
}
