// How far long work has come, in one line on standard error that is rewritten in place and
// cleared when the work ends. Only a person at a terminal sees it: nothing is written when
// standard error is not a terminal or the command was asked to be quiet, and nothing before
// the work has run about a second, so short runs stay quiet. Standard output is never touched.
#pragma once
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace CLI {
class App;
}

namespace calvora {

// Adds --quiet to a command that shows progress.
void addQuietFlag(CLI::App& cmd, bool& quiet);

// Text of standard output that stands unfinished on the terminal while a progress line shows:
// its length from the start of its row (it may wrap) and its last character. The line is drawn
// after it and the cursor put back where that text ended; once the line's measure is empty,
// that stream has gone on over the line.
struct openText {
    int length = 0;  // 0: none, the line has its row to itself
    char last = ' ';
};

class progressLine {
public:
    // The text of the line now, empty for none; called on the line's own thread, so it reads
    // only what is safe to read while the work runs. Standard output's stream is held while it
    // is called and the line drawn: what the work writes there lands before or after, never
    // between the two.
    using measure = std::function<std::string()>;

    progressLine(bool quiet, measure m, openText after = {});
    ~progressLine();  // clears the line, when it was shown
    progressLine(const progressLine&) = delete;
    progressLine& operator=(const progressLine&) = delete;

    // The bytes that show `text` on a terminal `width` columns wide, `after` standing before it
    // (an empty text takes the line away).
    static std::string drawing(const std::string& text, int width, openText after);

private:
    void run();
    void show(const std::string& text);
    void draw(const std::string& text);

    measure mMeasure;
    openText mAfter;
    bool mShown = false, mStop = false;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::thread mThread;
};

// "37 %"; empty while nothing is counted.
std::string percent(uint64_t done, uint64_t total);

} // namespace calvora
