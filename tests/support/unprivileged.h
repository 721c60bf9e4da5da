// Root may read and write any file, so a test of what a user may not do runs its work as the
// unprivileged user 65534 in a child process when the test runs as root, else in this process.
#pragma once
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#include <functional>

// work's answer (0 to 255), or cannot when the child could not become that user or did not end
// by itself.
inline int asUnprivilegedUser(const std::function<int()>& work, int cannot) {
    if (::geteuid() != 0) return work();
    const pid_t child = ::fork();
    if (child == 0) {
        const uid_t nobody = 65534;
        ::_exit(::setgroups(0, nullptr) == 0 && ::setresgid(nobody, nobody, nobody) == 0 &&
                        ::setresuid(nobody, nobody, nobody) == 0
                    ? work()
                    : cannot);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return cannot;
    return WEXITSTATUS(status);
}
