// The string module: results, bounds, failures and the types results take.
#include <cstdint>
#include "test_mod_support.h"

using namespace modtest;
using qx::script::scriptcontext;

// Runs the string statements as scripts and pins their results, the type a result takes and the
// texts of their failures. Most tests are tables: a row is parsed and run through the helpers, and
// SCOPED_TRACE adds its script to the message of a failing check. A context is set up by hand
// where a script needs a variable, such as an array that converts to no text. Run into a result
// that already holds a value, strlen and strcat convert to the held type, while strfind replaces
// it with its own.
TEST(ModString, TextResults) {
    // In substr a missing, negative or unreadable length runs to the end, a length past the end is
    // cut, and 0 gives an empty text: start 2 with length 10 on "abcdef" gives "cdef".
    // strdelspaces removes blanks and tabs and reads its second parameter without regard to case;
    // a word it does not know, such as "both", or an empty one leaves the text unchanged.
    struct row {
        const char* script;
        const char* expected;
    } rows[] = {
        {R"(strcat("a", "b", "c"))", "abc"},
        {R"(strcat("", strupper("xY")))", "XY"},
        {R"(strlower("AbC ÄÖ"))", "abc äö"},
        {R"(strupper("abc"))", "ABC"},
        {R"(strreplace("a-b-c", "-", "+="))", "a+=b+=c"},
        {R"(strreplace("abc", "x", "y"))", "abc"},
        {"strdelspaces(\" \ta b \t\", \"Leading\")", "a b \t"},
        {"strdelspaces(\" \ta b \t\", \"TRAILING\")", " \ta b"},
        {"strdelspaces(\" \ta b \t\", \"all\")", "ab"},
        {"strdelspaces(\" a b \", \"both\")", " a b "},
        {"strdelspaces(\" a b \", \"\")", " a b "},
        {R"(substr("abcdef", "2"))", "cdef"},
        {R"(substr("abcdef", "2", "3"))", "cde"},
        {R"(substr("abcdef", "2", "10"))", "cdef"},
        {R"(substr("abcdef", "2", "-5"))", "cdef"},
        {R"(substr("abcdef", "2", "0"))", ""},
        {R"(substr("abcdef", "5"))", "f"},
        {R"(substr("abcdef", "0", "x"))", "abcdef"},  // an unreadable len means "to the end"
        {R"(substr("", "0"))", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        qx::genericValue v = run(r.script);
        // text() converts whatever it gets, so a number could pass the comparison below; the type
        // has to be checked first. A failed ASSERT also ends the test, so later rows do not run.
        ASSERT_TRUE(v.is<qx::string>());
        EXPECT_EQ(text(v), r.expected);
    }
}

// Even "all" stops at blanks and tabs: of "\n a\r\n" just the blank goes, and the line ends stay.
TEST(ModString, DelSpacesKeepsOtherWhiteSpace) {
    scriptcontext run_;
    setVar(run_, "t", qx::genericValue(qx::string(u"\n a\r\n")));
    EXPECT_EQ(text(run("strdelspaces(t, \"all\")", run_)), "\na\r\n");
}

// An empty search text is found at 0, even though a text that does not occur gives -1. Positions
// count from 0, and the first match wins: "ca" in "abcabc" is at 2.
TEST(ModString, FindPositions) {
    struct row {
        const char* script;
        int32_t expected;
    } rows[] = {
        {R"(strfind("abc", ""))", 0},  {R"(strfind("abc", "abcd"))", -1}, {R"(strfind("abc", "c"))", 2},
        {R"(strfind("abcabc", "ca"))", 2}, {R"(strfind("", "a"))", -1},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        scriptcontext context;
        qx::genericValue v(qx::string(u"held a text"));
        runInto(r.script, context, v);
        ASSERT_TRUE(v.is<int32_t>());  // the position replaces whatever the result held
        EXPECT_EQ(*v.ptr<int32_t>(), r.expected);
    }
}

TEST(ModString, LengthIsSixtyFourBitsAndConverts) {
    qx::genericValue v = run(R"(strlen(""))");
    ASSERT_TRUE(v.is<uint64_t>());
    EXPECT_EQ(*v.ptr<uint64_t>(), 0u);

    v = run(R"(strlen("abc", "ignored"))");
    EXPECT_EQ(*v.ptr<uint64_t>(), 3u);
    EXPECT_EQ(as<int32_t>(v), 3);  // usable where the script wants an int
    EXPECT_EQ(text(v), "3");

    // A result that already holds a value keeps its type.
    scriptcontext context;
    // The held text makes strlen deliver "3" instead of a uint64_t. The count is in string units,
    // not UTF-8 bytes: "äbc" is 3, though its UTF-8 form has 4 bytes.
    qx::genericValue held(qx::string(u"x"));
    runInto(R"(strlen("äbc"))", context, held);
    ASSERT_TRUE(held.is<qx::string>());
    EXPECT_EQ(text(held), "3");
    qx::genericValue number(int16_t(7));
    // Concatenation comes first and conversion second: "1" and "2" join to "12", which is then
    // read as the number 12, not added up to 3.
    runInto(R"(strcat("1", "2"))", context, number);
    ASSERT_TRUE(number.is<int16_t>());
    EXPECT_EQ(*number.ptr<int16_t>(), 12);
    qx::genericValue wide(uint64_t(1));
    runInto(R"(strcat("4", "2"))", context, wide);
    ASSERT_TRUE(wide.is<uint64_t>());
    EXPECT_EQ(*wide.ptr<uint64_t>(), 42u);
    // "-1" cannot become a uint64_t, so the run fails instead of wrapping round, and the held 1
    // survives. The message has no detail in brackets and ends in a blank, which the comparison
    // includes.
    qx::genericValue unchanged(uint64_t(1));
    EXPECT_EQ(runFailure(R"(strcat("-", "1"))", context, unchanged), "Error executing script \"strcat(\"-\", \"1\")\" ");
    EXPECT_EQ(*unchanged.ptr<uint64_t>(), 1u);
}

// A text without the separator gives one element, but an empty text gives an empty array, not an
// array with one empty text.
TEST(ModString, SplitGivesAnArrayOfTexts) {
    struct row {
        const char* script;
        std::vector<std::string> parts;
    } rows[] = {
        {R"(strsplit("a,b,c", ","))", {"a", "b", "c"}},
        {R"(strsplit("abc", ","))", {"abc"}},
        {R"(strsplit("a::b::c", "::"))", {"a", "b", "c"}},
        {R"(strsplit("", ","))", {}},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        qx::genericValue v = run(r.script);
        const auto* array = v.ptr<qx::genericArray>();
        // Stops before the null pointer is dereferenced if the result is no array.
        ASSERT_TRUE(array);
        std::vector<std::string> got;
        for (const qx::genericValue& e : *array) {
            EXPECT_TRUE(e.is<qx::string>());
            got.push_back(text(e));
        }
        EXPECT_EQ(got, r.parts);
    }
}

// Long texts whose search text matches up to its last unit at every position: strfind,
// strreplace and strsplit compared it whole at each one and ran for hours on a million units.
TEST(ModString, LongSearchTextsEndInLinearTime) {
    scriptcontext context;
    // The sole match starts at 1000000 - 500000 = 500000. A plain search would compare up to
    // 500001 units at each earlier start, some 2.5 * 10^11 in all. No clock is checked: a return
    // to that behaviour shows as a test that does not come to an end.
    setVar(context, "t", qx::genericValue(qx::string(qx::string(1000000, u'a') + u"b" + qx::string(9, u'a'))));
    setVar(context, "w", qx::genericValue(qx::string(qx::string(500000, u'a') + u"b")));
    const qx::genericValue at = run("strfind(t, w)", context);
    ASSERT_TRUE(at.is<int32_t>());
    EXPECT_EQ(*at.ptr<int32_t>(), 500000);
    EXPECT_EQ(text(run("strreplace(t, w, \"-\")", context)), std::string(500000, 'a') + "-" + std::string(9, 'a'));
    const qx::genericValue parts = run("strsplit(t, w)", context);
    const auto* array = parts.ptr<qx::genericArray>();
    ASSERT_TRUE(array);
    ASSERT_EQ(array->size(), 2u);
    EXPECT_EQ(text((*array)[0]), std::string(500000, 'a'));
    EXPECT_EQ(text((*array)[1]), std::string(9, 'a'));
}

// Start 6 on "abcdef" is already out of range, because a start has to be below the length; the one
// exception is start 0 on an empty text, which the results table accepts. The array variable
// stands in each parameter position in turn, so the message tells which operand was refused.
TEST(ModString, RunFailuresLeaveTheResultAlone) {
    scriptcontext context;
    setVar(context, "arr", qx::genericValue(qx::genericArray{}));  // converts to no text
    struct row {
        const char* script;
        const char* message;
    } rows[] = {
        {R"(substr("abcdef", "6"))", "start index out of range"},
        {R"(substr("abcdef", "-1"))", "start index out of range"},
        {R"(substr("", "1"))", "start index out of range"},
        {R"(substr("abc", "x"))", "error retrieving start index"},
        {R"(substr(arr, "0"))", "error retrieving string"},
        {R"(strlen(arr))", "error retrieving string (2)"},
        {R"(strcat("a", arr, "c"))", "error retrieving string"},
        {R"(strreplace("a", arr, "b"))", "error retrieving string to exchange"},
        {R"(strreplace("a", "b", arr))", "error retrieving exchange string"},
        {R"(strdelspaces("a", arr))", "error retrieving where-identification"},
        {R"(strsplit("a", arr))", "error retrieving where-identification"},
        {R"(strfind("a", arr))", "error retrieving what"},
        {R"(strupper(arr))", "error retrieving string"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        // Made anew for each row, so a result damaged by one script cannot hide or cause a failure
        // in the next.
        qx::genericValue result(qx::string(u"kept"));
        EXPECT_EQ(runFailure(r.script, context, result),
                  execFailure(r.script, r.message));
        EXPECT_EQ(text(result), "kept");
    }
}

// strreplace pins the whole chain, outermost link first. The other scripts pin just the start of
// theirs: rfind with position 0 can match only at the very beginning, so 0 means the chain starts
// with the expected text.
TEST(ModString, TooFewParametersFailAtParseTime) {
    EXPECT_EQ(parseFailure(R"(strreplace("a", "b"))"),
              "Error parsing strreplace(\"a\", \"b\") | Error parsing strreplace(...) | "
              "strreplace: Number of parameters < 3");
    for (const char* script : {"strcat(\"a\")", "strlen()", "substr(\"a\")", "strfind(\"a\")", "strlower()"}) {
        SCOPED_TRACE(script);
        EXPECT_EQ(parseFailure(script).rfind("Error parsing " + std::string(script), 0), 0u);
    }
}

TEST(ModString, ClonesRunAlike) {
    scripttest::stmtPtr s = scripttest::parse(R"(strcat("a", substr("xbc", "1")))");
    scripttest::stmtPtr c(s->clone());
    // The source is destroyed before the clone runs, so a clone that still pointed into it, or
    // into its nested substr, would break here. The nested call gives "bc", the whole "abc".
    s.reset();
    scriptcontext context;
    qx::genericValue v;
    c->exec(context, v);
    EXPECT_EQ(text(v), "abc");
}
