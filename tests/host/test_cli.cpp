// calvora's command line: help, version and wrong usage, for the program and each command.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "runProgram.h"

namespace {

programRun runCalvora(std::vector<std::string> args) {
    args.insert(args.begin(), CALVORA_EXE);
    return runProgram(std::move(args));
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

} // namespace

TEST(Cli, HelpGoesToStandardOutput) {
    programRun r = runCalvora({"--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "script")) << r.out;
    EXPECT_EQ(r.err, "");

    r = runCalvora({"script", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "run")) << r.out;
    EXPECT_TRUE(has(r.out, "eval")) << r.out;

    r = runCalvora({"script", "eval", "--help"});
    EXPECT_EQ(r.code, 0);
    EXPECT_TRUE(has(r.out, "--param")) << r.out;
}

// Output that cannot be written fails the run, even when the command itself went well. A pipe
// whose reader has gone is no reason to die by SIGPIPE without a word.
TEST(Cli, LostStandardOutputIsAFailure) {
    const std::vector<std::string> runs[] = {{"--version"}, {"script", "eval", "return(\"x\")"}};
    for (const std::string& outTo : {std::string("/dev/full"), closedPipe}) {
        for (const std::vector<std::string>& args : runs) {
            std::vector<std::string> argv = args;
            argv.insert(argv.begin(), CALVORA_EXE);
            const programRun r = runProgram(argv, {}, outTo);
            EXPECT_EQ(r.code, 2) << outTo << " " << args.back();
            EXPECT_TRUE(has(r.err, "standard output could not be written")) << r.err;
            EXPECT_EQ(runCalvora(args).code, 0) << args.back();
        }
    }
}

TEST(Cli, Version) {
    const programRun r = runCalvora({"--version"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "calvora " CALVORA_VERSION "\n");
}

TEST(Cli, WrongUsageIsOneLineAndTheUsageOnStandardError) {
    struct usageCase {
        std::vector<std::string> args;
        const char* usageOf;  // the usage shown is that of the command aimed at
    };
    const usageCase cases[] = {
        {{}, "calvora [OPTIONS] SUBCOMMAND"},
        {{"other"}, "calvora [OPTIONS] SUBCOMMAND"},
        {{"--bogus"}, "calvora [OPTIONS] SUBCOMMAND"},
        {{"script"}, "calvora script [OPTIONS] SUBCOMMAND"},
        {{"script", "walk", "x"}, "calvora script [OPTIONS] SUBCOMMAND"},
        {{"script", "eval"}, "calvora script eval [OPTIONS] TEXT"},
        {{"script", "run"}, "calvora script run [OPTIONS] FILE"},
        {{"script", "eval", "x", "--param"}, "calvora script eval [OPTIONS] TEXT"},
        {{"script", "eval", "x", "--param", "novalue"}, "calvora script eval [OPTIONS] TEXT"},
        {{"script", "eval", "x", "--param", "=v"}, "calvora script eval [OPTIONS] TEXT"},
        {{"script", "eval", "x", "--global", "g"}, "calvora script eval [OPTIONS] TEXT"},
        {{"script", "eval", "x", "--bogus", "1"}, "calvora script eval [OPTIONS] TEXT"},
        {{"script", "eval", "\xC3\x28"}, "calvora script eval [OPTIONS] TEXT"},
        {{"script", "run", "f", "--base", "\xFF"}, "calvora script run [OPTIONS] FILE"},
    };
    for (const usageCase& c : cases) {
        const programRun r = runCalvora(c.args);
        const std::string shown = c.args.empty() ? "(none)" : c.args.back();
        EXPECT_EQ(r.code, 64) << shown;
        EXPECT_EQ(r.out, "") << shown;
        EXPECT_EQ(r.err.rfind("calvora: ", 0), 0u) << r.err;
        EXPECT_TRUE(has(r.err, c.usageOf)) << shown << "\n" << r.err;
    }
}
