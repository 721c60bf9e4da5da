/*
 * Runs a function on a std::thread and keeps its exit code or exception for whoever asks later.
 * create() builds the object and may call start(), whose new thread enters run(); run() stores the
 * outcome under mLock and wakes join() through mDone. A second start() does nothing once the first
 * succeeded, and join() returns at once if none did.
 */
#include "qx/thread.h"
#include <system_error>

namespace qx {

thread::thread(bool detached, function fn, void* argument) : mDetached(detached), mFn(fn), mArgument(argument) {}

thread::~thread() {
    if (!mThread.joinable()) return;
    if (mDetached) mThread.detach();
    else mThread.join();
}

refPtr<thread> thread::create(bool startNow, ePriority, bool detached, function fn, void* argument) {
    if (!fn) throw exception(locString(u"Msg_EThreadFunction", u"A thread needs a function."));
    refPtr<thread> t(new thread(detached, fn, argument));
    if (startNow) t->start();
    return t;
}

void thread::start() {
    std::lock_guard<std::mutex> g(mLock);
    if (mStarted) return;
    try {
        // A detached thread keeps its object alive until the function has ended.
        if (mDetached) addRef();
        mThread = std::thread([this] { run(); });
    } catch (const std::system_error& e) {
        // No run() will follow to give this reference back.
        if (mDetached) release();
        locString m(u"Msg_EThreadStart", u"The system started no thread: [Reason]");
        m.params().set(u"Reason", qx::string::fromUtf8(e.what()));
        throw exception(m);
    }
    mStarted = true;
}

void thread::run() {
    int code = 0;
    std::exception_ptr failure;
    try {
        code = mFn(mArgument);
    } catch (...) {
        // An exception leaving a std::thread's function would end the process; kept here, it
        // leaves the exit code at 0.
        failure = std::current_exception();
    }
    {
        std::lock_guard<std::mutex> g(mLock);
        mExitCode = code;
        mFailure = failure;
        mFinished = true;
    }
    mDone.notify_all();
    // Comes last: this may destroy the object, so no member may be used after it.
    if (mDetached) release();
}

bool thread::hasFinished() const {
    std::lock_guard<std::mutex> g(mLock);
    return mFinished;
}

void thread::join() {
    std::unique_lock<std::mutex> g(mLock);
    if (!mStarted) return;
    mDone.wait(g, [this] { return mFinished; });
    g.unlock();
    if (!mDetached && mThread.joinable() && mThread.get_id() != std::this_thread::get_id()) mThread.join();
}

int thread::exitCode() const {
    std::lock_guard<std::mutex> g(mLock);
    return mExitCode;
}

std::exception_ptr thread::failure() const {
    std::lock_guard<std::mutex> g(mLock);
    return mFailure;
}

} // namespace qx
