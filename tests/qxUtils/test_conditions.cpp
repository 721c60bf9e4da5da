// The condition language: what parses, and how values are tested.
#include <gtest/gtest.h>
#include <memory>
#include "qx/conditions.h"

using qx::conditions::condition;

namespace {

// Takes ownership of the parsed condition. Text that does not parse gives a null pointer, so
// callers check it before they use the result.
std::unique_ptr<condition> parse(const char16_t* text) { return std::unique_ptr<condition>(condition::parse(text)); }

} // namespace

TEST(Conditions, Tests) {
    // Each row parses its text, tests the value and expects the answer. The float rows turn on
    // rounding: 0.1f is about 0.1000000015 as a double, so compared that way it would be greater
    // than 0.1 and not equal to it. With the literal rounded to float as well, the two are equal.
    // The literal 1e39 is beyond the largest float, about 3.4e38, and still has to compare as
    // greater than 3e38f.
    const struct {
        const char16_t* text;
        qx::genericValue value;
        bool answer;
    } cases[] = {
        {u"> 5", qx::genericValue(6), true},
        {u"> 5", qx::genericValue(5), false},
        {u">= 5", qx::genericValue(5.0), true},
        {u"< -1.5e1", qx::genericValue(-16), true},
        {u"<= +2", qx::genericValue(qx::string(u" 2 ")), true},
        {u"= 3", qx::genericValue(qx::string(u"3.0")), true},
        {u"== abc", qx::genericValue(qx::string(u"abc")), true},
        {u"= \"ABC\"", qx::genericValue(qx::string(u"abc")), false},
        {u"!= 3", qx::genericValue(4), true},
        {u"<> 3", qx::genericValue(3), false},
        {u"!= 3", qx::genericValue(qx::string(u"x")), true},   // text against text "3"
        {u"> 5", qx::genericValue(), false},                   // empty fails every comparison
        {u"!= 5", qx::genericValue(), false},
        {u"> 5", qx::genericValue(std::vector<qx::genericValue>{}), false},
        {u"= 1", qx::genericValue(true), true},
        {u"< b", qx::genericValue(qx::string(u"a")), true},
        {u"= \"10\"", qx::genericValue(10), true},              // quoted: compared as text
        {u"= \"10.0\"", qx::genericValue(10), false},
        {u"in (1, 2, three)", qx::genericValue(2), true},
        {u"in (1, 2, three)", qx::genericValue(qx::string(u"three")), true},
        {u"IN (1)", qx::genericValue(4), false},
        {u"like \"ab*c?\"", qx::genericValue(qx::string(u"abxxcd")), true},
        {u"like ab*", qx::genericValue(qx::string(u"b")), false},
        {u"like *", qx::genericValue(qx::string(u"")), true},
        {u"like 1*", qx::genericValue(15), true},
        {u"like *b", qx::genericValue(qx::string(u"*ab")), true},  // a "*" in the value is a character
        {u"empty", qx::genericValue(), true},
        {u"empty", qx::genericValue(qx::string()), true},
        {u"Empty", qx::genericValue(0), false},
        {u"notempty", qx::genericValue(qx::string(u"x")), true},
        {u"> 1 and < 3", qx::genericValue(2), true},
        {u"> 1 && < 3", qx::genericValue(3), false},
        {u"< 1 or > 3", qx::genericValue(4), true},
        {u"< 1 || > 3", qx::genericValue(2), false},
        {u"not > 3", qx::genericValue(2), true},
        {u"!(> 1 and < 3)", qx::genericValue(2), false},
        {u"empty or (>= 0 and <= 100)", qx::genericValue(50), true},
        {u"> 0 and < 10 or = 20", qx::genericValue(20), true},  // and binds closer than or
        {u"= inf", qx::genericValue(qx::string(u"inf")), true},  // a word that is no finite number is text
        // A float compares with the literal as a float holds it, a double with the literal itself.
        {u"= 0.1", qx::genericValue(0.1f), true},
        {u"> 0.1", qx::genericValue(0.1f), false},
        {u"in (0.3, 0.1)", qx::genericValue(0.1f), true},
        {u"< 0.1", qx::genericValue(0.099999994f), true},
        {u"= 0.1", qx::genericValue(double(0.1f)), false},
        {u"< 1e39", qx::genericValue(3e38f), true},
        {u"= \"a \\\"q\\\" \\\\\"", qx::genericValue(qx::string(u"a \"q\" \\")), true},
    };
    for (const auto& c : cases) {
        // Names the condition in a failure message, since all rows share the same assertions.
        SCOPED_TRACE(qx::string(c.text).toUtf8());
        auto cond = parse(c.text);
        // Stops the test here on a refused text, because the next lines use the pointer.
        ASSERT_TRUE(cond);
        EXPECT_EQ(cond->test(c.value), c.answer);
        // The condition gives back its text exactly as written: "<= +2" keeps its plus sign and
        // "IN (1)" its capitals.
        EXPECT_EQ(cond->text(), qx::string(c.text));
    }
}

TEST(Conditions, Refused) {
    // Between them these miss an operand, an operator, a bracket or a closing quote, or have
    // something left over after a complete condition, as in "> 5 > 6". The parser has to use up
    // the whole text and must not settle for a valid beginning.
    for (const char16_t* text : {u"", u"   ", u">", u"5", u"> 5 and", u"and > 5", u"(> 5", u"> 5)", u"in 1, 2", u"in (1,)",
                                 u"in ()", u"like", u"> \"open", u"> 5 > 6", u"& > 5", u"| > 5", u"not",
                                 u"empty notempty", u"> 1 or or > 2"}) {
        SCOPED_TRACE(qx::string(text).toUtf8());
        EXPECT_EQ(parse(text), nullptr);
    }
}

TEST(Conditions, DeepNestingIsRefusedNotOverflowed) {
    // The brackets balance and the inner condition is valid, so depth is the one reason to refuse
    // this text. A parser that calls itself for each bracket would otherwise run out of stack.
    qx::string deep(100000, u'(');
    deep += u"> 1";
    deep += qx::string(100000, u')');
    EXPECT_EQ(parse(deep.c_str()), nullptr);
    qx::string nots;
    // Negation nests without any brackets, so a limit that counted brackets alone would let this
    // text through.
    for (int i = 0; i < 100000; ++i) nots += u"! ";
    nots += u"> 1";
    EXPECT_EQ(parse(nots.c_str()), nullptr);

    // Fifty levels must still parse and give the right answer, which keeps the depth limit from
    // being set too low for ordinary conditions. The exact limit is left open between the two
    // sizes.
    qx::string fine(50, u'(');
    fine += u"> 1";
    fine += qx::string(50, u')');
    auto c = parse(fine.c_str());
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->test(qx::genericValue(2)));
}
