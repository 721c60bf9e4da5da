// Letting a running program go while memory runs out. This program replaces operator new so
// that a test can make every allocation fail for a while, which is why it is a program of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <signal.h>
#include <unistd.h>
#include <vector>
#include "qx/process.h"

namespace {
std::atomic<bool> gNoMemory{false};
} // namespace

void* operator new(std::size_t n) {
    if (gNoMemory.load()) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

bool start(qx::processHandle& h, const char16_t* seconds) {
    return qx::startProcess(u"/bin/sleep", std::vector<qx::string>{seconds}, 0, &h, qx::directory());
}

// The first program let go in the process, its handle destroyed while no memory can be had:
// the reaper, its list and its thread cannot be made. The process goes on.
int letGoWithoutMemory() {
    {
        qx::processHandle h;
        if (!start(h, u"0.2")) return 10;
        gNoMemory = true;
    }
    gNoMemory = false;
    return 0;
}

// The reaper polls a let-go program while no memory can be had; it reaps it all the same.
// Nothing here allocates while memory is off.
int reapWithoutMemory() {
    pid_t pid = -1;
    {
        qx::processHandle h;
        if (!start(h, u"0.2")) return 10;
        pid = h.pid();
    }
    gNoMemory = true;
    int waited = 0;
    while (::kill(pid, 0) == 0 && waited++ < 600) ::usleep(50 * 1000);
    const bool gone = ::kill(pid, 0) != 0;
    gNoMemory = false;
    return gone ? 0 : 15;
}

TEST(LetGoProcessDeathTest, NoMemoryDoesNotEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(letGoWithoutMemory()), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(reapWithoutMemory()), ::testing::ExitedWithCode(0), "");
}

} // namespace
