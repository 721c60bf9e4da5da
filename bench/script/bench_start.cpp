// The whole process of a small script command, `calvora script eval 'return("1")'`, beside
// the Lua interpreter running the same return: start, load what the command uses, run, end.
//   qxScript_start_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

// Runs the program with its output thrown away; false when it did not start or failed.
bool runQuietly(std::vector<const char*> argv) {
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int started = ::posix_spawn(&pid, argv[0], &actions, nullptr, const_cast<char* const*>(argv.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void runProcess(benchmark::State& state, std::vector<const char*> argv) {
    for (auto _ : state) {
        if (!runQuietly(argv)) {
            state.SkipWithError("the program did not run");
            return;
        }
    }
}

void calvoraScriptEval(benchmark::State& state) {
    runProcess(state, {CALVORA_PROGRAM, "script", "eval", "return(\"1\")"});
}

void luaEval(benchmark::State& state) { runProcess(state, {"/usr/bin/lua5.4", "-e", "return '1'"}); }

} // namespace

BENCHMARK(calvoraScriptEval)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(luaEval)->Unit(benchmark::kMillisecond)->UseRealTime();
