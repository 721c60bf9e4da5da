// Starting programs. Never through a shell: the program gets an argument vector.
#pragma once
#include "qx/qxUtilsApi.h"
#include <sys/types.h>
#include <vector>
#include "qx/file.h"

namespace qx {

// Flags of startProcess.
enum : int {
    SP_WAIT = 2,        // return only after the program has ended
    SP_HIDDEN = 8200,   // no window; nothing to hide on this platform
};

// A started program. Closing (or destroying) the handle of a program that still runs leaves
// the program running and has it reaped when it ends.
class QXUTILS_API processHandle {
public:
    processHandle() = default;
    ~processHandle() { close(); }
    processHandle(processHandle&& o) noexcept;
    processHandle& operator=(processHandle&& o) noexcept;
    processHandle(const processHandle&) = delete;
    processHandle& operator=(const processHandle&) = delete;

    bool isValid() const { return mPid > 0; }
    pid_t pid() const { return mPid; }
    // True once the program's end was seen (never blocks). A program reaped by someone else
    // has ended too; its exit code is then unknown (-1).
    bool hasEnded();
    // Blocks until the program has ended; false for an empty handle.
    bool wait();
    // Lets the program go; one shared background thread reaps it when it ends.
    void close();

private:
    friend bool startProcess(const qx::string&, const std::vector<qx::string>&, int, processHandle*,
                             const qx::directory&);
    friend bool getExitCodeProcess(processHandle&, long*);
    void collect(int status);
    pid_t mPid = -1;
    bool mEnded = false;
    long mExitCode = -1;
};

// Starts program with args (args[0] is the first argument, not the program). No search along
// PATH: a relative program name is taken from the current folder. workingFolder empty: the
// caller's current folder. With SP_WAIT the call returns after the program has ended.
// False when the program could not be started (missing, not executable, bad folder, an
// argument that holds a zero character).
QXUTILS_API bool startProcess(const qx::string& program, const std::vector<qx::string>& args, int flags,
                              processHandle* process, const qx::directory& workingFolder);

// The same with a command-line text, split by splitCommandLine. processId receives the
// program's id; threadHandle exists for the callers' sake and is always set to null.
QXUTILS_API bool startProcess(const qx::string& program, const qx::string& commandLine, int flags,
                              unsigned long* processId, void** threadHandle, processHandle* process,
                              const qx::directory& workingFolder);

// The exit status of an ended program; a program ended by a signal gives 128 + the signal.
// False (exitCode untouched) for an empty handle or a program that still runs.
QXUTILS_API bool getExitCodeProcess(processHandle& process, long* exitCode);
QXUTILS_API bool getExitCodeProcess(processHandle& process, int* exitCode);

// Splits a command line into arguments: blanks and tabs separate; double quotes group (and are
// dropped); inside or outside quotes, \" is a literal quote and \\ before a quote is one
// backslash; every other backslash is kept as it is. "" gives an empty argument.
QXUTILS_API std::vector<qx::string> splitCommandLine(const qx::string& commandLine);

} // namespace qx
