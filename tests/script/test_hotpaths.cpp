// The interpreter's shortcuts give the answers of the general road: loops and blocks under a
// plain and a derived run context, fresh block variables per iteration, failures of operands
// read in place, typed reads that follow the conversion table as it changes, and random loops
// within and around what loop plans take.
#include <gtest/gtest.h>
#include <cstdio>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <thread>
#include "qx/log.h"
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

// Traces on: every statement takes exec's general road, which writes the trace lines.
struct tracesOn {
    qxlog::logger* log = qxlog::logManager::getLogger(u"qx::script::statement::exec");
    int before = log->getLevel();
    tracesOn() { log->setLevel(qxlog::trace); }
    ~tracesOn() { log->setLevel(before); }
};

struct roadCase {
    const char* script;
    const char* expected;  // the result as text; for a failure, a piece of its chain
    bool fails = false;
};

// Each script answers as expected in a run with a parameter p and a global context variable g,
// and exactly as with traces on, where every statement goes exec's general road.
void expectTheGeneralRoad(const roadCase* begin, const roadCase* end) {
    for (const roadCase* c = begin; c != end; ++c) {
        auto run = [&](bool traced) {
            scriptcontext ctx;
            ctx.setParameter(qx::scString(u"p"), qx::genericValue(qx::string(u"par")));
            ctx.setGlobalContextVariable(qx::scString(u"g"), qx::genericValue(qx::string(u"glob")));
            if (!traced) return resultIn(ctx, c->script);
            tracesOn on;
            testing::internal::CaptureStderr();
            const std::string answer = resultIn(ctx, c->script);
            const std::string lines = testing::internal::GetCapturedStderr();
            EXPECT_NE(lines.find("trying to exec ("), std::string::npos) << c->script;
            return answer;
        };
        const std::string plain = run(false);
        if (c->fails) EXPECT_NE(plain.find(c->expected), std::string::npos) << c->script << "\n" << plain;
        else EXPECT_EQ(plain, c->expected) << c->script;
        EXPECT_EQ(plain, run(true)) << c->script;
    }
}

TEST(HotPaths, AssignmentsWhoseResultIsDroppedAnswerAsTheGeneralRoad) {
    const roadCase cases[] = {
        // The container a dropped assignment stored is the one later statements change.
        {"{ createvar(a, createarray()); addtoarray(a, \"1\"); setvar(a, createarray()); addtoarray(a, \"2\");"
         " return(sizeofarray(a)) }",
         "1"},
        // Used as a value, an assignment still gives the stored value (in its stored type).
        {"{ createvar(x, add<int>(\"1\", \"0\")); return(setvar(x, \"2\")) }", "2"},
        {"{ createvar(s, \"\"); createvar(t, setvar(s, add<string>(\"ab\", \"cd\"))); return(add<string>(s, t)) }",
         "abcdabcd"},
        // A text assigned in its own storage; an operand that is the target itself.
        {"{ createvar(s, \"ab\"); setvar(s, add<string>(s, \"cd\")); setvar(s, add<string>(\"<\", s));"
         " setvar(s, add<string>(s, s)); return(s) }",
         "<abcd<abcd"},
        {"{ createvar(n, add<int>(\"0\", \"0\")); setvar(n, add<string>(\"1\", \"2\")); return(add<int>(n, \"1\")) }",
         "13"},
        // Containers in a block variable, a parameter and a global context variable.
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, \"1\", \"a\"); { insertintomap<int>(m, \"2\", \"b\") };"
         " return(add<string>(findinmap<int>(m, \"1\"), findinmap<int>(m, \"2\"))) }",
         "ab"},
        {"{ setparameter(p, createmap<string>()); { insertintomap<string>(p, \"k\", \"v\") }; return(findinmap<string>(p, \"k\")) }",
         "v"},
        {"{ setglobalvar(g, createarray()); { addtoarray(g, \"x\") }; return(sizeofarray(g)) }", "1"},
        // An operand that replaces the container: the statement finds no map any more.
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, \"1\", setvar(m, createmap<short>())) }",
         "(Map not found)", true},
        // Parameters and global context variables, reached from a nested block.
        {"{ { setvar(p, \"changed\") }; return(p) }", "changed"},
        {"{ { setvar(g, add<string>(g, \"!\")) }; return(getglobalvar(g)) }", "glob!"},
        {"{ setparameter(p, \"direct\"); setglobalvar(g, \"set\"); return(add<string>(p, g)) }", "directset"},
        // A loop body that is one assignment, and one in a block.
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"4\"), setvar(i, add<int>(i, \"1\")));"
         " return(i) }",
         "4"},
        // A body variable is made anew each pass (a kept one would make createvar do nothing).
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(s, \"\"); while(issmaller<int>(i, \"3\"), {"
         " createvar(t, add<string>(s, \"o\")); setvar(t, add<string>(t, \"!\")); setvar(s, t);"
         " setvar(i, add<int>(i, \"1\")) }); return(s) }",
         "o!o!o!"},
        // A variable that became a map takes no text, in place or otherwise.
        {"{ createvar(v, \"5\"); setvar(v, add<string>(v, \"0\")); setvar(v, createmap<int>());"
         " setvar(v, add<string>(\"a\", \"b\")) }",
         "\"add<string>(\"a\", \"b\")\"", true},
        // Failures keep their chain: the assignment's text, then the block's.
        {"{ createvar(n, add<int>(\"1\", \"1\")); setvar(n, \"abc\") }", "\"setvar(n, \"abc\")\"", true},
        {"{ setvar(nosuch, \"1\") }", "(Error retrieving variable nosuch)", true},
        {"{ createvar(n, \"1\"); setvar(n, add<int>(n, nosuch)) }", "\"getvar(nosuch)\"", true},
        {"{ createvar(n, \"1\"); setvar(n, throwmessage(\"own words\")) }", "message:own words", true},
    };
    expectTheGeneralRoad(std::begin(cases), std::end(cases));
}

TEST(HotPaths, ContainerOperandsReadAsThroughTheirStatements) {
    const roadCase cases[] = {
        // Keys and values from variables (read in place), literals and nested statements.
        {"{ createvar(m, createmap<int>()); createvar(k, add<int>(\"3\", \"0\")); createvar(v, \"x\");"
         " insertintomap<int>(m, k, v); setvar(v, \"y\"); insertintomap<int>(m, add<int>(k, \"1\"), v);"
         " return(add<string>(add<string>(findinmap<int>(m, \"3\"), findinmap<int>(m, k)), findinmap<int>(m, \"4\"))) }",
         "xxy"},
        // A key held as text converts; the stored element is a copy, not the variable.
        {"{ createvar(m, createmap<short>()); createvar(k, \"7\"); createvar(v, add<int>(\"1\", \"0\"));"
         " insertintomap<short>(m, k, v); setvar(v, \"2\"); return(findinmap<short>(m, \"7\")) }",
         "1"},
        {"{ createvar(m, createmap<string>()); insertintomap<string>(m, p, g); return(findinmap<string>(m, \"par\")) }",
         "glob"},
        {"{ createvar(a, createarray()); createvar(i, add<int>(\"0\", \"0\")); addtoarray(a, p); addtoarray(a, g);"
         " return(add<string>(arrayelement(a, i), arrayelement(a, \"1\"))) }",
         "parglob"},
        // The map itself as the value: a copy taken before the insertion.
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, \"1\", m); return(isnull(findinmap<int>(m, \"1\"))) }",
         "false"},
        // Failures name the same statements.
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, nokey, \"1\") }", "\"getvar(nokey)\"", true},
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, \"1\", novalue) }", "\"getvar(novalue)\"", true},
        {"{ createvar(m, createmap<int>()); createvar(k, \"abc\"); insertintomap<int>(m, k, \"1\") }",
         "(Error retrieving key)", true},
        {"{ createvar(a, createarray()); addtoarray(a, \"1\"); createvar(i, \"abc\"); arrayelement(a, i) }",
         "(Error retrieving index (2))", true},
        {"{ createvar(m, createmap<int>()); findinmap<int>(m, nokey) }", "\"getvar(nokey)\"", true},
    };
    expectTheGeneralRoad(std::begin(cases), std::end(cases));
}

TEST(HotPaths, MapStatementsAndConditionsAnswerAsTheGeneralRoad) {
    const roadCase cases[] = {
        // Written and read in a loop: keys from a nested operator, the value from a variable.
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\")); createvar(m, createmap<int>());"
         " while(issmaller<int>(i, \"50\"), { insertintomap<int>(m, bitand<int>(i, \"7\"), i);"
         " setvar(x, add<int>(x, findinmap<int>(m, bitand<int>(i, \"7\")))); setvar(i, add<int>(i, \"1\")) });"
         " return(x) }",
         "1225"},
        // An element written again: the same type, another type, then the map itself (twice).
        {"{ createvar(m, createmap<int>()); createvar(v, add<int>(\"1\", \"0\")); insertintomap<int>(m, \"1\", v);"
         " setvar(v, add<int>(\"2\", \"0\")); insertintomap<int>(m, \"1\", v); createvar(a, findinmap<int>(m, \"1\"));"
         " insertintomap<int>(m, \"1\", \"text\"); createvar(b, findinmap<int>(m, \"1\"));"
         " insertintomap<int>(m, \"1\", m); insertintomap<int>(m, \"1\", m);"
         " return(add<string>(add<string>(a, b), isnull(findinmap<int>(m, \"1\")))) }",
         "2textfalse"},
        // The value changes the key's variable: the key was read before.
        {"{ createvar(m, createmap<int>()); createvar(k, add<int>(\"1\", \"0\"));"
         " insertintomap<int>(m, k, setvar(k, add<int>(\"5\", \"0\"))); return(add<int>(findinmap<int>(m, \"1\"), k)) }",
         "10"},
        // An element read as an operand: first or second, beside an operand that replaces the map.
        {"{ createvar(m, createmap<string>()); insertintomap<string>(m, add<string>(\"k\", \"1\"), \"a\");"
         " return(add<string>(findinmap<string>(m, \"k1\"), isnull(setvar(m, createmap<int>())))) }",
         "afalse"},
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, \"3\", \"4\");"
         " return(add<string>(add<int>(findinmap<int>(m, \"3\"), \"1\"), add<int>(\"1\", findinmap<int>(m, \"3\")))) }",
         "55"},
        // Keys of another type than the operator gives, and keys that do not convert.
        {"{ createvar(m, createmap<short>()); insertintomap<short>(m, add<int>(\"1\", \"2\"), \"x\");"
         " insertintomap<short>(m, add<short>(\"2\", \"2\"), \"y\"); return(add<string>(findinmap<short>(m, \"3\"),"
         " findinmap<short>(m, add<long>(\"4\", \"0\")))) }",
         "xy"},
        {"{ createvar(m, createmap<short>()); insertintomap<short>(m, add<int>(\"70000\", \"0\"), \"x\") }",
         "(Error retrieving key)", true},
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, add<string>(\"a\", \"b\"), \"1\") }",
         "(Error retrieving key)", true},
        {"{ createvar(m, createmap<int>()); findinmap<int>(m, add<int>(nokey, \"1\")) }", "\"getvar(nokey)\"", true},
        {"{ createvar(m, createmap<int>()); findinmap<int>(m, add<int>(\"1\", \"x\")) }", "\"add<int>(\"1\", \"x\")\"",
         true},
        // A missing key: the result stays as handed in; as an operand it has no value to read.
        {"{ createvar(m, createmap<int>()); createvar(r, \"keep\"); setvar(r, findinmap<int>(m, \"9\")); return(r) }",
         "keep"},
        {"{ createvar(m, createmap<int>()); add<int>(findinmap<int>(m, \"9\"), \"1\") }",
         "\"add<int>(findinmap<int>(m, \"9\"), \"1\")\"", true},
        {"{ createvar(m, createmap<int>()); isequal<string>(\"\", findinmap<int>(m, \"9\")) }",
         "\"isequal<string>(\"\", findinmap<int>(m, \"9\"))\"", true},
        // Wrong types: no map, a map of another key type, a map replaced in the loop.
        {"{ createvar(m, \"text\"); findinmap<int>(m, \"1\") }", "(Map not found)", true},
        {"{ createvar(m, createmap<string>()); add<int>(findinmap<int>(m, \"1\"), \"1\") }", "(Map not found)", true},
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(m, createmap<int>()); while(issmaller<int>(i, \"3\"), {"
         " insertintomap<int>(m, i, i); setvar(i, add<int>(i, \"1\")); if(isequal<int>(i, \"2\"), setvar(m, createmap<short>())) }) }",
         "(Map not found)", true},
        // Conditions: a literal, a text variable, an element, and ones that are no bool.
        {"{ createvar(n, add<int>(\"0\", \"0\")); while(\"false\", setvar(n, \"1\")); return(n) }", "0"},
        {"{ createvar(go, \"true\"); createvar(n, add<int>(\"0\", \"0\")); while(go, { setvar(n, add<int>(n, \"1\"));"
         " setvar(go, issmaller<int>(n, \"3\")) }); return(n) }",
         "3"},
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, \"1\", \"true\"); createvar(n, add<int>(\"0\", \"0\"));"
         " while(findinmap<int>(m, \"1\"), { setvar(n, \"1\"); insertintomap<int>(m, \"1\", \"false\") }); return(n) }",
         "1"},
        {"{ while(\"abc\", return(\"x\")) }", "(error retrieving condition-result)", true},
        {"{ createvar(m, createmap<int>()); while(findinmap<int>(m, \"1\"), return(\"x\")) }",
         "(error retrieving condition-result)", true},
        {"{ while(nosuch, return(\"x\")) }", "\"getvar(nosuch)\"", true},
        {"{ while(issmaller<int>(\"a\", \"1\"), return(\"x\")) }", "\"issmaller<int>(\"a\", \"1\")\"", true},
    };
    expectTheGeneralRoad(std::begin(cases), std::end(cases));
}

// A loop runs a block body itself (one trace check per pass): the values, signals and the
// whole failure chain (loop, block, child) are those of the block's own exec.
TEST(HotPaths, LoopBodiesRunAsTheirBlocksExec) {
    const roadCase cases[] = {
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"4\"), { setvar(i, add<int>(i, \"1\"));"
         " if(isequal<int>(i, \"2\"), { continue() }); setparameter(p, add<string>(p, i)) }); return(p) }",
         "par134"},
        // Return from the body: its value once, nothing after it in the body or the loop.
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(\"true\", { setvar(i, add<int>(i, \"1\"));"
         " if(isequal<int>(i, \"3\"), { return(add<string>(\"r\", i)) }); setglobalvar(g, i) }); return(\"after\") }",
         "r3"},
        // Nested loops: break leaves the inner one only; a body variable is made anew each pass.
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(s, \"\"); while(issmaller<int>(i, \"2\"), {"
         " createvar(j, add<int>(\"0\", \"0\")); createvar(t, \"o\"); while(\"true\", { setvar(j, add<int>(j, \"1\"));"
         " setvar(t, add<string>(t, \"!\")); if(issmaller<int>(\"1\", j), { break() }) });"
         " setvar(s, add<string>(s, t)); setvar(i, add<int>(i, \"1\")) }); return(s) }",
         "o!!o!!"},
        // Failures in the body: a missing variable, a script's own message, a failing nested loop.
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"3\"), { setvar(i, add<int>(i, \"1\"));"
         " if(isequal<int>(i, \"2\"), { setvar(nosuch, \"1\") }) }) }",
         "Error retrieving variable nosuch", true},
        // One context serves every pass: a body variable is gone at the next pass, an if's
        // block branch keeps its variables to itself, a break as the last child ends the loop.
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(s, \"\"); while(issmaller<int>(i, \"3\"), {"
         " setvar(s, add<string>(s, varexists(t))); createvar(t, i); if(\"true\", { createvar(u, t); setvar(s, add<string>(s, u)) });"
         " setvar(s, add<string>(s, varexists(u))); setvar(i, add<int>(i, \"1\")) }); return(s) }",
         "false0falsefalse1falsefalse2false"},
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(\"true\", { setvar(i, add<int>(i, \"1\")); break() }); return(i) }",
         "1"},
        // A return value left by the condition stops the body after its first child.
        {"{ createvar(n, add<int>(\"0\", \"0\")); while(not(isnull(return(\"r\"))), { setvar(n, add<int>(n, \"1\"));"
         " setglobalvar(g, n) }); return(\"after\") }",
         "r"},
        {"{ while(\"true\", { throwmessage(\"stop here\") }) }", "stop here", true},
        {"{ createvar(i, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"2\"), { setvar(i, add<int>(i, \"1\"));"
         " while(\"true\", { add<int>(\"x\", i) }) }) }",
         "\"add<int>(\"x\", i)\"", true},
    };
    expectTheGeneralRoad(std::begin(cases), std::end(cases));
}

// Loops whose bodies hold only assignments, map writes and typed operators compute their
// passes from the variables found once per run; what they answer, and how they fail, is what
// the general road answers. Rows: counters held as text, elements of another type (one
// changing in the middle of the loop), a body that creates a variable, an inner loop
// over a variable made anew by each pass of the outer one, a parameter read in the body,
// short counters wrapping, a map written into itself, and failing operators and map reads.
TEST(HotPaths, PlannedLoopsAnswerAsTheGeneralRoad) {
    const roadCase cases[] = {
        {"{ createvar(i, \"0\"); createvar(x, \"0\"); while(issmaller<int>(i, \"5\"), { setvar(x, add<int>(x, \"2\"));"
         " setvar(i, add<int>(i, \"1\")) }); return(add<string>(x, \"|\")) }",
         "10|"},
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, \"0\", \"7\"); createvar(i, add<int>(\"0\", \"0\"));"
         " createvar(x, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"6\"), { setvar(x, add<int>(x, findinmap<int>(m, \"0\")));"
         " insertintomap<int>(m, \"0\", i); setvar(i, add<int>(i, \"1\")) }); return(x) }",
         "17"},
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"3\"), {"
         " createvar(x, add<int>(\"10\", \"0\")); setvar(x, add<int>(x, \"1\")); setvar(i, add<int>(i, \"1\")) }); return(x) }",
         "3"},
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(s, add<int>(\"0\", \"0\"));"
         " while(issmaller<int>(i, \"4\"), { createvar(y, add<int>(i, \"0\")); createvar(j, add<int>(\"0\", \"0\"));"
         " while(issmaller<int>(j, i), { setvar(y, add<int>(y, \"2\")); setvar(j, add<int>(j, \"1\")) });"
         " setvar(s, add<int>(s, y)); setvar(i, add<int>(i, \"1\")) }); return(add<string>(s, varexists(y))) }",
         "18false"},
        {"{ setparameter(p, \"4\"); createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\"));"
         " while(issmaller<int>(i, \"3\"), { setvar(x, add<int>(x, p)); setvar(i, add<int>(i, \"1\")) }); return(x) }",
         "12"},
        {"{ createvar(a, add<short>(\"32766\", \"0\")); createvar(n, add<short>(\"3\", \"0\")); createvar(i, add<int>(\"0\", \"0\"));"
         " while(issmaller<int>(i, n), { setvar(a, add<short>(a, \"1\")); setvar(i, add<int>(i, \"1\")) }); return(a) }",
         "-32767"},
        {"{ createvar(m, createmap<int>()); createvar(i, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"3\"), {"
         " insertintomap<int>(m, i, m); setvar(i, add<int>(i, \"1\")) });"
         " return(add<string>(isnull(findinmap<int>(m, \"2\")), isnull(findinmap<int>(m, \"3\")))) }",
         "falsetrue"},
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"3\"), {"
         " setvar(x, divide<int>(\"6\", subtract<int>(\"2\", i))); setvar(i, add<int>(i, \"1\")) }) }",
         "divide<int>(\"6\", subtract<int>(\"2\", i))", true},
        {"{ createvar(m, add<int>(\"1\", \"0\")); createvar(i, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"2\"), {"
         " insertintomap<int>(m, i, i); setvar(i, add<int>(i, \"1\")) }) }",
         "Map not found", true},
        {"{ createvar(m, createmap<int>()); insertintomap<int>(m, \"0\", \"5\"); createvar(i, add<int>(\"0\", \"0\"));"
         " createvar(x, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"3\"), { setvar(x, add<int>(x, findinmap<int>(m, i)));"
         " setvar(i, add<int>(i, \"1\")) }) }",
         "add<int>(x, findinmap<int>(m, i))", true},
    };
    expectTheGeneralRoad(std::begin(cases), std::end(cases));
}

// Planned map statements remember the element they found or made last in each map and try it
// and the next one before a search: keys going up, down and jumping, two maps, a key missing
// between found ones, a map written into itself, and passes where a key's read falls back to
// the general road (a text element) between remembered ones.
TEST(HotPaths, PlannedMapReadsAnswerAsTheGeneralRoad) {
    const roadCase cases[] = {
        // Up, then down: x sums m[k] + n[k] as both maps fill; the key of a read is the
        // element made last (hit), its successor, or neither.
        {"{ createvar(m, createmap<int>()); createvar(n, createmap<int>()); createvar(i, add<int>(\"0\", \"0\"));"
         " createvar(x, add<int>(\"0\", \"0\")); createvar(k, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"40\"), {"
         " setvar(k, multiply<int>(bitand<int>(i, \"7\"), \"3\")); insertintomap<int>(m, k, i);"
         " insertintomap<int>(n, subtract<int>(\"30\", k), k);"
         " setvar(x, add<int>(x, findinmap<int>(m, k))); setvar(x, add<int>(x, findinmap<int>(n, subtract<int>(\"30\", k))));"
         " setvar(x, add<int>(x, findinmap<int>(m, subtract<int>(k, multiply<int>(bitand<int>(i, \"1\"), \"3\")))));"
         " setvar(i, add<int>(i, \"1\")) }); return(x) }",
         "1960"},
        // A key between found ones is missing: the read fails as on the general road.
        {"{ createvar(m, createmap<int>()); createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\"));"
         " while(issmaller<int>(i, \"5\"), { insertintomap<int>(m, multiply<int>(i, \"2\"), i);"
         " setvar(x, add<int>(x, findinmap<int>(m, subtract<int>(multiply<int>(i, \"2\"), \"1\"))));"
         " setvar(i, add<int>(i, \"1\")) }); return(x) }",
         "findinmap<int>(m, subtract<int>(multiply<int>(i, \"2\"), \"1\"))", true},
        // The map written into one of its own elements, again and again.
        {"{ createvar(m, createmap<int>()); createvar(i, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"4\"), {"
         " insertintomap<int>(m, bitand<int>(i, \"1\"), m); insertintomap<int>(m, bitand<int>(i, \"1\"), m);"
         " setvar(i, add<int>(i, \"1\")) });"
         " return(add<string>(isnull(findinmap<int>(m, \"0\")), isnull(findinmap<int>(m, \"2\")))) }",
         "falsetrue"},
        // Keys read from another map: a text element takes the general road for that statement.
        {"{ createvar(km, createmap<int>()); insertintomap<int>(km, \"0\", \"3\"); createvar(one, add<int>(\"1\", \"0\"));"
         " insertintomap<int>(km, \"1\", one); insertintomap<int>(km, \"2\", \"4\"); insertintomap<int>(km, \"3\", one);"
         " createvar(m, createmap<int>()); createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\"));"
         " while(issmaller<int>(i, \"12\"), { insertintomap<int>(m, findinmap<int>(km, bitand<int>(i, \"3\")), i);"
         " setvar(x, add<int>(x, findinmap<int>(m, findinmap<int>(km, bitand<int>(i, \"3\")))));"
         " setvar(i, add<int>(i, \"1\")) }); return(x) }",
         "66"},
    };
    expectTheGeneralRoad(std::begin(cases), std::end(cases));
}

// One statement tree, run at once on two threads with contexts of their own.
TEST(HotPaths, APlannedLoopRunsOnTwoThreadsAtOnce) {
    auto loop = scripttest::parse(
        "{ createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\")); createvar(m, createmap<int>());"
        " while(issmaller<int>(i, \"2000\"), { insertintomap<int>(m, bitand<int>(i, \"15\"), i);"
        " setvar(x, add<int>(x, findinmap<int>(m, bitand<int>(i, \"15\")))); setvar(i, add<int>(i, \"1\")) }); return(x) }");
    ASSERT_TRUE(loop);
    std::string answers[2];
    auto work = [&](std::string& out) {
        for (int round = 0; round < 3; ++round) {
            scriptcontext ctx;
            qx::genericValue r;
            loop->exec(ctx, r);
            out += textOf(r) + ";";
        }
    };
    std::thread other(work, std::ref(answers[1]));
    work(answers[0]);
    other.join();
    EXPECT_EQ(answers[0], "1999000;1999000;1999000;");
    EXPECT_EQ(answers[1], answers[0]);
}

// A plug-in statement in the body may do anything to the context, so that loop keeps the
// general road; here it puts a text into a variable that the body's operators add to.
class shadowX : public scriptbasestatement {
public:
    statement* clone() const override { return new shadowX(*this); }
    void execute(codecontext& context, qx::genericValue&) const override {
        context.setVariable(qx::scString(u"x"), qx::genericValue(qx::string(u"100")));
    }
};

statement* shadowFactory(const qx::string& name, const std::vector<qx::string>&, const std::vector<qx::string>&, int) {
    return name == u"tshadowx" ? new shadowX : nullptr;
}

TEST(HotPaths, LoopsWithPlugInStatementsKeepTheGeneralRoad) {
    static scriptModule module(&shadowFactory);
    static bool registered = (module.registerModule(), true);
    (void)registered;
    const roadCase cases[] = {
        {"{ createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\")); while(issmaller<int>(i, \"3\"), {"
         " setvar(x, add<int>(x, \"1\")); tshadowx(); setvar(x, add<int>(x, \"2\")); setvar(i, add<int>(i, \"1\")) });"
         " return(add<string>(x, \"|\")) }",
         "102|"},
    };
    expectTheGeneralRoad(std::begin(cases), std::end(cases));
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

// Random small loops within and just outside what loop plans take (typed operators over
// every number type, texts, booleans and maps; failing and wrapping operators, missing keys,
// loops nested and in blocks) run untraced and traced: the outcome and every variable
// afterwards must agree. The seed is fixed unless the run is shuffled (--gtest_shuffle
// --gtest_random_seed=N --gtest_repeat=K hunts further).
class loopMaker {
public:
    // The names of the other variables (i, j, m, n, p, z and go have their roles).
    static constexpr const char* kLetters = "abcdefghkloqrstuvwxy";

    explicit loopMaker(uint32_t seed) : mRandom(seed) {}

    struct script {
        std::vector<std::string> setup;  // run one by one at the run's top
        std::string loop;
    };

    script make() {
        script s;
        // Most loops stay within what a plan takes, their operators mostly of their variables' types.
        mPlanned = chance(75);
        mVars = {{"i", "int"}, {"m", "map"}, {"n", "map"}};
        mKeyType[0] = kKeyTypes[pick(3)];
        mKeyType[1] = kKeyTypes[pick(3)];
        s.setup.push_back("createvar(i, add<int>(\"0\", \"0\"))");
        s.setup.push_back("createvar(go, isequal<int>(\"0\", \"0\"))");
        s.setup.push_back("createvar(m, createmap<" + mKeyType[0] + ">())");
        s.setup.push_back("createvar(n, createmap<" + mKeyType[1] + ">())");
        std::vector<std::string> locals;
        // Sometimes more variables than one plan takes.
        for (int k = 0, count = chance(10) ? 14 + pick(7) : 3 + pick(6); k < count; ++k) {
            const std::string name(1, kLetters[k]);
            std::string type;
            const std::string made = "createvar(" + name + ", " + initial(type) + ")";
            mVars.push_back({name, type});
            if (chance(8)) locals.push_back(name);
            s.setup.push_back(made);
        }
        for (int k = pick(6); k > 0; --k) {
            const int which = pick(2);
            s.setup.push_back("insertintomap<" + mKeyType[which] + ">(" + (which ? "n" : "m") + ", \"" +
                              std::to_string(pick(8) - 2) + "\", " + (chance(30) ? quoted(literal()) : variable()) + ")");
        }
        // A parameter the loop may read and write: no block variable, so no plan.
        if (chance(10)) {
            s.setup.push_back("setparameter(p, add<int>(\"" + literalFor("int") + "\", \"0\"))");
            mVars.push_back({"p", "int"});
        }
        if (chance(8)) {
            s.setup.push_back("setglobalvar(z, add<double>(\"" + literalFor("double") + "\", \"0\"))");
            mVars.push_back({"z", "double"});
        }
        // A variable of the block around the loop hiding one of the run's top.
        if (chance(8)) locals.push_back(mVars[3 + pick(static_cast<int>(mVars.size()) - 3)].first);
        std::string loop = whileLoop("i", 0);
        if (!locals.empty() || chance(10)) {
            // Some variables are made in a block around the loop; they leave their values in
            // a map of the run's top.
            std::string block = "{ ";
            for (const std::string& l : locals) {
                auto it = s.setup.begin();
                while (it != s.setup.end() && it->rfind("createvar(" + l + ",", 0) != 0) ++it;
                if (it == s.setup.end() || it == s.setup.end() - 1 || chance(30)) {
                    std::string type;
                    block += "createvar(" + l + ", " + initial(type) + "); ";
                } else {
                    block += *it + "; ";
                    s.setup.erase(it);
                }
            }
            block += loop;
            for (const std::string& l : locals) block += "; insertintomap<string>(kept, \"" + l + "\", " + l + ")";
            loop = block + " }";
            s.setup.push_back("createvar(kept, createmap<string>())");
        }
        s.loop = loop;
        return s;
    }

private:
    static constexpr const char* kKeyTypes[] = {"int", "short", "string"};
    static constexpr const char* kNumberTypes[] = {"int", "short", "long", "ushort", "uint", "ulong", "float", "double"};

    int pick(int n) { return static_cast<int>(mRandom() % static_cast<uint32_t>(n)); }
    bool chance(int percent) { return pick(100) < percent; }
    static std::string quoted(const std::string& t) { return "\"" + t + "\""; }

    std::string literal() {
        static const char* const texts[] = {"0", "1", "2", "3", "-1", "7", "-7", "100", "32767", "-32768", "65535",
                                           "2147483647", "-2147483648", "4294967295", "99999999999", "1.5", "-2.5",
                                           "0.1", "1e308", "-1e-300", "abc", "", "nan", "inf", " 4", "0x1F", "3.0",
                                           "true", "false", "12abc"};
        return texts[pick(static_cast<int>(std::size(texts)))];
    }
    // A literal an operator of that type reads, mostly.
    std::string literalFor(const std::string& type) {
        if (!chance(mPlanned ? 97 : 70)) return literal();
        if (type == "bool") return chance(50) ? "true" : "false";
        if (chance(15)) {
            static const char* const edges[] = {"32767", "-32768", "65535", "2147483647", "-2147483648", "4294967295"};
            return edges[pick(6)];
        }
        const bool unsignedType = type[0] == 'u';
        std::string t = std::to_string(pick(unsignedType ? 8 : 11) - (unsignedType ? 0 : 3));
        if ((type == "float" || type == "double") && chance(30)) t += ".5";
        return t;
    }
    std::string numberType() { return kNumberTypes[pick(8)]; }
    std::string initial(std::string& type) {
        switch (pick(7)) {
        case 0: type = "string"; return quoted(chance(50) ? literal() : std::to_string(pick(9) - 2));
        case 1: type = "map"; return std::string("createmap<") + kKeyTypes[pick(3)] + ">()";
        case 2: type = "bool"; return "isequal<int>(\"" + std::to_string(pick(2)) + "\", \"0\")";
        default:
            type = numberType();
            return "add<" + type + ">(" + quoted(chance(85) ? literalFor(type) : literal()) + ", \"0\")";
        }
    }
    std::string variable() { return mVars[pick(static_cast<int>(mVars.size()))].first; }
    // Mostly one of that type when the loop aims at a plan.
    std::string variableOf(const std::string& type) {
        if (mPlanned && chance(75)) {
            std::vector<std::string> same;
            for (const auto& [name, t] : mVars)
                if (t == type) same.push_back(name);
            if (!same.empty()) return same[pick(static_cast<int>(same.size()))];
        }
        return variable();
    }
    std::string typeOf(const std::string& name) {
        for (const auto& [n, t] : mVars)
            if (n == name) return t;
        return "int";
    }
    // A map statement's map and key type: mostly a map's own.
    std::string map(std::string& keyType) {
        const std::string m = chance(90) ? (chance(50) ? "m" : "n") : variable();
        keyType = kKeyTypes[pick(3)];
        if (chance(mPlanned ? 90 : 50)) {
            if (m == "m") keyType = mKeyType[0];
            if (m == "n") keyType = mKeyType[1];
        }
        return m;
    }
    std::string key(int depth, const std::string& keyType) {
        const std::string type = keyType == "string" || chance(20) ? numberType() : keyType;
        switch (pick(4)) {
        case 0: return quoted(std::to_string(pick(8) - 2));
        case 1: return variableOf(type);
        default: return operation(depth + 1, type);
        }
    }
    std::string operand(int depth, const std::string& type) {
        const int r = pick(100);
        if (r < 25) return quoted(literalFor(type));
        if (r < 62 || depth > 2) return chance(5) ? "getvar(" + variableOf(type) + ")" : variableOf(type);
        if (r < 77) {
            std::string keyType;
            const std::string m = map(keyType);
            return "findinmap<" + keyType + ">(" + m + ", " + key(depth, keyType) + ")";
        }
        return operation(depth + 1, chance(80) ? type : numberType());
    }
    std::string operation(int depth, std::string type) {
        // Texts have no plan; their sums keep the general road's own shortcuts busy. One value
        // and a literal, so no text doubles.
        if (type == "string" && chance(mPlanned ? 5 : 60))
            return "add<string>(" + (chance(70) ? variable() : quoted(literal())) + ", " + quoted(literal()) + ")";
        if (type == "bool" || type == "string" || type == "map") type = numberType();
        static const char* const integerOps[] = {"add", "subtract", "multiply", "divide", "maxof", "minof", "bitand", "bitor"};
        static const char* const realOps[] = {"add", "subtract", "multiply", "divide", "maxof", "minof", "round", "cutoff"};
        const bool real = type == "float" || type == "double";
        const std::string op = real ? realOps[pick(8)] : integerOps[pick(8)];
        const std::string first = operand(depth, type);
        const std::string second = op == "round" || op == "cutoff" ? operand(depth, "int") : operand(depth, type);
        return op + "<" + type + ">(" + first + ", " + second + ")";
    }
    std::string comparison(int depth) {
        static const char* const ops[] = {"isequal", "isnotequal", "issmaller", "issmallerorequal", "isbigger", "isbiggerorequal"};
        const std::string type = chance(15) ? "bool" : numberType();
        return std::string(ops[pick(6)]) + "<" + type + ">(" + operand(depth, type) + ", " + operand(depth, type) + ")";
    }
    // A value for a map. A map stored into itself under a new key doubles, so a map only once
    // per loop, and only in a short loop that is no inner one.
    std::string element(int depth) {
        for (;;) {
            const std::string v = variable();
            if (typeOf(v) != "map") return v;
            if (depth == 0 && mBound < 10 && !mMapStored) {
                mMapStored = true;
                return v;
            }
        }
    }
    // A target other than a loop counter.
    std::string target() {
        for (;;) {
            std::string v = variable();
            if (v != "i" && v != "j") return v;
        }
    }
    std::string step(int depth) {
        // An inner loop over a counter made anew by each pass (one per body, as a second
        // createvar would keep the first one's counter): the outer loop has no plan.
        if (depth == 0 && !mInner && chance(4)) {
            mInner = true;
            return "createvar(j, add<int>(\"0\", \"0\")); " + whileLoop("j", depth + 1);
        }
        const int r = pick(mPlanned ? 80 : 100);
        if (r < 50) {
            const std::string t = target();
            const std::string type = chance(mPlanned ? 85 : 50) ? typeOf(t) : numberType();
            if (type == "bool") return "setvar(" + t + ", " + comparison(1) + ")";
            return "setvar(" + t + ", " + operation(1, type) + ")";
        }
        if (r < 58) return "setvar(" + target() + ", " + comparison(1) + ")";
        if (r < 80) {
            std::string keyType;
            const std::string m = map(keyType);
            return "insertintomap<" + keyType + ">(" + m + ", " + key(1, keyType) + ", " + element(depth) + ")";
        }
        // Just outside a plan.
        switch (pick(8)) {
        case 0: return "setvar(" + target() + ", " + quoted(literal()) + ")";
        case 1: return "createvar(" + target() + ", " + operation(1, numberType()) + ")";
        case 2:
            if (chance(50)) return "if(" + comparison(1) + ", { break() })";
            mContinues = true;
            return "if(" + comparison(1) + ", { continue() })";
        case 3: return "if(" + comparison(1) + ", return(" + variable() + "))";
        case 4: return "setvar(" + target() + ", findinmap<int>(m, " + key(1, "int") + "))";
        case 5: return "insertintomap<int>(n, " + key(1, "int") + ", " + quoted(literal()) + ")";
        case 6: return "if(" + comparison(1) + ", { setvar(" + target() + ", " + operation(1, numberType()) + ") })";
        default: return "setvar(" + target() + ", minus<" + numberType() + ">(" + variable() + "))";
        }
    }
    std::string condition(const std::string& counter) {
        const std::string bound = std::to_string(mBound);
        switch (pick(10)) {
        case 0: return "issmaller<" + numberType() + ">(" + counter + ", \"" + bound + "\")";
        case 1: return "isbigger<int>(\"" + bound + "\", " + counter + ")";
        case 2: return "isnotequal<int>(" + counter + ", \"" + bound + "\")";
        case 3: return "issmaller<int>(" + counter + ", minof<int>(findinmap<" + mKeyType[0] + ">(m, \"1\"), \"" + bound + "\"))";
        case 4: return "issmallerorequal<short>(" + counter + ", \"" + bound + "\")";
        case 5:
            if (counter == "i" && chance(50)) {
                mGo = "setvar(go, issmaller<int>(i, \"" + bound + "\"))";
                return "go";
            }
            return "not(isbiggerorequal<int>(" + counter + ", \"" + bound + "\"))";
        default: return "issmaller<int>(" + counter + ", \"" + bound + "\")";
        }
    }
    std::string whileLoop(const std::string& counter, int depth) {
        // Now and then long enough for values to grow and wrap.
        const int bound = depth == 0 && chance(4) ? 260 : pick(7);
        bool continues = false;
        mMapStored = false;
        if (depth == 0) mInner = false;
        mBound = bound;
        std::vector<std::string> steps;
        for (int k = 1 + pick(5); k > 0; --k) {
            mContinues = false;
            steps.push_back(step(depth));
            mBound = bound;  // an inner loop had its own
            if (mContinues) continues = true;
        }
        // The counter moves on every pass, first when a pass may end early.
        const std::string next = "setvar(" + counter + ", add<int>(" + counter + ", \"1\"))";
        steps.insert(steps.begin() + (continues ? 0 : pick(static_cast<int>(steps.size()) + 1)), next);
        mGo.clear();
        const std::string test = condition(counter);
        // A condition held in a variable: the body computes it from the counter.
        if (!mGo.empty()) steps.insert(steps.begin() + (continues ? 1 : pick(static_cast<int>(steps.size()) + 1)), mGo);
        std::string body;
        for (const std::string& s : steps) body += (body.empty() ? "" : "; ") + s;
        return "while(" + test + ", { " + body + " })";
    }

    std::mt19937 mRandom;
    std::vector<std::pair<std::string, std::string>> mVars;  // name, type
    bool mPlanned = false;
    std::string mKeyType[2];
    std::string mGo;
    int mBound = 0;
    bool mContinues = false;
    bool mMapStored = false;
    bool mInner = false;
};

// A value as text with its type; maps with every element, numbers to the last bit.
std::string described(const qx::genericValue& v, int depth = 0) {
    if (v.isEmpty()) return "<empty>";
    char buf[64];
    if (const double* d = v.ptr<double>()) {
        std::snprintf(buf, sizeof buf, "double:%.17g", *d);
        return buf;
    }
    if (const float* f = v.ptr<float>()) {
        std::snprintf(buf, sizeof buf, "float:%.9g", static_cast<double>(*f));
        return buf;
    }
    auto elements = [&](const auto& m, auto keyText) {
        std::string out = "{";
        if (depth > 8) return out + "...}";
        for (const auto& [k, e] : m) out += keyText(k) + "=" + described(e, depth + 1) + ",";
        return out + "}";
    };
    if (const auto* m = v.ptr<std::map<int32_t, qx::genericValue>>())
        return elements(*m, [](int32_t k) { return std::to_string(k); });
    if (const auto* m = v.ptr<std::map<int16_t, qx::genericValue>>())
        return elements(*m, [](int16_t k) { return std::to_string(k); });
    if (const auto* m = v.ptr<std::map<qx::string, qx::genericValue>>())
        return elements(*m, [](const qx::string& k) { return u8(k); });
    return std::string(v.type().name()) + ":" + textOf(v);
}

TEST(HotPaths, RandomLoopsAnswerAsTheGeneralRoad) {
    const uint32_t shuffled = testing::UnitTest::GetInstance()->random_seed();
    loopMaker maker(shuffled ? shuffled : 20261215u);
    for (int round = 0; round < 150; ++round) {
        const loopMaker::script s = maker.make();
        auto run = [&](bool traced) {
            scriptcontext ctx;
            std::string answer;
            for (const std::string& line : s.setup) answer += outcome([&] { runIn(ctx, line); }) + ";";
            {
                std::optional<tracesOn> on;
                if (traced) {
                    on.emplace();
                    testing::internal::CaptureStderr();
                }
                answer += resultIn(ctx, s.loop.c_str());
                if (traced) testing::internal::GetCapturedStderr();
            }
            std::vector<std::string> names = {"i", "m", "n", "p", "z", "go", "kept"};
            for (const char* l = loopMaker::kLetters; *l; ++l) names.push_back(std::string(1, *l));
            for (const std::string& name : names)
                if (const qx::genericValue* v = ctx.variablePtr(qx::scString(u16(name))))
                    answer += "\n" + name + "=" + described(*v);
            return answer;
        };
        std::string script;
        for (const std::string& line : s.setup) script += line + ";\n";
        ASSERT_EQ(run(false), run(true)) << script << s.loop;
    }
}

} // namespace
