// The exit codes every calvora command follows (the README has the table).
#pragma once

namespace calvora {

enum exitCode : int {
    exitDone = 0,
    exitNo = 1,             // a false result, not taken, not all placed
    exitFailed = 2,         // the deliverable failed: the error chain is on standard error
    exitScriptMessage = 3,  // a script threw its own message
    exitBadInput = 4,       // a bad input file of the host's own: file, line and reason
    exitUsage = 64,
};

// The script command reports a text that does not parse as 1, as it always has.
inline constexpr int exitParseError = 1;

} // namespace calvora
