// The calvora program: "script eval" and "script run" end to end.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#ifdef CALVORA_EXE

// Starts the built program as a child process and checks its exit code and both output streams.
// Each test passes an argument list to runCalvora, which sends the child's output to two temporary
// files, waits for it to end, then reads and deletes them. Calls within one process reuse the same
// two paths, so they must run one after another.
extern char** environ;

namespace {

struct outcome {
    // Stays -1 when the child could not be started or ended by a signal, so it matches none of the
    // exit codes expected below.
    int code = -1;
    std::string out, err;
};

std::string slurp(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// The process id keeps test processes running at the same time apart; within one process the same
// name gives the same path.
std::string tempPath(const std::string& name) {
    const char* tmp = std::getenv("TMPDIR");
    return std::string(tmp ? tmp : "/tmp") + "/calvora_runner_" + std::to_string(getpid()) + "_" + name;
}

outcome runCalvora(std::vector<std::string> args) {
    args.insert(args.begin(), CALVORA_EXE);
    const std::string outPath = tempPath("out"), errPath = tempPath("err");
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    // Files rather than pipes: the parent reads only after waitpid, and a child filling a pipe
    // would block forever.
    posix_spawn_file_actions_addopen(&fa, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&fa, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<char*> argv;
    // These pointers refer into the strings of args, which must stay unchanged until the spawn;
    // the list must end in a null pointer.
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid;
    outcome o;
    if (posix_spawn(&pid, CALVORA_EXE, &fa, nullptr, argv.data(), environ) == 0) {
        int status = 0;
        waitpid(pid, &status, 0);
        o.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    posix_spawn_file_actions_destroy(&fa);
    o.out = slurp(outPath);
    o.err = slurp(errPath);
    std::remove(outPath.c_str());
    std::remove(errPath.c_str());
    return o;
}

} // namespace

TEST(Runner, EvalPrintsTheReturnValue) {
    // The parameter is given as X and read as x: the case of its name does not matter.
    outcome o = runCalvora({"script", "eval", "return(x)", "--param", "X=5", "--global", "G=1"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "5\n");

    o = runCalvora({"script", "eval", "{ return(scriptbasepath) }", "--base", "/some/dir"});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "/some/dir\n");

    o = runCalvora({"script", "eval", "getvar(scriptbasepath)"});  // no return value: nothing printed
    EXPECT_EQ(o.code, 0);
    EXPECT_EQ(o.out, "");
}

TEST(Runner, ExitCodes) {
    outcome o = runCalvora({"script", "eval", "f(\"abc"});
    EXPECT_EQ(o.code, 1);
    EXPECT_EQ(o.err, "Error parsing f(\"abc\nMissing end of string for statement \"f(\"abc\"\n");

    o = runCalvora({"script", "eval", "just words"});
    EXPECT_EQ(o.code, 1);

    o = runCalvora({"script", "eval", "return(missing)"});
    EXPECT_EQ(o.code, 2);
    // The chain runs from the outermost statement to the cause; the bare word missing is executed
    // as getvar(missing).
    EXPECT_EQ(o.err,
              "Error executing script \"return(missing)\" \n"
              "Error executing script \"getvar(missing)\" \n"
              "Variable \"missing\" not found\n");

    // Wrong usage gives 64, apart from 1 for a parse error and 2 for a failed run or read.
    for (auto args : std::vector<std::vector<std::string>>{
             {}, {"script"}, {"script", "eval"}, {"script", "walk", "x"}, {"script", "eval", "x", "--param"},
             {"script", "eval", "x", "--param", "novalue"}, {"script", "eval", "x", "--bogus", "1"}, {"other"}}) {
        o = runCalvora(args);
        EXPECT_EQ(o.code, 64);
        EXPECT_NE(o.err.find("usage: calvora script run FILE"), std::string::npos);
    }
}

TEST(Runner, RunReadsAFile) {
    const std::string script = tempPath("script.qxscr");
    {
        std::ofstream f(script, std::ios::binary);
        // A UTF-8 byte order mark and CRLF line ends must not disturb the parse.
        f << "\xEF\xBB\xBF{\r\n  return(par_partfile);\r\n}\r\n";
    }
    outcome o = runCalvora({"script", "run", script, "--param", "Par_PartFile=p1"});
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
        // 0xC3 opens a two-byte sequence, but 0x28 is no continuation byte.
        f << "return(\"\xC3\x28\")";  // not UTF-8
    }
    o = runCalvora({"script", "run", script});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("Error reading file"), std::string::npos);
    std::remove(script.c_str());

    // The script was just removed, so the same path now gives the not-found error.
    o = runCalvora({"script", "run", script});
    EXPECT_EQ(o.code, 2);
    EXPECT_NE(o.err.find("not found"), std::string::npos);

    // A directory exists but cannot be read as a script.
    o = runCalvora({"script", "run", "/"});
    EXPECT_EQ(o.code, 2);
}

#endif
