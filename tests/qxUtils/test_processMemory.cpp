// Letting a running program go while memory runs out: a program of its own, as it replaces
// operator new.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>
#include <vector>
#include "noMemory.h"
#include "qx/process.h"

namespace {

using testSupport::noMemory;

bool start(qx::processHandle& h, const char16_t* seconds) {
    return qx::startProcess(u"/bin/sleep", std::vector<qx::string>{seconds}, 0, &h, qx::directory());
}

// The first program let go in the process, its handle destroyed while no memory can be had:
// the reaper, its list and its thread cannot be made. The process goes on.
int letGoWithoutMemory() {
    {
        qx::processHandle h;
        if (!start(h, u"0.2")) return 10;
        noMemory = true;
    }
    noMemory = false;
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
    noMemory = true;
    int waited = 0;
    while (::kill(pid, 0) == 0 && waited++ < 600) ::usleep(50 * 1000);
    const bool gone = ::kill(pid, 0) != 0;
    noMemory = false;
    return gone ? 0 : 15;
}

TEST(LetGoProcessDeathTest, NoMemoryDoesNotEndTheProcess) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(letGoWithoutMemory()), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(reapWithoutMemory()), ::testing::ExitedWithCode(0), "");
}

} // namespace
