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

class progressLine {
public:
    // The text of the line now, empty for none; called on the line's own thread, so it reads
    // only what is safe to read while the work runs.
    using measure = std::function<std::string()>;

    // column > 0: another stream's text of that many characters stands on the terminal's line
    // and is left alone; the line is drawn after it and the cursor goes back to its end, and
    // once the measure is empty that stream has gone on over it.
    progressLine(bool quiet, measure m, int column = 0);
    ~progressLine();  // clears the line, when it was shown
    progressLine(const progressLine&) = delete;
    progressLine& operator=(const progressLine&) = delete;

private:
    void run();
    void show(const std::string& text);
    void draw(const std::string& text);

    measure mMeasure;
    int mColumn;
    bool mShown = false, mStop = false;
    std::mutex mMutex;
    std::condition_variable mWake;
    std::thread mThread;
};

// "37 %"; empty while nothing is counted.
std::string percent(uint64_t done, uint64_t total);

} // namespace calvora
