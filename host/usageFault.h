// Wrong usage on the command line, the same way at every level of commands.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>

namespace calvora {

// "calvora help [COMMAND...]" asks for "calvora [COMMAND...] --help".
std::vector<std::string> helpWordAsFlag(std::vector<std::string> args);

// The first word a chosen command did not take, named with the names it was likely meant as,
// and in `level` the command it is on; empty when every word was taken (or the word is a stray
// value, which the parser names).
std::string unknownWord(const CLI::App& app, const CLI::App*& level);

// One line saying what is wrong, then the usage of the command it was aimed at; returns 64.
int usageFault(const CLI::App& app, const CLI::Error& e);

} // namespace calvora
