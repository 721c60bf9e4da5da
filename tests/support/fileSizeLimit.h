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
