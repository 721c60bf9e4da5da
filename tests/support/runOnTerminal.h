// Runs a program with its standard error on a pseudo-terminal, as a person at a terminal runs
// it; standard output goes to a file, or to the same terminal. Collects what each received.
#pragma once
#include <fcntl.h>
#include <pty.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

// `out` is empty when standard output shares the terminal; `err` holds all the terminal got.
inline programRun runOnTerminal(std::vector<std::string> argv, bool outOnTerminal = false, int columns = 200) {
    int master = -1, slave = -1;
    winsize size{};
    size.ws_row = 24;
    size.ws_col = static_cast<unsigned short>(columns);
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return {};
    const char* tmp = std::getenv("TMPDIR");
    const std::string outPath = std::string(tmp && *tmp ? tmp : "/tmp") + "/calvora_tty_" + std::to_string(getpid()) + ".out";
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addclose(&fa, master);
    if (outOnTerminal) posix_spawn_file_actions_adddup2(&fa, slave, 1);
    else posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, slave, 2);
    posix_spawn_file_actions_addclose(&fa, slave);
    programRun r;
    pid_t pid;
    const bool started = spawnProgram(argv, fa, pid);
    posix_spawn_file_actions_destroy(&fa);
    close(slave);
    // The terminal answers EIO once the program and every copy of its side are gone.
    char buf[4096];
    for (ssize_t n; started && (n = read(master, buf, sizeof buf)) > 0;) r.err.append(buf, size_t(n));
    close(master);
    if (started) r.code = exitCodeOf(pid);
    if (!outOnTerminal) {
        r.out = fileBytes(outPath);
        std::remove(outPath.c_str());
    }
    return r;
}
