// The interpreter's shortcuts give the answers of the general road: loops and blocks under a
// plain and a derived run context, fresh block variables per iteration, failures of operands
// read in place, and typed reads that follow the conversion table as it changes.
#include <gtest/gtest.h>
#include "testModule.h"

using namespace qx::script;
using scripttest::outcome;
using scripttest::runIn;
using scripttest::textOf;

namespace {

// Not a plain scriptcontext, so loops and blocks take the virtual lookups.
class derivedContext : public scriptcontext {};

struct loopCase {
    const char* script;
    const char* expected;  // the result as text, or the outcome for a failure
};

std::string resultIn(scriptcontext& ctx, const char* script) {
    std::string text;
    const std::string how = outcome([&] { text = textOf(runIn(ctx, script)); });
    return how == "ok" ? text : how;
}

TEST(HotPaths, LoopsAndBlocksAnswerAlikeUnderPlainAndDerivedContexts) {
    const loopCase cases[] = {
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"5\"), { setvar(i, add<int>(i, \"1\")) });"
         " return(i) }",
         "5"},
        // A body that is no block gets a context of its own.
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"3\"), setvar(i, add<int>(i, \"1\")));"
         " return(i) }",
         "3"},
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(\"true\", { setvar(i, add<int>(i, \"1\"));"
         " if(isequal<int>(i, \"4\"), { break() }) }); return(i) }",
         "4"},
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(odd, add<int>(\"0\", \"0\"));"
         " while(issmaller<int>(i, \"6\"), { setvar(i, add<int>(i, \"1\"));"
         " if(isequal<int>(i, \"2\"), { continue() }); if(isequal<int>(i, \"4\"), { continue() });"
         " if(isequal<int>(i, \"6\"), { continue() }); setvar(odd, add<int>(odd, \"1\")) }); return(odd) }",
         "3"},
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(\"true\", { setvar(i, add<int>(i, \"1\"));"
         " if(isequal<int>(i, \"3\"), return(\"out\")) }); return(\"after\") }",
         "out"},
        {"{ createvar(a, createarray()); addtoarray(a, \"1\"); addtoarray(a, \"2\"); addtoarray(a, \"3\");"
         " createvar(n, add<int>(\"0\", \"0\")); for_each(e, a, { if(isequal<int>(e, \"2\"), { continue() });"
         " setvar(n, add<int>(n, e)) }); return(n) }",
         "4"},
        // A block variable lives for one iteration only.
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(seen, \"false\"); while(issmaller<int>(i, \"3\"), {"
         " setvar(seen, or(seen, varexists(t))); createvar(t, \"x\"); setvar(i, add<int>(i, \"1\")) });"
         " return(seen) }",
         "false"},
    };
    for (const loopCase& c : cases) {
        scriptcontext plain;
        derivedContext derived;
        EXPECT_EQ(resultIn(plain, c.script), c.expected) << c.script;
        EXPECT_EQ(resultIn(derived, c.script), c.expected) << c.script;
        EXPECT_FALSE(plain.scriptSignal(scriptcontext::breaksignal())) << c.script;
        EXPECT_FALSE(plain.scriptSignal(scriptcontext::continuesignal())) << c.script;
    }
}

TEST(HotPaths, OperandsReadInPlaceFailAsThroughTheirStatement) {
    scriptcontext ctx;
    // A missing variable, and one whose text does not read as int, name the operator and the read.
    const std::string missing = outcome([&] { runIn(ctx, "add<int>(nosuch, \"1\")"); });
    EXPECT_NE(missing.find("add<int>(nosuch, \"1\")"), std::string::npos) << missing;
    EXPECT_NE(missing.find("getvar(nosuch)"), std::string::npos) << missing;

    runIn(ctx, "createvar(word, \"abc\")");
    const std::string text = outcome([&] { runIn(ctx, "add<int>(word, \"1\")"); });
    EXPECT_NE(text.find("add<int>(word, \"1\")"), std::string::npos) << text;

    // A counter held as text stays text; the sum is written back in its type.
    runIn(ctx, "createvar(n, \"41\")");
    runIn(ctx, "setvar(n, add<int>(n, \"1\"))");
    EXPECT_TRUE(ctx.variable(qx::scString(u"n")).is<qx::string>());
    EXPECT_EQ(textOf(ctx.variable(qx::scString(u"n"))), "42");
}

struct probe {
    int v;
};

bool probeToInt(int& out, const probe& p) {
    out = p.v;
    return true;
}

bool probeToIntTwice(int& out, const probe& p) {
    out = 2 * p.v;
    return true;
}

TEST(HotPaths, TypedReadsFollowTheConversionTableAsItChanges) {
    using qx::typeconvert::typeConversionManager;
    using qx::typeconvert::typeConverter;
    typeConverter<probe, int> once(&probeToInt), twice(&probeToIntTwice);
    const qx::genericValue v{probe{21}};
    int out = 0;

    EXPECT_FALSE(v.getValue(out));
    EXPECT_FALSE(v.getValue(out));  // the remembered "no" is not kept past the add
    typeConversionManager::instance()->add(&once);
    ASSERT_TRUE(v.getValue(out));
    EXPECT_EQ(out, 21);
    ASSERT_TRUE(v.getValue(out));
    EXPECT_EQ(out, 21);

    typeConversionManager::instance()->add(&twice);  // a later add for the pair wins
    ASSERT_TRUE(v.getValue(out));
    EXPECT_EQ(out, 42);

    typeConversionManager::instance()->remove(&twice);
    out = 7;
    EXPECT_FALSE(v.getValue(out));
    EXPECT_EQ(out, 7);
    typeConversionManager::instance()->remove(&once);  // not registered any more: no change
}

} // namespace
