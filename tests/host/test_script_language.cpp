// Every example of the language reference runs under calvora script eval, and gives what the
// reference says it gives: standard output, standard error and the exit code. The reference
// marks them in fenced blocks: "script" holds a script text; the block right after it says what
// calvora prints: "result" (standard output, the return value; exit 0), "parse-error" (standard
// error; exit 1), "error" (standard error, a run error; exit 2) or "message" (standard error, a
// script's own message; exit 3). A "stderr" block after a result is what standard error gets
// besides (none: nothing). "file NAME" holds a file that the examples after it find in their
// folder, the run's current folder and "scriptbasepath".
#include <gtest/gtest.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

namespace {

struct block {
    std::string kind, name, text;
    int line = 0;  // of the opening fence
};

std::vector<block> fencedBlocks(const std::string& path) {
    std::ifstream in(path);
    std::vector<block> blocks;
    std::string line;
    block* open = nullptr;
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.rfind("```", 0) != 0) {
            if (open) open->text += line + "\n";
            continue;
        }
        if (open) {
            open = nullptr;
            continue;
        }
        std::istringstream words(line.substr(3));
        block b;
        words >> b.kind >> b.name;
        b.line = number;
        blocks.push_back(b);
        open = &blocks.back();
    }
    return blocks;
}

// What calvora prints: the exit code, standard output and standard error.
struct printed {
    int code = -1;
    std::string out, err;
    bool operator==(const printed&) const = default;
};

void PrintTo(const printed& p, std::ostream* os) {
    *os << "exit " << p.code << "\n--- standard output:\n" << p.out << "--- standard error:\n" << p.err;
}

const std::map<std::string, int> kExitCodes = {{"result", 0}, {"parse-error", 1}, {"error", 2}, {"message", 3}};

} // namespace

TEST(LanguageReference, EveryExampleGivesWhatItSays) {
    const std::vector<block> blocks = fencedBlocks(CALVORA_SCRIPT_LANGUAGE_DOC);
    tempFolder folder;
    int examples = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const block& b = blocks[i];
        if (b.kind == "file") {
            folder.write(b.name, b.text);
            continue;
        }
        if (b.kind != "script") continue;
        SCOPED_TRACE("example at line " + std::to_string(b.line) + ":\n" + b.text);
        ASSERT_LT(i + 1, blocks.size()) << "an example without its outcome";
        const block& said = blocks[i + 1];
        ASSERT_TRUE(kExitCodes.count(said.kind)) << "an example is followed by its result, error or message";
        printed expected;
        expected.code = kExitCodes.at(said.kind);
        (said.kind == "result" ? expected.out : expected.err) = said.text;
        if (said.kind == "result" && i + 2 < blocks.size() && blocks[i + 2].kind == "stderr") expected.err = blocks[i + 2].text;
        std::string text = b.text;
        if (!text.empty()) text.pop_back();  // the last line end belongs to the fence
        const programRun run = runProgram({CALVORA_EXE, "script", "eval", text}, folder.path);
        printed got{run.code, run.out, run.err};
        // The reference writes the examples' folder as FOLDER.
        for (std::string* s : {&got.out, &got.err})
            for (size_t at; (at = s->find(folder.path)) != std::string::npos;) s->replace(at, folder.path.size(), "FOLDER");
        EXPECT_EQ(got, expected);
        ++examples;
    }
    // The reference shows every statement; far fewer examples means the markup was lost.
    EXPECT_GE(examples, 50);
}
