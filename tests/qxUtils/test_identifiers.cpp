/*
 * Pins down the observable contract of the qx value types: identifiers, versions, text conversions
 * and buffer scrambling. Each test builds its own inputs and shares no state, so they can run in
 * any order. Most compare a conversion with a literal or undo it and expect the starting value
 * back.
 */
#include <gtest/gtest.h>

#include <set>
#include "qx/binaryBuffer.h"
#include "qx/convert.h"
#include "qx/guid.h"
#include "qx/version.h"

namespace {

TEST(Guid, CreatedIdentifiersAreDistinctAndReadBack) {
    std::set<qx::guid> seen;
    for (int i = 0; i < 1000; ++i) {
        qx::guid g = qx::guid::create();
        EXPECT_FALSE(g.isNull());
        EXPECT_TRUE(seen.insert(g).second);
        qx::string text = g.toString();
        // Braces, 32 hex digits and four hyphens make 38 characters. This must be an ASSERT
        // because index 15, the first digit of the third group, is read next.
        ASSERT_EQ(text.size(), 38u);
        EXPECT_EQ(text[15], u'4') << "version 4";
        qx::guid back;
        ASSERT_TRUE(qx::guid::fromString(text, back));
        EXPECT_EQ(back, g);
    }
}

TEST(Guid, FromStringTakesOnlyTheCanonicalForm) {
    qx::guid g;
    EXPECT_TRUE(qx::guid::fromString(u"0123abcd-4567-89ab-cdef-0123456789AB", g));
    EXPECT_EQ(g.toString(), u"{0123ABCD-4567-89AB-CDEF-0123456789AB}");
    // Braces may be left out, but not just one of them; a wrong separator or a non-hex digit also
    // fails.
    for (const char16_t* bad : {u"", u"{0123abcd-4567-89ab-cdef-0123456789AB", u"0123abcd+4567-89ab-cdef-0123456789AB",
                                u"0123abcg-4567-89ab-cdef-0123456789AB"}) {
        qx::guid out;
        EXPECT_FALSE(qx::guid::fromString(bad, out));
        EXPECT_TRUE(out.isNull());
    }
}

TEST(Version, ComparesComponentByComponent) {
    EXPECT_EQ(qx::version(8, 3, 1), qx::version(8, 3, 1, 0));
    // Components compare as numbers: 3 is below 10, although "10" sorts before "3" as text.
    EXPECT_LT(qx::version(8, 3, 1), qx::version(8, 10, 0));
    EXPECT_EQ(qx::version(8, 3, 1).toString(), u"8.3.1.0");
    EXPECT_EQ(qx::version(8, 3, 1).component(7), 0u);
}

TEST(Dtconvert, BoolsAndText) {
    struct { const char16_t* text; bool ok; bool value; } cases[] = {
        {u"true", true, true}, {u"FALSE", true, false}, {u"True", true, true}, {u"1", true, true},
        {u"0", true, false}, {u"yes", false, false}, {u"", false, false},
    };
    for (const auto& c : cases) {
        bool v = false;
        EXPECT_EQ(qx::dtconvert(v, qx::string(c.text)), c.ok) << qx::string(c.text).toUtf8();
        if (c.ok) { EXPECT_EQ(v, c.value); }
    }
    qx::string t;
    EXPECT_TRUE(qx::dtconvert(t, true));
    EXPECT_EQ(t, u"true");
    EXPECT_TRUE(qx::dtconvert(t, false));
    EXPECT_EQ(t, u"false");
}

TEST(Cp1252, WesternTextAndReplacement) {
    EXPECT_EQ(qx::string(u"Schl\u00fcssel \u20ac\u2122").toCp1252(), "Schl\xfcssel \x80\x99");
    EXPECT_EQ(qx::string(u"\u0416\u4e2d").toCp1252(), "??");
    std::string all;
    // Zero is left out; the other 255 byte values must survive, including those Windows-1252
    // leaves unassigned.
    for (int c = 1; c < 256; ++c) all.push_back(static_cast<char>(c));
    EXPECT_EQ(qx::string::fromCp1252(all).toCp1252(), all);
}

TEST(OlderScrambling, IsItsOwnInverseAndDiffersFromXor) {
    const unsigned char key[] = {'k', 'e', 'y'};
    qx::binaryBuffer a, b;
    for (int i = 0; i < 100; ++i) {
        unsigned char c = static_cast<unsigned char>(i * 7);
        a.write(&c, 1);
        b.write(&c, 1);
    }
    // Scrambling works in place, so the copy has to be taken first.
    qx::binaryBuffer original = a;
    a.xxorDontUseAnyLonger(key, 3);
    b.xxor(key, 3);
    EXPECT_FALSE(a == b);
    // Byte 4 holds 28 and meets key[1] on the key's second pass, so the mask is 'e' + 1 = 0x66 and
    // the result 0x7A.
    EXPECT_EQ(a.data()[4], static_cast<unsigned char>(original.data()[4] ^ static_cast<unsigned char>('e' + 1)));
    a.xxorDontUseAnyLonger(key, 3);
    EXPECT_EQ(a, original);
}

} // namespace

namespace {
TEST(FromMBCtoWC, InvalidBytesBecomeReplacementCharacters) {
    EXPECT_EQ(qx::string::fromMBCtoWC("abc"), u"abc");
    EXPECT_EQ(qx::string::fromMBCtoWC("\xc3\xa4x"), u"\u00e4x");
    EXPECT_EQ(qx::string::fromMBCtoWC("a\xffz"), u"a\uFFFDz");
    // A truncated three-byte sequence yields one replacement per byte, not one for the whole.
    EXPECT_EQ(qx::string::fromMBCtoWC("\xe2\x82"), u"\uFFFD\uFFFD");
    EXPECT_EQ(qx::string::fromMBCtoWC(std::string_view("\xf0\x9f\x98\x80", 4)), u"\U0001F600");
}
} // namespace
