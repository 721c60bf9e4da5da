// The colour module: packed values, named colours, parts modulo 256, failures.
#include <cstdint>
#include "test_mod_support.h"

using namespace modtest;
using qx::script::scriptcontext;

namespace {

// Any result type other than ulong32 records a failure but does not stop the test, so the null
// pointer is caught here too. The fallback 0xDEADBEEF has bits above the low 24 and so cannot
// equal an expected packed colour.
uint32_t colour(const std::string& script) {
    qx::genericValue v = run(script);
    EXPECT_TRUE(v.is<qx::ulong32>()) << script;
    const auto* p = v.ptr<qx::ulong32>();
    return p ? static_cast<uint32_t>(*p) : 0xDEADBEEF;
}

} // namespace

// Yellow, for example, is 255 + 255 * 256 = 0x00FFFF, and the named call, the same call with
// surplus arguments and rgb_make must all give it.
TEST(ModColor, NamedColoursEqualTheirParts) {
    struct row {
        const char* name;
        const char* parts;
        uint32_t packed;  // red in the low byte, then green, then blue
    } rows[] = {
        {"red", "\"255\", \"0\", \"0\"", 0x0000FF},       {"green", "\"0\", \"255\", \"0\"", 0x00FF00},
        {"blue", "\"0\", \"0\", \"255\"", 0xFF0000},      {"yellow", "\"255\", \"255\", \"0\"", 0x00FFFF},
        {"magenta", "\"255\", \"0\", \"255\"", 0xFF00FF}, {"cyan", "\"0\", \"255\", \"255\"", 0xFFFF00},
        {"white", "\"255\", \"255\", \"255\"", 0xFFFFFF}, {"black", "\"0\", \"0\", \"0\"", 0x000000},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(colour(std::string(r.name) + "()"), r.packed);
        EXPECT_EQ(colour(std::string(r.name) + "(\"ignored\", 1)"), r.packed);
        EXPECT_EQ(colour(std::string("rgb_make(") + r.parts + ")"), r.packed);
    }
}

TEST(ModColor, PartsAreTakenModulo256) {
    EXPECT_EQ(colour("rgb_make(\"256\", \"0\", \"0\")"), colour("rgb_make(\"0\", \"0\", \"0\")"));
    EXPECT_EQ(colour("rgb_make(\"511\", \"0\", \"0\")"), colour("rgb_make(\"255\", \"0\", \"0\")"));
    // A fourth argument changes nothing: 1 + 2 * 256 + 3 * 65536 = 0x030201.
    EXPECT_EQ(colour("rgb_make(\"1\", \"2\", \"3\", \"4\")"), 0x030201u);
    // The fraction is cut, not rounded: 32.9 gives 32 = 0x20, where rounding would give 0x21.
    EXPECT_EQ(colour("rgb_make(\"16\", \"32.9\", \"48\")"), 0x302010u);
}

TEST(ModColor, StoringKeepsAHeldType) {
    scriptcontext context;
    qx::genericValue held(qx::string(u"text"));
    runInto("red()", context, held);
    ASSERT_TRUE(held.is<qx::string>());
    EXPECT_EQ(text(held), "255");

    // White is 16777215 and full blue 16711680, both above a short's 32767. The two calls word the
    // failure differently, and the held 1 must survive both.
    qx::genericValue small(int16_t(1));  // no room for white in a short
    EXPECT_EQ(runFailure("white()", context, small),
              "Error executing script \"white()\" (Error executing function call)");
    EXPECT_EQ(runFailure("rgb_make(\"0\", \"0\", \"255\")", context, small),
              "Error executing script \"rgb_make(\"0\", \"0\", \"255\")\" (Error executing qx::rgbColor)");
    EXPECT_EQ(*small.ptr<int16_t>(), 1);
}

// Parts are read red, green, blue. In the first row all three are unreadable and red is reported;
// in the second, "-1" is refused for green, not wrapped to 255.
TEST(ModColor, FirstUnreadablePartDecides) {
    struct row {
        const char* script;
        const char* message;
    } rows[] = {
        {"rgb_make(\"x\", \"y\", \"z\")", "Error getting value for red"},
        {"rgb_make(\"1\", \"-1\", tmark())", "Error getting value for green"},
        {"rgb_make(\"1\", \"2\", \"z\")", "Error getting value for blue"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.script);
        // A fresh context for each row keeps a "marked" set by one script from showing up in the
        // next.
        scriptcontext context;
        expectFailureKeepsResult(r.script, r.message, context);
        EXPECT_FALSE(context.hasParameter(u"marked"));  // blue was not evaluated
    }
}

TEST(ModColor, TooFewPartsFailAtParseTime) {
    EXPECT_EQ(parseFailure("rgb_make(\"1\", \"2\")"), "Error parsing rgb_make(\"1\", \"2\") | rgb_make: Number of parameters < 3");
}
