// Every example of the language reference runs, and gives what the reference says it gives.
// The reference marks them in fenced blocks: "script" holds a script text; the block right after
// it, "result" (the return value as text, empty for none), "error" (the error's chain, one link
// a line) or "message" (a script's own message), what it gives; "file NAME" holds a file that
// the examples after it find in their folder, the run's "scriptbasepath".
#include <gtest/gtest.h>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include "qxScript/qxScript.h"
#include "tempFolder.h"
#include "utf.h"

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
            if (!open->text.empty()) open->text.pop_back();  // the last line end belongs to the fence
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

struct outcome {
    std::string kind, text;
};

outcome run(const std::string& script, const tempFolder& folder) {
    qx::script::scriptcontext context;
    context.setGlobalContextVariable(u"scriptbasepath", qx::genericValue(folder.q()));
    auto destroy = [](qx::script::statement* s) { s->destroy(); };
    try {
        std::unique_ptr<qx::script::statement, decltype(destroy)> s(
            qx::script::statement::createFrom(u16(script), 0), destroy);
        if (!s) throw qx::script::errParsingException(u16(script));
        s->exec(context);
    } catch (const qx::string& message) {
        return {"message", u8(message)};
    } catch (const qx::exception& e) {
        std::string chain;
        for (const qx::string& link : e.chain()) chain += (chain.empty() ? "" : "\n") + u8(link);
        return {"error", chain};
    }
    const qx::sharedPtr<qx::genericValue> ret = context.parameterAddress(qx::script::scriptcontext::returnparam());
    qx::string text;
    if (ret && !ret->isEmpty() && !ret->getValue(text)) return {"result", "<no text form>"};
    return {"result", u8(text)};
}

} // namespace

TEST(LanguageReference, EveryExampleGivesWhatItSays) {
    const std::vector<block> blocks = fencedBlocks(CALVORA_SCRIPT_LANGUAGE_DOC);
    tempFolder folder;
    int examples = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const block& b = blocks[i];
        if (b.kind == "file") {
            folder.write(b.name, b.text + "\n");
            continue;
        }
        if (b.kind != "script") continue;
        SCOPED_TRACE("example at line " + std::to_string(b.line) + ":\n" + b.text);
        ASSERT_LT(i + 1, blocks.size()) << "an example without its outcome";
        const block& said = blocks[i + 1];
        ASSERT_TRUE(said.kind == "result" || said.kind == "error" || said.kind == "message")
            << "an example is followed by its result, error or message";
        outcome got = run(b.text, folder);
        // The reference writes the examples' folder as FOLDER.
        for (size_t at; (at = got.text.find(folder.path)) != std::string::npos;) got.text.replace(at, folder.path.size(), "FOLDER");
        EXPECT_EQ(got.kind, said.kind);
        EXPECT_EQ(got.text, said.text);
        ++examples;
    }
    // The reference shows every statement; far fewer examples means the markup was lost.
    EXPECT_GE(examples, 50);
}
