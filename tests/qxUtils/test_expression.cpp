/*
 * Evaluates arithmetic texts with qx::expression and checks that each either gives its number or
 * is rejected as a whole, with result 0 and an error message.
 */
#include <gtest/gtest.h>
#include "qx/expression.h"

namespace {

// For a row that is not valid, value is not compared.
struct exprCase {
    const char16_t* text;
    bool valid;
    double value;
};

TEST(expression, evaluatesOrRejects) {
    // A comma only separates arguments, so "1,5" is rejected while max(3, 7, 5) works. Unknown
    // names and functions are rejected too.
    const exprCase cases[] = {
        {u"1+2*3", true, 7},         {u"(1+2)*3", true, 9},    {u"2^10", true, 1024},
        {u"-4/8", true, -0.5},       {u"1.5e2", true, 150},    {u"max(3, 7, 5)", true, 7},
        {u"3 > 2 ? 10 : 20", true, 10}, {u"sqrt(16)", true, 4},
        {u"", false, 0},             {u"1+", false, 0},        {u"x*2", false, 0},
        {u"1/0", false, 0},          {u"1,5", false, 0},       {u"sqrt(-1)", false, 0},
        {u"system(1)", false, 0},
        // A step without a number result stays one when min, max, sign or a comparison takes it.
        {u"min(3, sqrt(-1))", false, 0}, {u"max(0, sqrt(-1))", false, 0}, {u"sign(0/0)", false, 0},
        {u"sqrt(-1) < 1 ? 5 : 7", false, 0}, {u"acos(2) != 1", false, 0},
    };
    for (const exprCase& c : cases) {
        qx::expression e{qx::string(c.text)};
        EXPECT_EQ(e.isValid(), c.valid) << qx::string(c.text).toUtf8();
        if (c.valid) EXPECT_DOUBLE_EQ(e.result(), c.value) << qx::string(c.text).toUtf8();
        else {
            // A rejected text still has a defined result, so callers must ask isValid() to tell it
            // from a true 0.
            EXPECT_EQ(e.result(), 0.0);
            EXPECT_FALSE(e.error().empty());
        }
    }
}

} // namespace
