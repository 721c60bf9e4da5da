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

// A forked process running fn; it runs no test assertions and answers by its exit code.
class childProcess {
public:
    explicit childProcess(const std::function<int()>& fn) : mPid(::fork()) {
        if (mPid != 0) return;
        int code = 99;
        try {
            code = fn();
        } catch (...) {
        }
        ::_exit(code);
    }
    ~childProcess() { exitCode(); }
    childProcess(const childProcess&) = delete;
    childProcess& operator=(const childProcess&) = delete;

    // Returns once the process waits for a lock, has ended, or reached() holds.
    void waitUntilBlockedOrDone(const std::function<bool()>& reached = [] { return false; }) {
        while (!ended() && !waitsForLock(mPid) && !reached()) ::usleep(1000);
    }
    // Waits for the end; -1 when the process did not exit normally.
    int exitCode() {
        if (mPid > 0 && !mEnded) mEnded = ::waitpid(mPid, &mStatus, 0) == mPid;
        return mEnded && WIFEXITED(mStatus) ? WEXITSTATUS(mStatus) : -1;
    }

private:
    bool ended() {
        if (mPid <= 0) return true;
        if (!mEnded) mEnded = ::waitpid(mPid, &mStatus, WNOHANG) == mPid;
        return mEnded;
    }
    pid_t mPid;
    int mStatus = 0;
    bool mEnded = false;
};

// Holds the lock on folder, runs child in another process and, once that process waits for
// the lock or has ended, runs meanwhile here; then lets go. Answers the child's exit code.
inline int childWhileLocked(const qx::directory& folder, const std::function<int()>& child,
                            const std::function<void()>& meanwhile) {
    auto lock = std::make_unique<qx::folderLock>(folder);
    childProcess other(child);
    other.waitUntilBlockedOrDone();
    meanwhile();
    lock.reset();
    return other.exitCode();
}

} // namespace locktest
