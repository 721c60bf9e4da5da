#include "progressLine.h"
#include <CLI/CLI.hpp>
#include <sys/ioctl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace calvora {

namespace {

using namespace std::chrono_literals;

constexpr auto kTick = 200ms;

// A second by default; CALVORA_PROGRESS_AFTER_MS lets the tests see the line on small samples.
std::chrono::milliseconds showAfter() {
    const char* ms = std::getenv("CALVORA_PROGRESS_AFTER_MS");
    return ms && *ms ? std::chrono::milliseconds(std::atoll(ms)) : std::chrono::milliseconds(1000);
}

int terminalWidth() {
    winsize w{};
    return ioctl(STDERR_FILENO, TIOCGWINSZ, &w) == 0 && w.ws_col > 0 ? w.ws_col : 80;
}

std::string toColumn(int column) {
    return column > 0 ? "\r\x1b[" + std::to_string(column) + "C" : "\r";
}

} // namespace

void addQuietFlag(CLI::App& cmd, bool& quiet) {
    cmd.add_flag("--quiet", quiet, "Show no progress on standard error");
}

std::string percent(uint64_t done, uint64_t total) {
    return total ? std::to_string(std::min(done, total) * 100 / total) + " %" : std::string();
}

progressLine::progressLine(bool quiet, measure m, int column) : mMeasure(std::move(m)), mColumn(column) {
    if (quiet || !isatty(STDERR_FILENO)) return;
    mThread = std::thread([this] { run(); });
}

progressLine::~progressLine() {
    if (!mThread.joinable()) return;
    {
        std::lock_guard lock(mMutex);
        mStop = true;
    }
    mWake.notify_one();
    mThread.join();
}

void progressLine::run() {
    std::unique_lock lock(mMutex);
    const auto after = showAfter();
    if (after.count() <= 0 || !mWake.wait_for(lock, after, [this] { return mStop; })) {
        do show(mMeasure());
        while (!mWake.wait_for(lock, kTick, [this] { return mStop; }));
    }
    // After another stream's text the line is still there only while the measure says so.
    if (mShown && (mColumn == 0 || !mMeasure().empty())) draw("");
}

// An empty text takes the line away; after another stream's text that stream has written over
// it by then.
void progressLine::show(const std::string& text) {
    if (!text.empty()) draw(text);
    else if (mShown && mColumn == 0) draw(text);
    mShown = !text.empty();
}

// The text, the rest of the line cleared; with a column the cursor goes back there, so that
// the other stream goes on where it stopped. The text ends before the terminal's edge: a
// wrapped line would leave its first half behind at the next \r.
void progressLine::draw(const std::string& text) {
    const int width = terminalWidth(), column = mColumn % width;
    const std::string to = toColumn(column);
    std::string out = to + text.substr(0, size_t(std::max(width - 1 - column, 0))) + "\x1b[K";
    if (column > 0) out += to;
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

} // namespace calvora
