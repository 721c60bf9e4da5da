// Interpreter cost per loop iteration: a parsed while loop of integer addition, a comparison and
// setvar, and the same loop building a string by concatenation. Parsing is outside the timing.
#include <benchmark/benchmark.h>
#include <memory>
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

// The counters hold int values (a literal alone would be stored as text).
void whileIntAdd(benchmark::State& state) {
    runLoop(state,
            u"createvar(i, add<int>(\"0\", \"0\")); createvar(x, add<int>(\"0\", \"0\"));"
            u"while(issmaller<int>(i, \"1000000\"), {"
            u"  setvar(x, add<int>(x, \"1\"));"
            u"  setvar(i, add<int>(i, \"1\"))"
            u"}); return(x)");
}

void whileStringConcat(benchmark::State& state) {
    runLoop(state,
            u"createvar(i, add<int>(\"0\", \"0\")); createvar(a, \"abcdefgh\"); createvar(b, \"ijklmnop\"); createvar(s, \"\");"
            u"while(issmaller<int>(i, \"1000000\"), {"
            u"  setvar(s, add<string>(a, b));"
            u"  setvar(i, add<int>(i, \"1\"))"
            u"}); return(s)");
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
BENCHMARK(whileStringConcat)->Unit(benchmark::kMillisecond);
BENCHMARK(whileIntAddTextCounters)->Unit(benchmark::kMillisecond);
