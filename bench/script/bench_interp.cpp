// Interpreter cost per loop iteration, each script loop beside the same loop in Lua 5.4:
// integer addition with a comparison and setvar, a string concatenation, and a map written and
// read. Parsing (and Lua's compiling) is outside the timing. Compare as ratios of one run:
//   qxScript_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include "luaAnchor.h"
#include "qxScript/qxScript.h"

namespace {

using qx::script::statement;

constexpr int kIterations = 1000000;

struct destroyer {
    void operator()(statement* s) const {
        if (s) s->destroy();
    }
};

std::unique_ptr<statement, destroyer> parse(const char16_t* text) {
    return std::unique_ptr<statement, destroyer>(statement::createFrom(qx::string(text), 0));
}

void runLoop(benchmark::State& state, const char16_t* text) {
    auto loop = parse(text);
    if (!loop) {
        state.SkipWithError("the loop did not parse");
        return;
    }
    for (auto _ : state) {
        qx::script::scriptcontext context;
        qx::genericValue result;
        loop->exec(context, result);
        benchmark::DoNotOptimize(result);
    }
    // One "item" is one loop iteration, so the report's items/s gives the cost per iteration.
    state.SetItemsProcessed(state.iterations() * kIterations);
}

// The Lua chunk defines run(); each round calls it once.
void runLua(benchmark::State& state, const char* chunk) {
    calvora::bench::luaState lua;
    std::string error;
    if (!calvora::bench::runLua(lua.L, chunk, error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    for (auto _ : state) {
        lua_getglobal(lua.L, "run");
        if (lua_pcall(lua.L, 0, 1, 0) != LUA_OK) {
            state.SkipWithError("the Lua loop failed");
            return;
        }
        benchmark::DoNotOptimize(lua_touserdata(lua.L, -1));
        lua_pop(lua.L, 1);
    }
    state.SetItemsProcessed(state.iterations() * kIterations);
}

// The counters hold int values (a literal alone would be stored as text).
void whileIntAdd(benchmark::State& state) {
    runLoop(state,
            u"createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\"));"
            u"while(issmaller<int>(i, \"1000000\"), {"
            u"  setvar(x, add<int>(x, \"1\"));"
            u"  setvar(i, add<int>(i, \"1\"))"
            u"}); return(x)");
}

void luaWhileIntAdd(benchmark::State& state) {
    runLua(state,
           "function run() local i, x = 0, 0\n"
           "  while i < 1000000 do x = x + 1; i = i + 1 end\n"
           "  return x end");
}

void whileStringConcat(benchmark::State& state) {
    runLoop(state,
            u"createvar(i, add<int>(\"0\", \"0\")); createvar(a, \"abcdefgh\"); createvar(b, \"ijklmnop\"); createvar(s, \"\");"
            u"while(issmaller<int>(i, \"1000000\"), {"
            u"  setvar(s, add<string>(a, b));"
            u"  setvar(i, add<int>(i, \"1\"))"
            u"}); return(s)");
}

void luaWhileStringConcat(benchmark::State& state) {
    runLua(state,
           "function run() local i, a, b, s = 0, 'abcdefgh', 'ijklmnop', ''\n"
           "  while i < 1000000 do s = a .. b; i = i + 1 end\n"
           "  return s end");
}

// A map of 1,024 int keys written and read back on every step.
void whileMap(benchmark::State& state) {
    runLoop(state,
            u"createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\")); createvar(m, createmap<int>());"
            u"while(issmaller<int>(i, \"1000000\"), {"
            u"  insertintomap<int>(m, bitand<int>(i, \"1023\"), i);"
            u"  setvar(x, add<int>(x, findinmap<int>(m, bitand<int>(i, \"1023\"))));"
            u"  setvar(i, add<int>(i, \"1\"))"
            u"}); return(x)");
}

void luaWhileMap(benchmark::State& state) {
    runLua(state,
           "function run() local i, x, m = 0, 0, {}\n"
           "  while i < 1000000 do m[i & 1023] = i; x = x + m[i & 1023]; i = i + 1 end\n"
           "  return x end");
}

// The same as whileIntAdd with counters created from plain literals: they stay texts, so
// every step converts text to int and back.
void whileIntAddTextCounters(benchmark::State& state) {
    runLoop(state,
            u"createvar(i, \"0\"); createvar(x, \"0\");"
            u"while(issmaller<int>(i, \"1000000\"), {"
            u"  setvar(x, add<int>(x, \"1\"));"
            u"  setvar(i, add<int>(i, \"1\"))"
            u"}); return(x)");
}

} // namespace

BENCHMARK(whileIntAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(luaWhileIntAdd)->Unit(benchmark::kMillisecond);
BENCHMARK(whileStringConcat)->Unit(benchmark::kMillisecond);
BENCHMARK(luaWhileStringConcat)->Unit(benchmark::kMillisecond);
BENCHMARK(whileMap)->Unit(benchmark::kMillisecond);
BENCHMARK(luaWhileMap)->Unit(benchmark::kMillisecond);
BENCHMARK(whileIntAddTextCounters)->Unit(benchmark::kMillisecond);
