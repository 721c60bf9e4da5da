// One calvora command: a name, a line of help, and a function that declares its options.
#pragma once
#include <functional>
#include <span>

namespace CLI {
class App;
}

namespace calvora {

// What runs once the command line has parsed; returns the exit code. It may throw
// CLI::ValidationError for a usage fault it can only see late (reported as usage, 64),
// inputError for bad input (4), and any other std::exception, a library that does not
// load among them, which main reports as "calvora: reason" (2).
using commandRun = std::function<int()>;

// Declares the command's options and sub-commands on `cmd`; the returned function reads
// the values they were bound to.
using commandDefine = commandRun (*)(CLI::App& cmd);

struct command {
    const char* name;
    const char* summary;
    commandDefine define;
};

// Every command, in the order the help lists them.
std::span<const command> commands();

} // namespace calvora
