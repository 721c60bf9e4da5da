// calvora script eval|run end to end.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "runProgram.h"
#include "shownByReadme.h"
#include "tempFolder.h"

namespace {

programRun runCalvora(std::vector<std::string> args) {
    args.insert(args.begin(), CALVORA_EXE);
    return runProgram(std::move(args));
}

} // namespace

TEST(Runner, EvalPrintsTheReturnValue) {
    programRun o = runCalvora({"script", "eval", "return(x)", "--param", "X=5", "--global", "G=1"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "5\n");

    o = runCalvora({"script", "eval", "{ return(scriptbasepath) }", "--base", "/some/dir"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "/some/dir\n");

    o = runCalvora({"script", "eval", "getvar(scriptbasepath)"});  // no return value: nothing printed
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "");
}

// A script names a variable without regard to blanks, tabs or letter case, so a name given on
// the command line reaches the script whichever of those spellings it is given in.
TEST(Runner, NamesGivenWithBlanksReachTheScript) {
    const struct {
        const char* option;
        const char* assignment;
        const char* text;
    } cases[] = {
        {"--param", "part file=p1", "return(partfile)"},
        {"--param", " Part\tFile =p1", "return(part file)"},
        {"--global", "my value=p1", "return(getglobalvar(myvalue))"},
    };
    for (const auto& c : cases) {
        const programRun o = runCalvora({"script", "eval", c.text, c.option, c.assignment});
        EXPECT_EQ(o.code, 0) << c.assignment << ": " << o.err;
        EXPECT_EQ(o.out, "p1\n") << c.assignment;
    }
    // Nothing left of the name once blanks and tabs go: no name at all.
    const programRun o = runCalvora({"script", "eval", "return(1)", "--param", " \t=v"});
    EXPECT_EQ(o.code, 64) << o.err;
    EXPECT_NE(o.err.find("--param expects NAME=VALUE"), std::string::npos) << o.err;
}

TEST(Runner, ExitCodes) {
    programRun o = runCalvora({"script", "eval", "f(\"abc"});
    EXPECT_EQ(o.code, 1);
    // The chain, then beside it the place in the text.
    EXPECT_EQ(o.err, "Error parsing f(\"abc\nMissing end of string for statement \"f(\"abc\"\n"
                     "Line 1, column 3, \"\"abc\": expected a double quote that ends this text\n");

    o = runCalvora({"script", "eval", "just words"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "Error parsing just words\nLine 1, column 1, \"just words\": expected a statement, a name "
                     "with its parameters in brackets such as add<int>(\"1\", \"2\")\n");

    o = runCalvora({"script", "eval", "return(missing)"});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err,
              "calvora: Error executing script \"return(missing)\" : Error executing script \"getvar(missing)\" : "
              "Variable \"missing\" not found\n");
}

// Found by an adversarial run: 100,000 nested calls that fail to parse wrote hundreds of
// megabytes of error text. The error is still a parse error, in a few lines.
TEST(Runner, DeepParseErrorIsShort) {
    tempFolder dir;
    const std::string script = dir.at("deep.txt");
    {
        std::ofstream f(script, std::ios::binary);
        const int n = 100000;
        f << "return(";
        for (int i = 0; i < n; ++i) f << "strcat(";
        f << "\"x\"";
        for (int i = 0; i < n; ++i) f << ", \"y\")";
        f << ")\n";
    }
    const programRun o = runCalvora({"script", "run", script});
    EXPECT_EQ(o.code, 1);
    EXPECT_LT(o.err.size(), 4096u);
    EXPECT_NE(o.err.find("statements nested deeper than 200 levels"), std::string::npos) << o.err.substr(0, 300);
}

// A text of FILE that does not parse is placed in FILE, named first.
TEST(Runner, RunPlacesAParseErrorInItsFile) {
    tempFolder dir;
    const std::string script = dir.at("s.txt");
    {
        std::ofstream f(script, std::ios::binary);
        f << "return(1);\n\n  hello\n";
    }
    programRun o = runCalvora({"script", "run", script});
    EXPECT_EQ(o.code, 1);
    EXPECT_NE(o.err.find("\n" + script + ", line 3, column 3, \"hello\": expected a statement, "), std::string::npos)
        << o.err;
}

// A function of a script file that does not parse is placed in that file, with its own line,
// before the run's error.
TEST(Runner, ScriptFileFunctionsArePlacedInTheirFiles) {
    tempFolder dir;
    programRun o;

    {
        std::ofstream f(dir.at("tools.qxscr"), std::ios::binary);
        f << "scrdef volume(in x)\n{\n  return(\"1\");\n    foo(1)\n}\n";
    }
    o = runCalvora({"script", "eval", "return(callfunction(script$tools$volume, \"3\"))", "--base", dir.path});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err, dir.at("tools.qxscr") + ", line 4, column 5, \"foo\": expected a statement name\n"
                     "calvora: Error executing script \"return(callfunction(script$tools$volume, \"3\"))\" : Error "
                     "executing script \"callfunction(script$tools$volume, \"3\")\" : Error parsing foo(1)\n");

    // Called from a function that loads: the failing one is placed, from the folder of its caller.
    {
        std::ofstream f(dir.at("outer.qxscr"), std::ios::binary);
        f << "scrdef g()\n{\n  return(callfunction(script$tools$volume, \"3\"))\n}\n";
    }
    o = runCalvora({"script", "eval", "return(callfunction(script$outer$g))", "--base", dir.path});
    EXPECT_EQ(o.code, 2);
    EXPECT_EQ(o.err.substr(0, o.err.find('\n')), dir.at("tools.qxscr") + ", line 4, column 5, \"foo\": expected a statement name");
}

// Found by a new user: the place line of `script run` named FILE as it stands, so a line break
// in the name split the line in two, a byte that is no UTF-8 reached the terminal and a long
// name stood whole; the place line of a module's file split as well. Every line that names a
// file, whatever the exit, shows the name by the README's rule.
TEST(Runner, EveryLineNamingAFileShowsItByTheOneRule) {
    tempFolder t;
    const std::string head = t.path + "/" + std::string(200, 'd') + "/";
    // FOLDER/bad.qxs is 425 characters long.
    const std::string longFolder = head + std::string(425 - head.size() - std::string("/bad.qxs").size(), 'e');
    const std::string callText = "return(callfunction(script$tools$volume, \"3\"))";
    const std::string notAStatement = "\"hello\": expected a statement, a name with its parameters in brackets such "
                                      "as add<int>(\"1\", \"2\")";
    const std::string moduleFails = ", line 4, column 5, \"foo\": expected a statement name";
    for (const std::string& folder : {t.at("a\nb"), t.at("x\xff"), longFolder}) {
        SCOPED_TRACE(shownAsReadmeSays(folder));
        std::filesystem::create_directories(folder + "/sub.qxs");
        const auto file = [&](const std::string& name, const std::string& bytes) {
            std::ofstream(folder + "/" + name, std::ios::binary) << bytes;
            return folder + "/" + name;
        };
        const std::string bad = file("bad.qxs", "return(1);\n\n  hello\n");
        const std::string tools = file("tools.qxscr", "scrdef volume(in x)\n{\n  return(\"1\");\n    foo(1)\n}\n");
        const std::string call = file("call.qxs", callText);
        const std::string latin = file("latin.qxs", "return(\"\xe9\")");
        const std::string model = file("model.xml", "<model>\n<bad/>\n");
        const std::string sub = folder + "/sub.qxs", missing = folder + "/missing.qxs";
        const struct {
            std::vector<std::string> args;
            int code;
            std::string name, before, after;  // the line: before, the name shown, after
            bool last;  // the last line, else the first
        } rows[] = {
            {{"run", bad}, 1, bad, "", ", line 3, column 3, " + notAStatement, true},
            {{"run", call}, 2, tools, "", moduleFails, false},
            {{"eval", callText, "--base", folder}, 2, tools, "", moduleFails, false},
            {{"run", missing}, 2, missing, "calvora: File ", " not found!", false},
            {{"run", latin}, 2, latin, "calvora: Error reading file ", ": Unexpected error: invalid UTF-8 text at byte 8",
             false},
            {{"eval", "return(1)", "--base", folder + "/none/../x"}, 2, folder + "/none/../x", "calvora: Directory ",
             " not found!", false},
            {{"eval", "return(1)", "--objects", missing}, 2, missing, "calvora: File ", " not found!", false},
            {{"eval", "return(1)", "--objects", model}, 4, model, "", ":2: not well-formed XML: Start-end tags mismatch",
             false},
            {{"run", sub}, 64, sub, "calvora: FILE: ", ": not a regular file", false},
            {{"eval", "return(1)", "--objects", sub}, 64, sub, "calvora: --objects: ", ": not a regular file", false},
        };
        for (const auto& r : rows) {
            std::vector<std::string> args = {"script"};
            args.insert(args.end(), r.args.begin(), r.args.end());
            const programRun o = runCalvora(args);
            EXPECT_EQ(o.code, r.code) << r.args[0] << " " << shownAsReadmeSays(r.args[1]) << "\n" << o.err;
            std::string line = o.err.substr(0, o.err.find('\n'));
            if (r.last) {
                const size_t end = o.err.find_last_not_of('\n');
                line = o.err.substr(o.err.rfind('\n', end) + 1, end - o.err.rfind('\n', end));
            }
            EXPECT_EQ(line, r.before + shownAsReadmeSays(r.name) + r.after) << shownAsReadmeSays(o.err);
            EXPECT_EQ(o.err.find('\xff'), std::string::npos);
        }
    }
}

TEST(Runner, RunReadsAFile) {
    tempFolder dir;
    const std::string script = dir.at("script.qxscr");
    {
        std::ofstream f(script, std::ios::binary);
        f << "\xEF\xBB\xBF{\r\n  return(par_partfile);\r\n}\r\n";
    }
    programRun o = runCalvora({"script", "run", script, "--param", "Par_PartFile=p1"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "p1\n");

    // The default base is the folder of the file.
    {
        std::ofstream f(script, std::ios::binary);
        f << "return(scriptbasepath)";
    }
    o = runCalvora({"script", "run", script});
    EXPECT_EQ(o.out, script.substr(0, script.rfind('/')) + "\n");

    {
        std::ofstream f(script, std::ios::binary);
        f << "return(\"\xC3\x28\")";  // not UTF-8
    }
    o = runCalvora({"script", "run", script});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("Error reading file"), std::string::npos);
    std::remove(script.c_str());

    o = runCalvora({"script", "run", script});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("not found"), std::string::npos);

    // A folder is no script file: wrong usage, as in every command.
    o = runCalvora({"script", "run", "/"});
    EXPECT_EQ(o.code, 64);
}


// A message box answers one of its own buttons: the one asked for when it has it, else its first.
TEST(Runner, MessageBoxAnswerIsASetting) {
    struct row {
        const char* buttons;
        const char* answer;  // empty: not given
        const char* expected;
    };
    const row rows[] = {
        {"yesno", "", "yes"},       {"yesno", "no", "no"},          {"yesno", "ok", "yes"},
        {"ok", "no", "ok"},         {"okcancel", "cancel", "cancel"}, {"yesnocancel", "cancel", "cancel"},
        {"retrycancel", "", "retry"},
    };
    for (const row& r : rows) {
        std::vector<std::string> args = {"script", "eval",
                                         std::string("return(messagebox(\"Go on?\", \"") + r.buttons + "\"))"};
        if (*r.answer) args.insert(args.end(), {"--answer", r.answer});
        const programRun o = runCalvora(args);
        EXPECT_EQ(o.code, 0) << o.err;
        EXPECT_EQ(o.out, std::string(r.expected) + "\n") << r.buttons << " " << r.answer;
        EXPECT_NE(o.err.find("Go on?"), std::string::npos);  // the box is shown on standard error
    }
    EXPECT_EQ(runCalvora({"script", "eval", "return(1)", "--answer", "maybe"}).code, 64);
}
