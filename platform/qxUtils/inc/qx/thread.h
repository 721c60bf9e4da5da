// A thread running one function on an argument, held through a counted pointer.
#pragma once
#include "qx/qxUtilsApi.h"
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include "qx/refcount.h"

namespace qx {

class QXUTILS_API thread : public refObj {
public:
    // Accepted for the callers' sake; scheduling stays the system's.
    enum ePriority : int { ePriorityLow = 0, ePriorityNormal = 1, ePriorityHigh = 2 };
    using function = int (*)(void* argument);

    // A thread for fn(argument). startNow false waits for start(). detached true lets the
    // thread run on when the object goes; otherwise the last release waits for it.
    // Throws qx::exception when the system starts no thread.
    static refPtr<thread> create(bool startNow, ePriority priority, bool detached, function fn, void* argument);
    static refPtr<thread> create(bool startNow, int priority, bool detached, function fn, void* argument) {
        return create(startNow, static_cast<ePriority>(priority), detached, fn, argument);
    }

    // Starts a thread made with startNow false; a second call does nothing.
    void start();
    // True once the function has returned or left by an exception.
    bool hasFinished() const;
    // Waits until the function has ended; a thread never started answers at once.
    void join();
    // The function's result; 0 until it has returned or when it left by an exception.
    int exitCode() const;
    // What left the function, if anything did.
    std::exception_ptr failure() const;

private:
    thread(bool detached, function fn, void* argument);
    ~thread() override;
    void run();

    const bool mDetached;
    const function mFn;
    void* const mArgument;
    std::thread mThread;
    mutable std::mutex mLock;
    std::condition_variable mDone;
    bool mStarted = false, mFinished = false;
    int mExitCode = 0;
    std::exception_ptr mFailure;
};

} // namespace qx
