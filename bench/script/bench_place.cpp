// The place of a failed parse against the parse of a good text of the same size (about 1 MB):
// the search parses the failing text again and walks its blocks, so it should cost a few
// parses, not one per level of nesting.
#include <benchmark/benchmark.h>
#include <string>
#include "qxScript/qxScript.h"

namespace {

constexpr size_t kSize = 1 << 20;

// return("1"); return("2"); ... in one block, closed by last.
qx::string flatText(const char16_t* last) {
    std::u16string t = u"{";
    for (int i = 0; t.size() < kSize; ++i) t += u"return(\"" + qx::string::sformat(u"%d", i % 1000) + u"\");";
    t += last;
    t += u"}";
    return qx::string(t);
}

// Each block holds a statement and the next block, far past the parser's limit of levels.
qx::string deepText() {
    std::u16string open, close;
    while (open.size() + close.size() < kSize) {
        open += u"{return(\"1\");";
        close += u"}";
    }
    return qx::string(open + u"return(\"3\")" + close);
}

void parse(benchmark::State& state, const qx::string& text) {
    for (auto _ : state) {
        qx::script::statement* s = qx::script::statement::createFrom(text, 0);
        if (!s) state.SkipWithError("the good text does not parse");
        else s->destroy();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

void place(benchmark::State& state, const qx::string& text) {
    for (auto _ : state) {
        const qx::script::parsePlace p = qx::script::findParsePlace(text, 0);
        if (!p.found()) state.SkipWithError("the failing text has no place");
        benchmark::DoNotOptimize(p.column);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * 2));
}

void parseFlatGood(benchmark::State& state) { parse(state, flatText(u"return(\"x\")")); }
void placeFlatFailing(benchmark::State& state) { place(state, flatText(u"foo(1)")); }
void placeDeepFailing(benchmark::State& state) { place(state, deepText()); }

} // namespace

BENCHMARK(parseFlatGood)->Unit(benchmark::kMillisecond);
BENCHMARK(placeFlatFailing)->Unit(benchmark::kMillisecond);
BENCHMARK(placeDeepFailing)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
