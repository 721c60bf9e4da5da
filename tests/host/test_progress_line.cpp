// The progress line in the process itself: its thread reads the work's counter while the work
// runs, so the ThreadSanitizer pass sees both sides.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <string>
#include <vector>
#include <thread>
#include "progressLine.h"
#include "scopedEnv.h"
#include "vtScreen.h"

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

// What a terminal `width` columns wide shows after another stream's open text of `length`
// characters, the progress line drawn after it `draws` times (none: a run without the line),
// and then that stream going on. Its line ends are CR LF, as the terminal gets them.
struct screenRun {
    int width, length, draws;
    bool failed;  // the other stream stops, the line is taken away, then a status line follows

    vtScreen show() const {
        vtScreen screen(24, width);
        // Earlier output above, so that a line put on the wrong row overwrites something.
        screen.feed("first line\r\n");
        std::string label = "calc(gap) :: gaps ";
        while (int(label.size()) < length) label += '.';
        label.resize(size_t(length));
        screen.feed(label);
        const calvora::openText after{length, label.back()};
        for (int k = 0; k < draws; ++k) screen.feed(calvora::progressLine::drawing(" " + std::to_string(40 + k) + " %", width, after));
        if (failed) {
            if (draws) screen.feed(calvora::progressLine::drawing("", width, after));
            screen.feed("\r\nstatus -90\r\n");
        } else {
            screen.feed("... done ! :: [ 0 min :  1 sec : 250 mil] \r\nnext stage\r\n");
        }
        return screen;
    }
};

} // namespace

// The line after another stream's open text never overwrites or erases it, nor moves what that
// stream writes next, at any width: also where the text wraps, and where it fills its last row
// to the edge (the terminal then holds the cursor at the edge until the next character).
TEST(ProgressLine, AfterOpenTextTheScreenIsAsWithoutIt) {
    for (const int width : {50, 80, 100, 132, 200}) {
        for (const int length : {100, width, 2 * width, width - 1, width + 1}) {
            for (const bool failed : {false, true}) {
                const std::string shown = "width " + std::to_string(width) + ", text " + std::to_string(length) +
                                          (failed ? ", failed" : "");
                const vtScreen plain = screenRun{width, length, 0, failed}.show();
                const vtScreen drawn = screenRun{width, length, 3, failed}.show();
                ASSERT_EQ(drawn.unknown, "") << shown;
                EXPECT_EQ(drawn.lines(), plain.lines()) << shown;
                EXPECT_EQ(drawn.row(), plain.row()) << shown;
                EXPECT_EQ(drawn.column(), plain.column()) << shown;
            }
            // While the stream waits, the line shows beside its text.
            vtScreen waiting(24, width);
            std::string label(size_t(length), '.');
            waiting.feed(label + calvora::progressLine::drawing(" 42 %", width, {length, '.'}));
            std::string all;
            for (const std::string& l : waiting.lines()) all += l + "\n";
            EXPECT_NE(all.find(" 42 %"), std::string::npos) << width << " " << length << "\n" << all;
            const size_t labelEnd = size_t(length) + size_t((length - 1) / width);
            EXPECT_EQ(all.substr(0, labelEnd).find_first_not_of(".\n"), std::string::npos)
                << width << " " << length << "\n" << all;
        }
    }
}

// Alone, the line takes its row from the start and ends before the edge.
TEST(ProgressLine, AloneItEndsBeforeTheEdge) {
    vtScreen screen(24, 50);
    screen.feed(calvora::progressLine::drawing(std::string(80, 'x'), 50, {}));
    ASSERT_EQ(screen.unknown, "");
    EXPECT_EQ(screen.lines(), std::vector<std::string>{std::string(49, 'x')});
    screen.feed(calvora::progressLine::drawing("", 50, {}));
    EXPECT_TRUE(screen.lines().empty());
    EXPECT_EQ(screen.column(), 0);
}
