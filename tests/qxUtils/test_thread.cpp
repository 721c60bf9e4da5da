// Threads: the function's result, its failure, a later start, and release waiting for the end.
#include <gtest/gtest.h>
#include <atomic>
#include <stdexcept>
#include "qx/thread.h"

namespace {

int answer(void* p) {
    static_cast<std::atomic<int>*>(p)->store(7);
    return 42;
}

int fail(void*) { throw std::runtime_error("broken"); }

// Waits until the flag is set, so the test controls when the function ends.
int waitForGate(void* p) {
    auto* gate = static_cast<std::atomic<bool>*>(p);
    while (!gate->load()) std::this_thread::yield();
    return 1;
}

} // namespace

TEST(Thread, RunsTheFunctionAndKeepsItsResult) {
    std::atomic<int> seen{0};
    auto t = qx::thread::create(true, qx::thread::ePriorityNormal, false, &answer, &seen);
    t->join();
    EXPECT_TRUE(t->hasFinished());
    EXPECT_EQ(t->exitCode(), 42);
    EXPECT_EQ(seen.load(), 7);
    EXPECT_FALSE(t->failure());
}

TEST(Thread, AFunctionLeftByAnExceptionHasFinished) {
    auto t = qx::thread::create(true, 1, false, &fail, nullptr);
    t->join();
    EXPECT_TRUE(t->hasFinished());
    ASSERT_TRUE(t->failure());
    EXPECT_THROW(std::rethrow_exception(t->failure()), std::runtime_error);
    EXPECT_EQ(t->exitCode(), 0);
}

TEST(Thread, StartsLaterAndReleaseWaitsForTheEnd) {
    std::atomic<bool> gate{false};
    auto t = qx::thread::create(false, qx::thread::ePriorityLow, false, &waitForGate, &gate);
    t->join();  // never started: answers at once
    EXPECT_FALSE(t->hasFinished());
    t->start();
    t->start();
    EXPECT_FALSE(t->hasFinished());
    gate = true;
    t.reset();  // the last release joins
    EXPECT_THROW(qx::thread::create(true, 1, false, nullptr, nullptr), qx::exception);
}

TEST(Thread, ADetachedThreadOutlivesItsObject) {
    std::atomic<bool> gate{false};
    auto t = qx::thread::create(true, 1, true, &waitForGate, &gate);
    auto watcher = t;  // a second holder sees it end
    t.reset();
    gate = true;
    watcher->join();
    EXPECT_TRUE(watcher->hasFinished());
}
