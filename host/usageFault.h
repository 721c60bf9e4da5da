// Wrong usage on the command line, the same way at every level of commands.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace calvora {

// "calvora help [COMMAND...]" asks for "calvora [COMMAND...] --help".
std::vector<std::string> helpWordAsFlag(std::vector<std::string> args);

// Gives `app` and every command below it a last operand that takes every word left over, unseen
// in the help: a word after "--" is then an operand wherever it stands, and a stray word is kept
// in the order given, to be named as what it is.
void takeStrayOperands(CLI::App& app);

// The first word of a parsed command line that does not fit, said with what it was likely meant
// as, and the command level it is on (null when every word fits): a value that is one of the
// command's options (its option lacks the value), an option given before a command (named with
// the command it belongs to, else unknown), an unknown command, an unknown option wherever it
// stands, an operand no command takes. words: the command line as parsed, after the program's
// name. With helpAsked only unknown and misplaced names count.
struct wrongWord {
    std::string what;
    const CLI::App* level = nullptr;
    explicit operator bool() const { return level != nullptr; }
};
wrongWord findWrongWord(const CLI::App& app, const std::vector<std::string>& words, bool helpAsked = false);

// One line saying what is wrong (the wrong word, else the parser's reason), then the usage of
// the command it was aimed at; returns 64.
int usageFault(const CLI::App& app, const std::vector<std::string>& words, const CLI::Error& e);
int usageFault(const wrongWord& w);

} // namespace calvora
