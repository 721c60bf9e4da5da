// Script type numbers, and the host-object reference read as bool.
#include <gtest/gtest.h>
#include "testModule.h"

using qx::script::parseScriptType;

// The lookup ignores case but needs the whole name: "DOUBLE" gives 9, while " double", "in" and
// "integer" give 0. Unknown names share 0 with "void", so a result of 0 alone cannot tell the two
// apart.
TEST(Types, ParseScriptType) {
    const std::pair<const char16_t*, int> cases[] = {
        {u"void", 0},   {u"bool", 1},       {u"short", 2},  {u"int", 3},       {u"long", 4},      {u"ushort", 5},
        {u"uint", 6},   {u"ulong", 7},      {u"float", 8},  {u"double", 9},    {u"string", 10},   {u"date", 11},
        {u"time", 12},  {u"timestamp", 13}, {u"binary", 14}, {u"unknownptr", 15}, {u"array", 16},
        {u"Double", 9}, {u"DOUBLE", 9},     {u" double", 0}, {u"double ", 0},  {u"vector", 0},    {u"", 0},
        {u"in", 0},     {u"integer", 0},    {u"UnknownPtr", 15},
    };
    for (auto [name, number] : cases) {
        SCOPED_TRACE(scripttest::u8(name));
        EXPECT_EQ(parseScriptType(name), number);
    }
}

namespace {
class hostObject : public qx::refObj, public qx::intrface::unknown {
public:
    // Answers null for every interface name, so the true read below cannot come from a successful
    // query.
    unknown* queryInterface(const char*) override { return nullptr; }
};
} // namespace

TEST(Types, InterfaceReferenceReadsAsBool) {
    using objectPtr = qx::intrface::interfaceptr<qx::intrface::unknown>;
    // Starts as true so that the false below proves getValue wrote it: an empty reference converts
    // successfully, to false.
    bool b = true;
    EXPECT_TRUE(qx::genericValue(objectPtr()).getValue(b));
    EXPECT_FALSE(b);

    // b is still false here, so the true below is again a fresh write.
    objectPtr valid(new hostObject);
    EXPECT_TRUE(qx::genericValue(valid).getValue(b));
    EXPECT_TRUE(b);
}
