// calvora's command line: help, version and wrong usage, for the program and each command.
#include <gtest/gtest.h>
#include <algorithm>
#include <sstream>
#include <string>
#include <vector>
#include <unistd.h>
#include "runProgram.h"
#include "tempFolder.h"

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

// Two outputs of one run under one name: the second write replaced the first without a word, and
// the run still ended with 0 ("nest scene.xml --out r.xml --svg r.xml" left only the drawing).
// Each spelling of the one name is wrong usage now, before anything runs; two names whose
// writes replace two entries (a link beside its file) stay allowed.
TEST(Cli, TwoOutputsNamedAsOneFileAreWrongUsage) {
    const std::string s = CALVORA_SAMPLES;
    const std::string mesh = s + "/geometry/undercut.stl", contour = s + "/geometry/clip_contour.pol";
    const std::vector<std::string> commands[] = {
        {"nest", s + "/nesting/scene.xml", "--out", "A", "--svg", "B"},
        {"geometry", "pins", s + "/geometry/pins.xml", "--out", "A", "--svg", "B"},
        {"geometry", "clip", mesh, contour, "--classes", "ir", "--choice", "a", "--out", "A", "--stl-out", "B"},
        {"geometry", "region-mask", mesh, contour, "--cell", "0.05", "--height", "0", "--region-filter", "i",
         "--height-filter", "u-", "--out", "A", "--stl-out", "B"},
    };
    for (const std::vector<std::string>& command : commands) {
        tempFolder tmp;
        ASSERT_EQ(::mkdir(tmp.at("sub").c_str(), 0755), 0);
        ASSERT_EQ(::symlink(tmp.path.c_str(), tmp.at("here").c_str()), 0);
        const struct {
            std::string a, b;
        } same[] = {{"r", "r"}, {"r", "./r"}, {"r", "sub/../r"}, {"r", tmp.at("r")}, {"r", "here/r"}};
        for (const auto& names : same) {
            std::vector<std::string> args = command;
            args[args.size() - 3] = names.a;
            args.back() = names.b;
            args.insert(args.begin(), CALVORA_EXE);
            const programRun r = runProgram(args, tmp.path);
            const std::string shown = command[0] + " " + command[1] + " " + names.b;
            EXPECT_EQ(r.code, 64) << shown << "\n" << r.err;
            EXPECT_TRUE(has(r.err, "name the same file")) << shown << "\n" << r.err;
            EXPECT_FALSE(std::filesystem::exists(tmp.at("r"))) << shown;
        }
        // A link beside the file it names: each write replaces its own entry.
        tmp.write("t", "");
        ASSERT_EQ(::symlink("t", tmp.at("l").c_str()), 0);
        std::vector<std::string> args = command;
        args[args.size() - 3] = tmp.at("l");
        args.back() = tmp.at("t");
        const programRun r = runCalvora(args);
        EXPECT_FALSE(std::filesystem::is_symlink(tmp.at("l"))) << command[1];
        EXPECT_NE(r.code, 64) << command[1] << "\n" << r.err;
        EXPECT_FALSE(tmp.read("l").empty()) << command[1];
        EXPECT_FALSE(tmp.read("t").empty()) << command[1];
    }
}

// Every command's help ends with its exit codes (a tool's help too), points to the page that
// holds what it refers to, and shows examples and defaults that fit the command shown.
TEST(Cli, HelpFitsTheCommandShown) {
    struct helpCase {
        std::vector<std::string> args;
        const char* shown;
        const char* notShown;  // nullptr: nothing to rule out
    };
    const helpCase cases[] = {
        {{"geometry"}, "Exit: 0 done, 2 the library not loadable", nullptr},
        {{"geometry", "features"}, "Exit: 0 done, 2 the library not loadable", nullptr},
        {{"geometry", "undercut", "div"}, "e.g. div_M_gap=chk", nullptr},
        {{"geometry", "undercut", "opt"}, "e.g. opt_n_thr=2", "div_"},
        {{"db"}, "Exit: 0 done, 1 a file in a newer format", nullptr},
        {{"db", "format"}, "Exit: 0 done, 1 a file in a newer format", nullptr},
        {{"compute"}, "Exit: 0 done, 1 no OpenCL device chosen", nullptr},
        {{"compute", "pgm"}, "A binary graymap (\"P5\", one or two bytes a sample)", nullptr},
        {{"nest"}, "Exit: 0 all placed, 1 some not", nullptr},
        {{"import"}, "(see docs/import.md)", "README"},
        {{"script", "run"}, "(default: the folder of FILE)", "current folder"},
        {{"script", "eval"}, "(default: the current folder)", "folder of FILE"},
        // A level's options are taken after its commands too, and each command's help lists them.
        {{"db", "parttypes"}, "--config-db DIR", nullptr},
        {{"db", "parttypes"}, "(needs --config-db; --all alone: value and name)", nullptr},
        {{"db", "check"}, "(needs --db)", nullptr},
        {{"script", "run"}, "(needs --objects)", "Needs:"},
        {{"nc", "run"}, "The answer to every question: 0 or 1 yes (default 0), 2 no", nullptr},
    };
    for (const helpCase& c : cases) {
        std::vector<std::string> args = c.args;
        args.push_back("--help");
        const programRun r = runCalvora(args);
        const std::string shown = c.args.back();
        EXPECT_EQ(r.code, 0) << shown;
        EXPECT_TRUE(has(r.out, c.shown)) << shown << "\n" << r.out;
        if (c.notShown) {
            EXPECT_FALSE(has(r.out, c.notShown)) << shown << "\n" << r.out;
        }
    }
}

// The parser's own markers stood in the help ("--overlay DIR:DIR", "--key-file TEXT:FILE",
// "--device-types TEXT:{gpu,cpu,all}", "--classes TEXT REQUIRED"), and db encrypt's IN and OUT
// had no description. Every help page, found from the program's down through each list of
// commands: an option shows the name of its value as its command gives it, and every operand
// says what it is.
TEST(Cli, EveryHelpIsInOneForm) {
    const std::string parserNames[] = {"TEXT", "INT", "UINT", "FLOAT", "BOOLEAN"};
    std::vector<std::vector<std::string>> pages = {{}};
    size_t seen = 0;
    while (!pages.empty()) {
        const std::vector<std::string> page = pages.back();
        pages.pop_back();
        std::vector<std::string> args = page;
        args.push_back("--help");
        const programRun r = runCalvora(args);
        std::string shown = "calvora";
        for (const std::string& w : page) shown += " " + w;
        ASSERT_EQ(r.code, 0) << shown;
        ++seen;
        EXPECT_FALSE(has(r.out, ":{")) << shown << "\n" << r.out;
        std::istringstream lines(r.out);
        std::string section, line;
        while (std::getline(lines, line)) {
            if (!line.starts_with("  ")) {
                section = line;
                continue;
            }
            if (line.starts_with("   ")) continue;  // a description on a line of its own
            const size_t gap = line.find("  ", 2);
            const std::string left = line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2);
            const bool described = gap != std::string::npos && line.find_first_not_of(' ', gap) != std::string::npos;
            if (section == "Subcommands:") {
                std::vector<std::string> below = page;
                below.push_back(left);
                pages.push_back(below);
            } else if (section == "Operands:") {
                EXPECT_TRUE(described) << shown << ": " << line;
            } else if (section == "Options:") {
                std::istringstream words(left);
                for (std::string w; words >> w;) {
                    EXPECT_EQ(std::find(std::begin(parserNames), std::end(parserNames), w), std::end(parserNames))
                        << shown << ": " << line;
                    EXPECT_EQ(w.find(':'), std::string::npos) << shown << ": " << line;
                    EXPECT_NE(w, "...") << shown << ": " << line;
                }
            }
        }
    }
    EXPECT_GE(seen, 30u);
}
