#include "qx/process.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qx {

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
    pid_t r;
    do { r = ::waitpid(mPid, &status, WNOHANG); } while (r < 0 && errno == EINTR);
    if (r == mPid) collect(status);
    return mEnded;
}

bool processHandle::wait() {
    if (mPid <= 0) return false;
    if (mEnded) return true;
    int status = 0;
    pid_t r;
    do { r = ::waitpid(mPid, &status, 0); } while (r < 0 && errno == EINTR);
    if (r != mPid) return false;
    collect(status);
    return true;
}

void processHandle::close() {
    if (mPid > 0 && !hasEnded()) {
        // Reap it when it ends so that it does not stay a zombie.
        pid_t pid = mPid;
        std::thread([pid] {
            int status;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
    }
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
    for (const qx::string& a : args) argStore.push_back(a.toUtf8());
    std::vector<char*> argv;
    for (std::string& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init(&actions) != 0) return false;
    if (!workingFolder.empty() && posix_spawn_file_actions_addchdir_np(&actions, workingFolder.utf8().c_str()) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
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
