/*
 * Checks how part types convert between text, number and label, and which of them are offered. The
 * case tables show the layout of the number: a kind in the low bits, such as 2 for crown, and 4096
 * added for the bridge form, so that crown_bridge is 4098. The parser is checked against literal
 * numbers first; the tests for ids and for the inverse conversion then use it as their measure.
 */
#include <gtest/gtest.h>

#include "dbFixture.h"
#include "qxDentalBase/partType.h"
#include "qxdPartTypeTable.h"
#include "qxappBase/appGlobals.h"

namespace {

using namespace qxdentalbase;

struct partTypes : dbtest::dbFolder {
    void SetUp() override {
        dbFolder::SetUp();
        // No table file: every extended type is off.
        qxdental::appGlobals::instance().setValue(u"configdbpath", qx::string(t.q() + u"/config"));
        // Comes after the path is set: a table still held in memory from an earlier test would
        // otherwise answer for this folder.
        detail::forgetPartTypeTable();
    }
};

TEST_F(partTypes, FromString) {
    // The text needs exactly two non-empty parts, so crown, crown_ and crown_single_x all give 0.
    // Each part is judged apart: unknown_bridge keeps 4096 and crown_other keeps 2. The label ends
    // at a second colon and survives even when the name is empty.
    struct { const char16_t* text; uint16_t value; const char16_t* label; } cases[] = {
        {u"Crown_Bridge", 4098, u""}, {u"crown_single:abc", 2, u"abc"}, {u"crown", 0, u""},
        {u"crown_single_x", 0, u""}, {u"", 0, u""}, {u"unknown_bridge", 4096, u""}, {u"crown_other", 2, u""},
        {u"VENEER_single", 17, u""}, {u"thimble_bridge", 4117, u""}, {u"crown_bridge:a:b", 4098, u"a"},
        {u"crown_", 0, u""}, {u":label", 0, u"label"},
    };
    for (const auto& c : cases) {
        partType p = partTypeSet::partTypeFromString(c.text);
        EXPECT_EQ(p.value, c.value) << qx::string(c.text).toUtf8();
        EXPECT_EQ(p.label, c.label) << qx::string(c.text).toUtf8();
    }
}

TEST_F(partTypes, ToString) {
    // 8194 is 8192 + 2, a known kind with an unknown form, which leaves crown_. For 30 it is the
    // kind that has no name.
    struct { uint16_t value; const char16_t* label; const char16_t* text; } cases[] = {
        {4098, u"", u"crown_bridge"}, {2, u"abc", u"crown_single:abc"}, {8194, u"", u"crown_"},
        {30, u"", u"_single"}, {4117, u"", u"thimble_bridge"}, {23, u"", u"redsuprastruct_single"},
    };
    for (const auto& c : cases) EXPECT_EQ(partTypeSet::partTypeString({c.value, c.label}), c.text) << c.value;
}

TEST_F(partTypes, StringFormsAreInverse) {
    for (const auto& s : partTypeSet::allPartTypeStrings())
        for (const char16_t* label : {u"", u"x y", u"\u00e4"}) {
            partType p = partTypeSet::partTypeFromString(s);
            p.label = label;
            partType back = partTypeSet::partTypeFromString(partTypeSet::partTypeString(p));
            EXPECT_EQ(back.value, p.value);
            EXPECT_EQ(back.label, p.label);
        }
}

TEST_F(partTypes, OfferedList) {
    const auto all = partTypeSet::allPartTypeStrings();
    // Asserted, since the next check steps four entries past the start.
    ASSERT_EQ(all.size(), 32u);
    EXPECT_EQ(std::vector<qx::string>(all.begin(), all.begin() + 4),
              (std::vector<qx::string>{u"cap_single", u"cap_bridge", u"capfine_single", u"crown_single"}));
    EXPECT_EQ(all.back(), u"postandcore_single");
    // These have names and can be printed, yet the list leaves them out; a thimble is offered as a
    // bridge only.
    for (const char16_t* absent : {u"thimble_single", u"redsuprastruct_single", u"redsuprastruct_bridge"})
        EXPECT_EQ(std::count(all.begin(), all.end(), qx::string(absent)), 0);

    std::vector<partType> types;
    partTypeSet::allPartTypes(types, true);
    ASSERT_EQ(types.size(), 32u);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(partTypeSet::partTypeString(types[i]), all[i]);
    partTypeSet::allPartTypes(types, false);
    // The 11 extended types drop out of the 32.
    EXPECT_EQ(types.size(), 21u);
}

TEST_F(partTypes, Values) {
    // 65538 is 65536 + 2 and would pass as crown_single if it were cut to 16 bits before the
    // check. Invalid numbers become 0, which itself counts as valid.
    struct { int32_t value; bool valid; uint16_t fromValue; } cases[] = {
        {21, false, 0}, {23, false, 0}, {4117, true, 4117}, {2, true, 2}, {65538, false, 0}, {-1, false, 0},
        {4098, true, 4098}, {0, true, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(partTypeSet::isValidPartTypeValue(c.value), c.valid) << c.value;
        EXPECT_EQ(partTypeSet::partTypeFromValue(c.value).value, c.fromValue) << c.value;
    }
}

TEST_F(partTypes, ExtendedAndIds) {
    // Kinds 15 to 23 are extended, tested on both sides of each border; the bridge bit plays no
    // part.
    EXPECT_FALSE(partTypeSet::isExtendedType({14, u""}));
    EXPECT_TRUE(partTypeSet::isExtendedType({15, u""}));
    EXPECT_TRUE(partTypeSet::isExtendedType({4096 + 23, u""}));
    EXPECT_FALSE(partTypeSet::isExtendedType({24, u""}));
    struct { int32_t (*id)(); const char16_t* text; } ids[] = {
        {partTypeSet::partTypeCopingID, u"cap_single"}, {partTypeSet::partTypeCrownBridgeID, u"crown_bridge"},
        {partTypeSet::partTypeVeneerBridgeID, u"veneer_bridge"}, {partTypeSet::partTypeThimbleBridgeID, u"thimble_bridge"},
        {partTypeSet::partTypeReducedSuprastructureID, u"redsuprastruct_single"},
        {partTypeSet::partTypePostAndCoreID, u"postandcore_single"},
        {partTypeSet::partTypeOnlayCrownBridgeID, u"onlaycrown_bridge"},
    };
    for (const auto& c : ids) EXPECT_EQ(c.id(), partTypeSet::partTypeFromString(c.text).value) << qx::string(c.text).toUtf8();
}

TEST_F(partTypes, LocalisedNames) {
    qx::locString s = partTypeSet::partTypeLocString({4098, u"label"});
    EXPECT_EQ(s.id(), u"Dental_crown_bridge");
    EXPECT_EQ(s.defaultText(), u"crown_bridge");
}

TEST_F(partTypes, SuppressedTypes) {
    partTypeSet::initSuppressedTypes({u" ", u"Crown", u"\tVeneer_Single \t"});
    EXPECT_EQ(partTypeSet::suppressedTypes(), (std::vector<qx::string>{u"", u"crown", u"veneer_single"}));
    // Feeding the list back must replace it, not append to it, so three entries remain, the blank
    // one included.
    partTypeSet::initSuppressedTypes(partTypeSet::suppressedTypes());
    EXPECT_EQ(partTypeSet::suppressedTypes().size(), 3u);
}

} // namespace
