// Hostile nesting that would run the thread out of stack: it must end in a script error.
#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <pthread.h>
#include "testModule.h"

using namespace qx::script;
using scripttest::parse;
using scripttest::tempDir;
using scripttest::u8;

namespace {

// The error chain of a run, or "ok".
std::string runChain(const qx::string& base, const char* text) {
    scriptcontext ctx;
    ctx.setGlobalContextVariable(u"scriptbasepath", qx::genericValue(base));
    try {
        auto s = parse(text);
        qx::genericValue r;
        s->exec(ctx, r);
        return "ok";
    } catch (const qx::exception& e) {
        std::string all;
        for (const qx::string& line : e.chain()) all += u8(line) + "\n";
        return all;
    }
}

} // namespace

// Each call is allowed, and each body is within the nesting bound; together they would
// overflow the stack.
TEST(ReviewDepth, RecursiveCallsWithDeeplyNestedBodiesFailCleanly) {
    std::string body = "return(callfunction(script$deep$f, subtract<int>(n, \"1\")))";
    for (int i = 0; i < 95; ++i)
        body = "if(isbigger<int>(n, \"0\"), {" + body + "}, { return(\"done\") })";
    tempDir d;
    d.write("deep.qxscr", "scrdef f(in<int> n)\n{\n" + body + "\n}\n");
    const std::string chain = runChain(d.base(), "callfunction(script$deep$f, \"199\")");
    EXPECT_NE(chain.find("nested too deeply"), std::string::npos) << chain.substr(chain.size() > 400 ? chain.size() - 400 : 0);
    // The chain stays short: every link copies the links below it.
    EXPECT_LT(std::count(chain.begin(), chain.end(), '\n'), 300);
}

// Arrays nested in arrays without end: refused before copies and releases recurse too deep.
TEST(ReviewDepth, EndlesslyNestedArraysFailCleanly) {
    const std::string chain = runChain(u"",
        "{ createvar(a, createarray()); createvar(i, \"0\");"
        "  while(issmaller<int>(i, \"20000\"), { createvar(b, createarray()); addtoarray(b, a); setvar(a, b);"
        "                                         setvar(i, add<int>(i, \"1\")) }) }");
    EXPECT_NE(chain.find("nested too deeply"), std::string::npos) << chain.substr(0, 400);
    // Maps hold values too.
    const std::string maps = runChain(u"",
        "{ createvar(a, createmap<int>()); createvar(i, \"0\");"
        "  while(issmaller<int>(i, \"20000\"), { createvar(b, createmap<int>()); insertintomap<int>(b, \"1\", a);"
        "                                         setvar(a, b); setvar(i, add<int>(i, \"1\")) }) }");
    EXPECT_NE(maps.find("nested too deeply"), std::string::npos) << maps.substr(0, 400);
    // Ordinary nesting stays allowed.
    EXPECT_EQ(runChain(u"",
                       "{ createvar(a, createarray()); createvar(i, \"0\");"
                       "  while(issmaller<int>(i, \"50\"), { createvar(b, createarray()); addtoarray(b, a); setvar(a, b);"
                       "                                      setvar(i, add<int>(i, \"1\")) }) }"),
              "ok");
}

// A host thread with a small stack still runs script functions: the reserve scales down.
TEST(ReviewDepth, SmallStackThreadsStillCallFunctions) {
    tempDir d;
    d.write("small.qxscr", "scrdef f(in<int> n)\n{\nreturn(add<int>(n, \"1\"))\n}\n");
    struct job {
        qx::string base;
        std::string chain;
    } j{d.base(), {}};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t t;
    ASSERT_EQ(pthread_create(&t, &attr, [](void* p) -> void* {
        auto* jb = static_cast<job*>(p);
        jb->chain = runChain(jb->base, "callfunction(script$small$f, \"1\")");
        return nullptr;
    }, &j), 0);
    pthread_join(t, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(j.chain, "ok");
}
