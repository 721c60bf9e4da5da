// Another process meeting a folder lock this one holds: the child runs while the lock is held,
// and the parent's own work runs once the child waits for it (or has ended without asking).
#pragma once
#include <sys/wait.h>
#include <unistd.h>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include "qx/folderLock.h"

namespace locktest {

// The system's table of locks lists a process that waits for one with "->".
inline bool lockTableReadable() { return std::ifstream("/proc/locks").good(); }

inline bool waitsForLock(pid_t pid) {
    std::ifstream table("/proc/locks");
    std::string line;
    while (std::getline(table, line)) {
        std::istringstream words(line);
        std::string w, number, arrow, kind, advisory, mode, owner;
        if (!(words >> number >> arrow >> kind >> advisory >> mode >> owner)) continue;
        if (arrow == "->" && owner == std::to_string(pid)) return true;
    }
    return false;
}

// Holds the lock on folder, runs child in a forked process and, once that process waits for
// the lock or has ended, runs meanwhile here; then lets go. Answers the child's exit code
// (-1 when it did not exit normally). child runs no test assertions: it answers by its code.
inline int childWhileLocked(const qx::directory& folder, const std::function<int()>& child,
                            const std::function<void()>& meanwhile) {
    auto lock = std::make_unique<qx::folderLock>(folder);
    const pid_t pid = ::fork();
    if (pid == 0) {
        int code = 99;
        try {
            code = child();
        } catch (...) {
        }
        ::_exit(code);
    }
    if (pid < 0) return -1;
    int status = 0;
    bool ended = false;
    while (!ended && !waitsForLock(pid)) {
        ended = ::waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) ::usleep(1000);
    }
    meanwhile();
    lock.reset();
    if (!ended) ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace locktest
