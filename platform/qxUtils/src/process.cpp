#include "qx/process.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>
#include "qx/systemName.h"

extern char** environ;

namespace qx {

namespace {

// One thread reaps every child that was let go while still running, so that none stays a
// zombie; it runs only while there is one to wait for. It polls each of them by its own id:
// waiting for any child would take the children of other handles.
class reaper {
public:
    static reaper& instance() {
        static reaper* r = new reaper;  // never destroyed: the thread may outlive static teardown
        return *r;
    }

    // Handles close in destructors: neither a thread that cannot start nor memory that cannot
    // be had may end the process. Without memory for the list the child stays a zombie until
    // the process ends; a child whose reaper cannot start waits in the list for the next try.
    static void letGo(pid_t pid) noexcept {
        try {
            instance().adopt(pid);
        } catch (...) {
        }
    }

    void adopt(pid_t pid) {
        std::lock_guard<std::mutex> lock(mMutex);
        mPids.push_back(pid);
        if (mRunning) return;
        try {
            std::thread([this] { run(); }).detach();
            mRunning = true;  // the thread waits for our lock before it looks
        } catch (...) {
        }
    }

private:
    // Nothing here allocates: an exception would end the process from this thread. A poll
    // does not wait, so the list is polled under the lock rather than copied.
    void run() {
        std::unique_lock<std::mutex> lock(mMutex);
        while (!mPids.empty()) {
            std::erase_if(mPids, [](pid_t pid) {
                int status;
                pid_t r;
                do { r = ::waitpid(pid, &status, WNOHANG); } while (r < 0 && errno == EINTR);
                return r == pid || (r < 0 && errno == ECHILD);
            });
            if (!mPids.empty()) mWake.wait_for(lock, std::chrono::milliseconds(50));
        }
        mRunning = false;
    }

    std::mutex mMutex;
    std::condition_variable mWake;
    std::vector<pid_t> mPids;
    bool mRunning = false;
};

// Waits for pid (blocking or not); -1 and ECHILD: someone else has already reaped it.
pid_t waitFor(pid_t pid, int& status, int options) {
    pid_t r;
    do { r = ::waitpid(pid, &status, options); } while (r < 0 && errno == EINTR);
    return r;
}

} // namespace


processHandle::processHandle(processHandle&& o) noexcept
    : mPid(o.mPid), mEnded(o.mEnded), mExitCode(o.mExitCode) {
    o.mPid = -1;
    o.mEnded = false;
}

processHandle& processHandle::operator=(processHandle&& o) noexcept {
    if (this != &o) {
        close();
        mPid = o.mPid;
        mEnded = o.mEnded;
        mExitCode = o.mExitCode;
        o.mPid = -1;
        o.mEnded = false;
    }
    return *this;
}

void processHandle::collect(int status) {
    mEnded = true;
    if (WIFEXITED(status)) mExitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) mExitCode = 128 + WTERMSIG(status);
}

bool processHandle::hasEnded() {
    if (mPid <= 0) return false;
    if (mEnded) return true;
    int status = 0;
    const pid_t r = waitFor(mPid, status, WNOHANG);
    if (r == mPid) collect(status);
    else if (r < 0 && errno == ECHILD) mEnded = true;  // reaped elsewhere: ended, code unknown
    return mEnded;
}

bool processHandle::wait() {
    if (mPid <= 0) return false;
    if (mEnded) return true;
    int status = 0;
    const pid_t r = waitFor(mPid, status, 0);
    if (r == mPid) collect(status);
    else if (r < 0 && errno == ECHILD) mEnded = true;
    return mEnded;
}

void processHandle::close() {
    if (mPid > 0 && !hasEnded()) reaper::letGo(mPid);
    mPid = -1;
    mEnded = false;
    mExitCode = -1;
}

bool startProcess(const qx::string& program, const std::vector<qx::string>& args, int flags,
                  processHandle* process, const qx::directory& workingFolder) {
    if (program.empty()) return false;
    // The working folder changes before the program is looked up; fix its place first.
    qx::file exe(program);
    if (!exe.exists()) return false;
    std::string path = exe.utf8();
    std::vector<std::string> argStore;
    argStore.reserve(args.size() + 1);
    argStore.push_back(path);
    for (const qx::string& a : args) {
        // The program would see the argument only up to its first zero: "a.txt\0.bak" as a.txt.
        if (a.find(u'\0') != qx::string::npos) return false;
        // A name from the system among them (a file of the job) goes as its own bytes.
        argStore.push_back(nameToSystem(a));
    }
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (!workingFolder.empty() && posix_spawn_file_actions_addchdir_np(&actions, workingFolder.utf8().c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    // A host started with standard input, output or error closed would hand the gap on: the
    // program's first file would take that number and its console messages would land in it.
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        if (posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", O_RDWR, 0) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            return false;
        }
    }
    // A host that ignores SIGPIPE (managed runtimes do, and so does calvora) would hand that on:
    // the program would then write on into a closed pipe where it should have ended.
    posix_spawnattr_t attr;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return false;

    processHandle h;
    h.mPid = pid;
    if (flags & SP_WAIT) h.wait();
    if (process) *process = std::move(h);
    return true;
}

bool startProcess(const qx::string& program, const qx::string& commandLine, int flags, unsigned long* processId,
                  void** threadHandle, processHandle* process, const qx::directory& workingFolder) {
    if (threadHandle) *threadHandle = nullptr;
    processHandle h;
    if (!startProcess(program, splitCommandLine(commandLine), flags, &h, workingFolder)) return false;
    if (processId) *processId = static_cast<unsigned long>(h.pid());
    if (process) *process = std::move(h);
    return true;
}

bool getExitCodeProcess(processHandle& process, long* exitCode) {
    if (!process.hasEnded()) return false;
    if (exitCode) *exitCode = process.mExitCode;
    return true;
}

bool getExitCodeProcess(processHandle& process, int* exitCode) {
    long code;
    if (!getExitCodeProcess(process, &code)) return false;
    if (exitCode) *exitCode = static_cast<int>(code);
    return true;
}

std::vector<qx::string> splitCommandLine(const qx::string& text) {
    std::vector<qx::string> out;
    qx::string cur;
    bool inArg = false, quoted = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char16_t c = text[i];
        if (c == u'\\') {
            size_t n = 0;
            while (i + n < text.size() && text[i + n] == u'\\') ++n;
            if (i + n < text.size() && text[i + n] == u'"') {
                // Backslashes before a quote: pairs become one each, an odd one escapes the quote.
                cur.append(n / 2, u'\\');
                i += n;
                if (n % 2) cur += u'"';
                else quoted = !quoted;
            } else {
                cur.append(n, u'\\');
                i += n - 1;
            }
            inArg = true;
        } else if (c == u'"') {
            quoted = !quoted;
            inArg = true;
        } else if ((c == u' ' || c == u'\t') && !quoted) {
            if (inArg) out.push_back(cur);
            cur.clear();
            inArg = false;
        } else {
            cur += c;
            inArg = true;
        }
    }
    if (inArg) out.push_back(cur);
    return out;
}

} // namespace qx
