// The progress line in the process itself: its thread reads the work's counter while the work
// runs, so the ThreadSanitizer pass sees both sides.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include "progressLine.h"
#include "scopedEnv.h"

namespace {

// Standard error on a pseudo-terminal while `work` runs; what the terminal got.
template <class Work>
std::string onTerminal(Work work) {
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return "no terminal";
    const int saved = dup(STDERR_FILENO);
    dup2(slave, STDERR_FILENO);
    work();
    dup2(saved, STDERR_FILENO);
    close(saved);
    close(slave);
    // The terminal answers EIO once every copy of its other side is gone.
    std::string got;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) got.append(buf, size_t(n));
    close(master);
    return got;
}

TEST(ProgressLine, CountsWhileTheWorkRunsAndClearsAfter) {
    scopedEnv soon("CALVORA_PROGRESS_AFTER_MS", "0");
    for (const bool quiet : {false, true}) {
        std::atomic<int> placed{0};
        const std::string got = onTerminal([&] {
            calvora::progressLine line(quiet, [&] { return std::to_string(placed.load()) + " of 50 placed"; });
            for (int i = 0; i < 50; ++i) {
                placed.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        if (quiet) {
            EXPECT_EQ(got, "");
            continue;
        }
        EXPECT_EQ(got.rfind("\r", 0), 0u) << got;
        EXPECT_NE(got.find(" of 50 placed\x1b[K"), std::string::npos) << got;
        EXPECT_TRUE(got.ends_with("\r\x1b[K")) << got;
    }
}

} // namespace
