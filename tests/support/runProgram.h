// Runs a program with an argument vector (no shell) and collects its exit code and output.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

struct programRun {
    int code = -1;  // -1: did not start or did not exit normally
    std::string out, err;
};

// Starts argv[0] with the given file actions and this process's environment.
inline bool spawnProgram(std::vector<std::string>& argv, const posix_spawn_file_actions_t& fa, pid_t& pid) {
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    return posix_spawn(&pid, args[0], &fa, nullptr, args.data(), environ) == 0;
}

// Waits for a started program: its exit code, -1 when it did not exit normally.
inline int exitCodeOf(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// As `outTo`: a pipe whose reader has gone before the program writes (`calvora ... | head -c0`).
inline const std::string closedPipe = "|closed pipe|";

// argv[0] is the program's path; `cwd` empty keeps the test's own working folder. `outTo`, when
// given, takes the standard output in place of `out` (a device such as /dev/full, or closedPipe).
inline programRun runProgram(std::vector<std::string> argv, const std::string& cwd = {}, const std::string& outTo = {}) {
    static int serial = 0;
    const char* tmp = std::getenv("TMPDIR");
    const std::string stem = std::string(tmp && *tmp ? tmp : "/tmp") + "/calvora_run_" + std::to_string(getpid()) +
                             "_" + std::to_string(serial++);
    const std::string outPath = stem + ".out", errPath = stem + ".err";
    int pipeEnds[2] = {-1, -1};
    if (outTo == closedPipe && pipe2(pipeEnds, O_CLOEXEC) != 0) return {};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (outTo.empty()) {
        posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    } else if (outTo == closedPipe) {
        close(pipeEnds[0]);
        posix_spawn_file_actions_adddup2(&fa, pipeEnds[1], 1);
    } else {
        posix_spawn_file_actions_addopen(&fa, 1, outTo.c_str(), O_WRONLY, 0);
    }
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&fa, cwd.c_str());
    programRun r;
    pid_t pid;
    const bool started = spawnProgram(argv, fa, pid);
    if (pipeEnds[1] >= 0) close(pipeEnds[1]);
    if (started) r.code = exitCodeOf(pid);
    posix_spawn_file_actions_destroy(&fa);
    auto slurp = [](const std::string& path) {
        std::ifstream f(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    r.out = slurp(outPath);
    r.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return r;
}
