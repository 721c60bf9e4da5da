// calvora: the command-line host. The first word picks a command from the table.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <exception>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>
#include "commands/command.h"
#include "commands/failureReport.h"
#include "commands/inputError.h"
#include "exitCodes.h"
#include "helpFormat.h"
#include "qx/replaceFile.h"
#include "usageFault.h"

// Sanitizer builds: the runtime asks the program for these, never a command's module, so they
// live here. PoCL, LLVM and the ICD loader keep some memory until the process ends, by design;
// `compute` reaches them whenever PoCL compiles a kernel (a cold kernel cache).
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions() {
    return "leak:libpocl\nleak:libOpenCL\nleak:libLLVM\nleak:libclang\nleak:pocl\n";
}
// The leak check's record of dynamic TLS goes wrong once PoCL has compiled a kernel in this
// process (the tracer faults and the run ends with status 1), so it is not kept.
extern "C" __attribute__((visibility("default"))) const char* __asan_default_options() {
    return "intercept_tls_get_addr=0";
}

// The output a command printed: whether all of it reached standard output (a full disk, a
// closed pipe and the like lose it).
bool outputWritten() {
    std::cout.flush();
    return !std::cout.fail() && std::fflush(stdout) == 0 && !std::ferror(stdout);
}

int run(int argc, char** argv) {
    CLI::App app{"calvora: the stand-in host that drives each deliverable on files", "calvora"};
    app.set_version_flag("-V,--version", std::string("calvora ") + CALVORA_VERSION);
    app.require_subcommand(1);
    app.failure_message(CLI::FailureMessage::simple);
    // Set before the commands are added: each takes it over.
    app.formatter(std::make_shared<calvora::helpFormat>());

    // Before the commands: each takes its own once its module has declared its operands.
    calvora::takeStrayOperands(app);
    std::map<const CLI::App*, calvora::commandRun> runs;
    for (const calvora::command& c : calvora::commands()) {
        CLI::App* sub = app.add_subcommand(c.name, c.summary);
        runs[sub] = c.define(*sub);
    }

    const std::vector<std::string> words = calvora::helpWordAsFlag({argv + std::min(argc, 1), argv + argc});
    std::vector<std::string> args(words.rbegin(), words.rend());  // CLI11 takes a word list last word first
    try {
        app.parse(args);
    } catch (const CLI::Success& e) {  // --help, --version
        // "calvora scrpt --help" asks about a command there is not.
        if (const calvora::wrongWord w = calvora::findWrongWord(app, words, true)) return calvora::usageFault(w);
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        return calvora::usageFault(app, words, e);
    } catch (const std::exception& e) {
        // A check while parsing that failed on its own (out of memory, a library's exception).
        calvora::reportFailure(e);
        return calvora::exitFailed;
    }
    if (const calvora::wrongWord w = calvora::findWrongWord(app, words)) return calvora::usageFault(w);

    const CLI::App* chosen = app.get_subcommands().at(0);
    try {
        return runs.at(chosen)();
    } catch (const CLI::ParseError& e) {
        return calvora::usageFault(app, words, e);
    } catch (const calvora::inputError& e) {
        std::fprintf(stderr, "%s\n", calvora::shownLine(calvora::failureLine(e)).c_str());
        return calvora::exitBadInput;
    } catch (const std::exception& e) {
        // A library's chain, a missing input; out of memory and the like: a clear error, not an abort.
        calvora::reportFailure(e);
        return calvora::exitFailed;
    }
}

int main(int argc, char** argv) {
    // A reader that goes away (`calvora ... | head -1`) would otherwise end the process in the
    // middle of a command, before its files are written; the lost output is reported below.
    std::signal(SIGPIPE, SIG_IGN);
    // Past a file-size limit (ulimit -f) a write fails like any other and is reported, where the
    // signal would end the process without a word and leave its temporary file.
    std::signal(SIGXFSZ, SIG_IGN);
    // Ended by the user or the system (SIGTERM, SIGHUP, SIGINT), a command leaves none of its
    // temporary files beside its outputs.
    qx::removeTemporariesOnSignals();
    const int code = run(argc, argv);
    if (!outputWritten()) {
        calvora::reportFailure("standard output could not be written");
        if (code == 0) return calvora::exitFailed;
    }
    return code;
}
