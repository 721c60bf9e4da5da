// "calvora script ...": runs a script text or file the way the NC output plug-ins run part scripts.
#pragma once

namespace calvora {

// Exit codes of the script runner.
enum scriptExit : int {
    exitOk = 0,
    exitParseError = 1,
    exitRunError = 2,   // also: FILE missing, unreadable or not UTF-8
    exitScriptMessage = 3,
    exitUsage = 64,
};

// args: the words after "script".
int runScriptCommand(int argc, const char* const* argv);
const char* scriptUsage();

} // namespace calvora
