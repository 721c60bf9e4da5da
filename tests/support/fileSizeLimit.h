// A file size limit stands in for a full disk: a write beyond it fails (EFBIG) rather than
// ending the process, and the limit goes again with this object.
#pragma once
#include <sys/resource.h>
#include <csignal>

struct fileSizeLimit {
    explicit fileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &saved);
        oldSignal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit l = saved;
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
    }
    ~fileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, oldSignal);
    }
    fileSizeLimit(const fileSizeLimit&) = delete;
    fileSizeLimit& operator=(const fileSizeLimit&) = delete;

    rlimit saved{};
    void (*oldSignal)(int) = nullptr;
};

#include <sys/wait.h>
#include <unistd.h>
#include <functional>

// Runs work in a child process that the system ends (SIGXFSZ) at its first write past limit
// bytes, as a kill would end it half-way. True when the child ended that way.
inline bool killedWhileWriting(rlim_t limit, const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit l{};
        ::getrlimit(RLIMIT_FSIZE, &l);
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
        work();
        ::_exit(0);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child) return false;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ;
}

#include <string>
#include <vector>
#include "runProgram.h"

// Runs a program as runProgram does, under a file size limit of limit bytes and with SIGXFSZ at
// its default, as a shell's `ulimit -f` starts it. The limit is set in a child of the test, so
// that the test's own files stay free of it; the program's exit code and standard error come
// back through a pipe.
inline programRun runUnderFileSizeLimit(rlim_t limit, const std::vector<std::string>& argv) {
    int ends[2];
    if (::pipe(ends) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ends[0]);
        std::signal(SIGXFSZ, SIG_DFL);
        rlimit l{};
        ::getrlimit(RLIMIT_FSIZE, &l);
        l.rlim_cur = limit;
        ::setrlimit(RLIMIT_FSIZE, &l);
        const programRun r = runProgram(argv);
        const std::string report = std::to_string(r.code) + "\n" + r.err;
        const bool sent = ::write(ends[1], report.data(), report.size()) == static_cast<ssize_t>(report.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(ends[1]);
    std::string report;
    char buf[4096];
    for (ssize_t n; (n = ::read(ends[0], buf, sizeof buf)) > 0;) report.append(buf, static_cast<size_t>(n));
    ::close(ends[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || report.find('\n') == std::string::npos) return {};
    programRun r;
    r.code = std::stoi(report.substr(0, report.find('\n')));
    r.err = report.substr(report.find('\n') + 1);
    return r;
}
