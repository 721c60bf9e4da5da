// What every fake of an outside program does first: append its argument vector and working
// folder to the file named by $CALVORA_FAKE_LOG. Tests read the calls back with readFakeLog.
#pragma once
#include <string>
#include <vector>

namespace calvora {

struct fakeCall {
    std::string cwd;
    std::vector<std::string> argv;
};

// Appends one call; does nothing when $CALVORA_FAKE_LOG is unset. False when the log cannot be
// written (the fake should then fail: a test would otherwise see no call at all).
bool logFakeCall(int argc, const char* const* argv);

// Every call logged in `path`, oldest first; none when the file does not exist.
std::vector<fakeCall> readFakeLog(const std::string& path);

} // namespace calvora
