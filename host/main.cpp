// calvora: the command-line host. The first word picks a command from the table.
#include <CLI/CLI.hpp>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include "commands/command.h"
#include "commands/inputError.h"
#include "exitCodes.h"

namespace {

// Wrong usage: one line saying what is wrong, then the usage of the command it was aimed at.
int usageFault(const CLI::App& app, const CLI::Error& e) {
    std::cerr << "calvora: " << e.what() << "\n" << app.help();
    return calvora::exitUsage;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"calvora: the stand-in host that drives each deliverable on files", "calvora"};
    app.set_version_flag("--version", std::string("calvora ") + CALVORA_VERSION);
    app.require_subcommand(1);
    app.failure_message(CLI::FailureMessage::simple);

    std::map<const CLI::App*, calvora::commandRun> runs;
    for (const calvora::command& c : calvora::commands()) {
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        runs[sub] = c.define(*sub);
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::Success& e) {  // --help, --version
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return usageFault(app, e);
    }

    const CLI::App* chosen = app.get_subcommands().at(0);
    try {
        return runs.at(chosen)();
    } catch (const CLI::ParseError& e) {
        return usageFault(app, e);
    } catch (const calvora::inputError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return calvora::exitBadInput;
    } catch (const std::exception& e) {
        // Out of memory and the like: a clear error, not an abort.
        std::fprintf(stderr, "calvora: %s\n", e.what());
        return calvora::exitFailed;
    }
}
