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
