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

// Columns that must be left after another stream's text for the line to go beside it: a share
// such as " 100 %" and a blank.
constexpr int kRoomAfter = 8;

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

// The stream standard output writes through, held while the line is measured and drawn.
class holdStandardOutput {
public:
    holdStandardOutput() { flockfile(stdout); }
    ~holdStandardOutput() { funlockfile(stdout); }
    holdStandardOutput(const holdStandardOutput&) = delete;
    holdStandardOutput& operator=(const holdStandardOutput&) = delete;
};

} // namespace

void addQuietFlag(CLI::App& cmd, bool& quiet) {
    cmd.add_flag("--quiet", quiet, "Show no progress on standard error");
}

std::string percent(uint64_t done, uint64_t total) {
    return total ? std::to_string(std::min(done, total) * 100 / total) + " %" : std::string();
}

progressLine::progressLine(bool quiet, measure m, openText after) : mMeasure(std::move(m)), mAfter(after) {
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
        do {
            const holdStandardOutput hold;
            show(mMeasure());
        } while (!mWake.wait_for(lock, kTick, [this] { return mStop; }));
    }
    const holdStandardOutput hold;
    // After another stream's text the line is still there only while the measure says so.
    if (mShown && (mAfter.length == 0 || !mMeasure().empty())) draw("");
}

// An empty text takes the line away; after another stream's text that stream has written over
// it by then.
void progressLine::show(const std::string& text) {
    if (!text.empty()) draw(text);
    else if (mShown && mAfter.length == 0) draw(text);
    mShown = !text.empty();
}

void progressLine::draw(const std::string& text) {
    const std::string out = drawing(text, terminalWidth(), mAfter);
    std::fwrite(out.data(), 1, out.size(), stderr);
    std::fflush(stderr);
}

// The text ends before the terminal's edge: a wrapped line would leave its first half behind at
// the next \r.
std::string progressLine::drawing(const std::string& text, int width, openText after) {
    const auto fit = [&](int room) { return text.substr(0, size_t(std::max(room, 0))) + "\x1b[K"; };
    if (after.length <= 0) return "\r" + fit(width - 1);
    const int column = after.length % width;
    if (column > 0 && width - 1 - column >= kRoomAfter)
        return toColumn(column) + fit(width - 1 - column) + toColumn(column);
    // Too little room after the other text: the line goes on the row below (a line feed scrolls
    // when there is none yet, as the text's next character would) and the cursor goes back up.
    // Where the text fills its last row to the edge, the terminal keeps the cursor on that last
    // column until the next character comes, which then starts the row below; a \r there would
    // land at the start of the text's own row. Its last character, written again in the last
    // column, puts the cursor back as it was.
    const std::string back = column > 0 ? toColumn(column) : toColumn(width - 1) + after.last;
    return "\r\n" + fit(width - 1) + "\x1b[A" + back;
}

} // namespace calvora
