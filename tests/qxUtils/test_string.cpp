/*
 * Checks qx::string: conversion to and from UTF-8 and wide text, printf-like formatting, and
 * searching, splitting and replacing. Most cases are rows of input and expected result run through
 * one loop, and the failure message names the row. Search is compared with std::u16string::find as
 * the reference, and one test uses texts so long that a quadratic search would not end in
 * reasonable time. The formatting tests also pass a string's own buffer as argument or format,
 * where reading and writing could collide.
 */
#include <gtest/gtest.h>
#include "qx/exception.h"
#include "qx/string.h"
#include <climits>
#include <cstdarg>

using qx::string;

TEST(Utf, RoundTripsThroughUtf8) {
    struct { const char* utf8; std::u16string utf16; } cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"Z\xC3\xA4hne", u"Z\u00e4hne"},                    // two-byte
        {"\xE2\x82\xAC 5", u"\u20ac 5"},                    // three-byte
        {"\xF0\x9F\xA6\xB7", u"\U0001F9B7"},                // four-byte: a surrogate pair
        {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},                // highest code point
    };
    for (auto& c : cases) {
        string s = string::fromUtf8(c.utf8);
        EXPECT_EQ(s, c.utf16) << c.utf8;
        // Comparing the bytes again shows that the way back yields the same encoding, including
        // one four-byte sequence for a surrogate pair.
        EXPECT_EQ(s.toUtf8(), c.utf8);
    }
}

TEST(Utf, InvalidUtf8IsAClearError) {
    const char* bad[] = {
        "\x80",                 // continuation without lead
        "\xC3",                 // truncated
        "\xC0\xAF",             // overlong
        "\xED\xA0\x80",         // encoded surrogate
        "\xF4\x90\x80\x80",     // past U+10FFFF
        "ok\xFFok",
    };
    for (const char* b : bad) {
        try {
            string::fromUtf8(b);
            // Reached only if fromUtf8 returned. ADD_FAILURE does not throw, so the remaining rows
            // still run.
            ADD_FAILURE() << "accepted invalid UTF-8";
        } catch (const qx::exception& e) {
            EXPECT_NE(e.text().find(u"invalid UTF-8"), string::npos);
        }
    }
}

TEST(Utf, LoneSurrogateBecomesReplacementCharacter) {
    // D800 is the first half of a pair and has no UTF-8 form alone. The expected bytes EF BF BD
    // are U+FFFD.
    string s(u"a");
    s.push_back(0xD800);
    EXPECT_EQ(s.toUtf8(), "a\xEF\xBF\xBD");
}

TEST(Utf, WideTextHoldsCodePoints) {
    // Relies on a wchar_t of 32 bits: 1F600 is one wide unit but the two UTF-16 units D83D DE00,
    // which toWide has to join again.
    struct { std::wstring wide; std::u16string u16; } cases[] = {
        {L"abc", u"abc"},
        {L"\u00e4\u20ac", u"\u00e4\u20ac"},
        {std::wstring(1, wchar_t(0x1F600)), u"\U0001F600"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(string::fromWide(c.wide), c.u16);
        EXPECT_EQ(string(c.u16).toWide(), c.wide);
    }
    // No UTF-16 form: a lone surrogate either way, a value past U+10FFFF.
    EXPECT_EQ(string::fromWide(std::wstring{wchar_t(0xD800), L'x', wchar_t(0x110000)}), u"\uFFFDx\uFFFD");
    EXPECT_EQ(string(std::u16string{u'a', char16_t(0xDC00)}).toWide(), L"a\uFFFD");
}

// Here %s and %ls take UTF-16 text, while %hs and %S take narrow text, read as UTF-8. %hd cuts its
// value to 16 bits: 70000 - 65536 = 4464. A null text prints as "(null)".
TEST(Format, WindowsWideConversions) {
    const char16_t* w = u"W\u00e4rme";
    struct { string got, want; } cases[] = {
        {string::sformat(u"[%s]", w), u"[W\u00e4rme]"},
        {string::sformat(u"[%ls]", w), u"[W\u00e4rme]"},
        {string::sformat(u"[%hs]", "n\xC3\xA4"), u"[n\u00e4]"},
        {string::sformat(u"[%S]", "narrow"), u"[narrow]"},
        {string::sformat(u"[%8s|%-4s]", u"ab", u"c"), u"[      ab|c   ]"},
        {string::sformat(u"[%.2s]", u"abcdef"), u"[ab]"},
        {string::sformat(u"%d %i %u", -5, 7, 4000000000u), u"-5 7 4000000000"},
        {string::sformat(u"%05d|%-3d|%x|%X", 42, 1, 255, 255), u"00042|1  |ff|FF"},
        {string::sformat(u"%ld %lld %I64d", 123456789012L, -9000000000LL, 5LL), u"123456789012 -9000000000 5"},
        {string::sformat(u"%hd", 70000), u"4464"},
        {string::sformat(u"%f %.2f %e %g", 1.5, 2.345, 1000.0, 0.0001), u"1.500000 2.35 1.000000e+03 0.0001"},
        {string::sformat(u"%c%c", u'\u00e4', u'x'), u"\u00e4x"},
        {string::sformat(u"100%%"), u"100%"},
        {string::sformat(u"%s", static_cast<const char16_t*>(nullptr)), u"(null)"},
        {string::sformat(u"%*d", 4, 7), u"   7"},
    };
    for (auto& c : cases) EXPECT_EQ(c.got, c.want) << c.want.toUtf8();
}

TEST(Format, OutsideTextAsArgumentIsNotInterpreted) {
    // Only the format is scanned for conversions; the inserted text is copied as it is, so its %d
    // and %n ask for no further arguments.
    EXPECT_EQ(string::sformat(u"%s", u"50%d %s %n"), u"50%d %s %n");
}

TEST(Text, CaseTrimSplitReplace) {
    EXPECT_EQ(string(u"SetVar \u00c4").lower(), u"setvar \u00e4");
    EXPECT_EQ(string(u"abc \u00e4").upper(), u"ABC \u00c4");
    // The argument is a set of characters, not a prefix: tab and blank are both stripped, in
    // whatever order they come.
    EXPECT_EQ(string(u"\t a b \t").deleteLeading(u" \t"), u"a b \t");
    EXPECT_EQ(string(u"\t a b \t").deleteTrailing(u" \t"), u"\t a b");
    EXPECT_EQ(string(u"   ").deleteLeading(u" "), u"");
    // Again a set: the lone \n after b goes as well, not just the pair \r\n.
    EXPECT_EQ(string(u"a\r\nb\n").deleteAll(u"\r\n"), u"ab");

    // With keepEmpty a trailing separator yields a last empty piece, so "a,,b," gives four. An
    // empty text gives no pieces and false, even with keepEmpty.
    struct { const char16_t* text; bool keepEmpty; std::vector<string> want; bool result; } splits[] = {
        {u"int,double", false, {u"int", u"double"}, true},
        {u"a,,b,", false, {u"a", u"b"}, true},
        {u"a,,b,", true, {u"a", u"", u"b", u""}, true},
        {u"one", false, {u"one"}, true},
        {u"", true, {}, false},
    };
    for (auto& c : splits) {
        std::vector<string> pieces;
        EXPECT_EQ(string(c.text).splitAt(u',', pieces, c.keepEmpty), c.result);
        EXPECT_EQ(pieces, c.want) << string(c.text).toUtf8();
    }

    string r(u"aXbXXc");
    EXPECT_EQ(r.replace(u"X", u"XX"), 3u); // replacement text is not searched again
    EXPECT_EQ(r, u"aXXbXXXXc");
    // An empty search text counts as no hit; otherwise it would match at every position.
    EXPECT_EQ(r.replace(u"", u"y"), 0u);
    // Hits left to right without overlap; growing, shrinking, removing, at both ends.
    struct rep {
        const char16_t *text, *what, *with, *want;
        size_t count;
    };
    // In "aaa" the hit at 0 uses up two units and the single a left over is no hit, so the result
    // is "ba" with count 1.
    const rep reps[] = {
        {u"aaa", u"aa", u"b", u"ba", 1},      {u"aaaa", u"aa", u"a", u"aa", 2},
        {u"-a-b-", u"-", u"", u"ab", 3},      {u"ab", u"abc", u"x", u"ab", 0},
        {u"abab", u"ab", u"abab", u"abababab", 2}, {u"xyz", u"xyz", u"", u"", 1},
    };
    for (const rep& c : reps) {
        string t(c.text);
        EXPECT_EQ(t.replace(c.what, c.with), c.count) << t.toUtf8();
        EXPECT_EQ(t, c.want) << string(c.text).toUtf8();
    }
}

// search answers as find does, also for texts long enough to be searched through a table:
// repeats inside what, hits that overlap, starts past a hit or beyond the text.
TEST(Text, SearchFindsWhatFindFinds) {
    // Repeats make near misses that overlap real hits. In "x" + ab + "ab" + ab, a try at 20
    // matches 18 units and then fails, yet the hit starts at 22: skipping everything compared so
    // far would miss it.
    const std::u16string a16(16, u'a'), ab = u"abababababababab" + std::u16string(u"abc");
    const std::u16string texts[] = {u"", u"abc", a16, a16 + u"b" + a16 + u"b", ab + ab, u"x" + ab + u"ab" + ab,
                                    std::u16string(40, u'a') + u"c" + a16};
    const std::u16string whats[] = {u"", u"b", a16, a16 + u"b", ab, ab + ab, u"c" + a16, std::u16string(17, u'a')};
    for (const auto& t : texts)
        for (const auto& w : whats)
            for (size_t from = 0; from <= t.size() + 1; ++from)
                EXPECT_EQ(string(t).search(w, from), t.find(w, from))
                    << string(t).toUtf8() << " / " << string(w).toUtf8() << " from " << from;
}

// A long what that matches up to its last unit at every position of a long text: find compared
// half a million units at each of half a million positions, and did not end.
TEST(Text, LongNearMissesAreSearchedInLinearTime) {
    const string text(1000000, u'a');
    const std::u16string what = std::u16string(500000, u'a') + u"b";
    // The text holds no b, so every candidate fails at its last unit at the latest.
    EXPECT_EQ(text.search(what), string::npos);
    string copy(text + u"b");
    // The b now stands at index 1000000, with 500000 units of what before it, so the only hit
    // starts at 500000.
    EXPECT_EQ(copy.search(what), 500000u);
    EXPECT_EQ(copy.replace(what, u"x"), 1u);
    EXPECT_EQ(copy, string(500000, u'a') + u"x");
}

TEST(Text, NumbersToText) {
    EXPECT_EQ(qx::toString(0.1), u"0.1");
    EXPECT_EQ(qx::toString(1e300), u"1e+300");
    // The sign of a negative zero is kept, although -0.0 == 0.0.
    EXPECT_EQ(qx::toString(-0.0), u"-0");
    // Needs the shortest text for a float: widened to double first, the value would show as
    // 0.10000000149011612.
    EXPECT_EQ(qx::toString(0.1f), u"0.1");
    EXPECT_EQ(qx::toString(-2147483648LL), u"-2147483648");
}

TEST(Format, StarWidthsAndWideFieldsKeepTheValue) {
    // A negative * width left-aligns numbers too; INT_MIN must not overflow when negated.
    EXPECT_EQ(qx::string::sformat(u"[%*d]", -3, 7), u"[7  ]");
    EXPECT_EQ(qx::string::sformat(u"[%*s]", -3, u"a"), u"[a  ]");
    // INT_MIN has no positive int counterpart. The result is held to 4096 units in all.
    EXPECT_EQ(qx::string::sformat(u"[%*d]", INT_MIN, 7), u"[7" + qx::string(4095, u' ') + u"]");
    // Fields wider than the scratch buffer keep their digits.
    EXPECT_EQ(qx::string::sformat(u"%600d", 7), qx::string(599, u' ') + u"7");
    // Here the precision, not a width, makes the text long: 602 units with the "1." in front.
    EXPECT_EQ(qx::string::sformat(u"%.600f", 1.0), u"1." + qx::string(600, u'0'));
}

// The unchecked core, for a format that is not a literal.
static qx::string& formatWith(qx::string& s, const char16_t* format, ...) {
    // The variable arguments are handed on as a va_list, and va_end follows only after formatV has
    // used them.
    va_list a;
    va_start(a, format);
    s.formatV(format, a);
    va_end(a);
    return s;
}

TEST(Format, TheTextItselfMayBeFormatOrArgument) {
    qx::string s(u"abc");
    // The old text must be read before it is overwritten, as the argument points into s.
    s.format(u"%s (%d)", s.c_str(), 5);
    EXPECT_EQ(s, u"abc (5)");
    qx::string f(u"%s-%s-%s-%s-%s");
    // The first argument alone has 16 units, more than the 14 of the format, so f has to grow
    // while its old text is still needed as the format.
    formatWith(f, f.c_str(), u"aaaaaaaaaaaaaaaa", u"b", u"c", u"d", u"e");
    EXPECT_EQ(f, u"aaaaaaaaaaaaaaaa-b-c-d-e");
}
