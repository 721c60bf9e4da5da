// Calling every function of a script module once from a cold cache: the file is read once and
// each function parsed on its first call, so the cost grows with the number of functions and
// no faster. The anchor is Lua 5.4 loading a file of as many functions and calling each once;
// pugixml reading a document of as many named entries is a second one. Compare as ratios:
//   qxScript_functions_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <cstring>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <pugixml.hpp>
#include "luaAnchor.h"
#include "qx/config.h"
#include "qxScript/qxScript.h"

namespace {

using qx::script::statement;

struct destroyer {
    void operator()(statement* s) const {
        if (s) s->destroy();
    }
};
using stmtPtr = std::unique_ptr<statement, destroyer>;

struct benchFolder {
    std::string path;
    benchFolder() {
        std::string t = "/tmp/calvoraBenchXXXXXX";
        path = ::mkdtemp(t.data()) ? t : std::string();
    }
    ~benchFolder() {
        std::error_code ec;
        if (!path.empty()) std::filesystem::remove_all(path, ec);
    }
    std::string write(const std::string& name, const std::string& text) const {
        const std::string full = path + "/" + name;
        std::ofstream(full, std::ios::binary) << text;
        return full;
    }
};

void setTime(const std::string& file, long seconds) {
    timespec t[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), t, 0);
}

// A module of n functions in a folder of its own, and a call statement for each of them.
struct functionModule {
    benchFolder dir;
    std::string file;
    std::vector<stmtPtr> calls;
    qx::script::scriptcontext context;
    long stamp = 1000;

    explicit functionModule(int n) {
        std::string text;
        for (int i = 0; i < n; ++i)
            text += "scrdef f" + std::to_string(i) + "(in<int> a = \"1\") { return(add<int>(a, \"" + std::to_string(i) + "\")) }\n";
        file = dir.write("module.qxscr", text);
        calls.reserve(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) {
            const std::string call = "callfunction(script$module$f" + std::to_string(i) + ")";
            calls.emplace_back(statement::createFrom(qx::string::fromUtf8(call), 0));
        }
        context.setGlobalContextVariable(qx::scString(u"scriptbasepath"), qx::genericValue(qx::string::fromUtf8(dir.path)));
    }
    bool parsed() const {
        for (const stmtPtr& call : calls)
            if (!call) return false;
        return true;
    }
    // A new version: the file and every function load again.
    void touch() { setTime(file, ++stamp); }
    void callAll() {
        for (const stmtPtr& call : calls) {
            qx::genericValue result;
            call->exec(context, result);
            benchmark::DoNotOptimize(result);
        }
    }
};

long minorFaults() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

enum class rounds { afterChange, firstLoadOnly, afterUntimedFirstLoad };

void callEveryFunctionIn(benchmark::State& state, rounds kind) {
    const int n = static_cast<int>(state.range(0));
    functionModule module(n);
    if (!module.parsed()) {
        state.SkipWithError("a call did not parse");
        return;
    }
    if (kind == rounds::afterUntimedFirstLoad) module.callAll();
    // The engine's own first use (its parser, its code manager) is no part of a module's load.
    if (kind == rounds::firstLoadOnly) functionModule(1).callAll();
    const long faultsBefore = minorFaults();
    for (auto _ : state) {
        if (kind != rounds::firstLoadOnly) {
            state.PauseTiming();
            module.touch();
            state.ResumeTiming();
        }
        module.callAll();
    }
    state.SetItemsProcessed(state.iterations() * n);
    // Fresh memory is what a first load pays for and a reload does not; the timing shows its
    // cost, this count its cause (the pauses above add none).
    state.counters["faults_per_fn"] = static_cast<double>(minorFaults() - faultsBefore) /
                                      static_cast<double>(state.iterations() * n);
}

// Each round after a change of the file's time. Google Benchmark reports the rounds after its
// first estimate at small sizes, but a single round at the largest: run alone, the largest
// size thus measures the process's first load, the smaller ones a reload.
void callEveryFunction(benchmark::State& state) { callEveryFunctionIn(state, rounds::afterChange); }

// The same, every size measured alike: one timed round, the process's first load of the
// module after a module of one function (run each size in a process of its own).
void callEveryFunctionFirstLoad(benchmark::State& state) { callEveryFunctionIn(state, rounds::firstLoadOnly); }

// The same, every size measured alike: reloads after one untimed first load, so each round
// replaces functions that were loaded before.
void callEveryFunctionReload(benchmark::State& state) { callEveryFunctionIn(state, rounds::afterUntimedFirstLoad); }

// The anchor: Lua loads a file of n functions into a fresh state and calls each once.
void luaCallEveryFunction(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    benchFolder dir;
    std::string text;
    std::vector<std::string> names;
    names.reserve(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        // Appends only: GCC 12 misreads "literal" + std::string as an overlapping copy.
        const std::string number = std::to_string(i);
        names.emplace_back("f").append(number);
        text.append("function ").append(names.back()).append("(a) a = a or 1; return a + ").append(number).append(" end\n");
    }
    const std::string file = dir.write("module.lua", text);
    for (auto _ : state) {
        calvora::bench::luaState lua;
        if (luaL_dofile(lua.L, file.c_str()) != LUA_OK) {
            state.SkipWithError("Lua refused the module");
            return;
        }
        for (const std::string& name : names) {
            lua_getglobal(lua.L, name.c_str());
            if (lua_pcall(lua.L, 0, 1, 0) != LUA_OK) {
                state.SkipWithError("a Lua call failed");
                return;
            }
            benchmark::DoNotOptimize(lua_tointeger(lua.L, -1));
            lua_pop(lua.L, 1);
        }
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// A second anchor: a public parser reads the same number of named entries and visits each.
void pugixmlEntries(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    std::string text = "<module>\n";
    for (int i = 0; i < n; ++i)
        text += "<scrdef name=\"f" + std::to_string(i) + "\" param=\"in&lt;int&gt; a = 1\">return(add&lt;int&gt;(a, \"" +
                std::to_string(i) + "\"))</scrdef>\n";
    text += "</module>\n";
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_buffer(text.data(), text.size())) {
            state.SkipWithError("pugixml refused the document");
            return;
        }
        size_t chars = 0;
        for (pugi::xml_node d : doc.child("module").children("scrdef")) chars += std::strlen(d.child_value());
        benchmark::DoNotOptimize(chars);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

// Reading a key-value file of many sections, as file_loadini does.
void readIniSections(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    benchFolder dir;
    std::string text;
    for (int i = 0; i < n; ++i) text += "[section" + std::to_string(i) + "]\nkey=value" + std::to_string(i) + "\n";
    const qx::file file(qx::string::fromUtf8(dir.write("many.ini", text)));
    for (auto _ : state) {
        qx::configStructure read;
        qx::iniFileReader(file).read(read);
        benchmark::DoNotOptimize(read.sectionCount());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(callEveryFunction)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(callEveryFunctionFirstLoad)->Arg(1000)->Arg(10000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(callEveryFunctionReload)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(luaCallEveryFunction)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(pugixmlEntries)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(readIniSections)->Arg(40000)->Unit(benchmark::kMillisecond);
