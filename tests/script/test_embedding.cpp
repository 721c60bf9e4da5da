// The engine as a program that embeds it sees it: only the public header and the shared
// library. Calling a script function goes through the code manager's three exports.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "qxScript/qxScript.h"
#include "tempFolder.h"
#include "utf.h"

using qx::script::codeManager;

TEST(Embedding, SplitsCodeCalls) {
    const struct {
        const char* code;
        bool ok;
        codeManager::eCodeType type;
        const char* module;
        const char* function;
    } cases[] = {
        {"script$Tools$Area", true, codeManager::scriptCode, "tools", "area"},
        {"$tools$a rea", true, codeManager::scriptCode, "tools", "area"},
        {"dll$lib$entry", true, codeManager::dllCode, "lib", "entry"},
        {"tools$area", false, codeManager::scriptCode, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        codeManager::eCodeType type = codeManager::scriptCode;
        qx::string module, function;
        EXPECT_EQ(codeManager::instance()->parseCodeCall(u16(c.code), type, module, function), c.ok);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(u8(module), c.module);
        EXPECT_EQ(u8(function), c.function);
    }
}

TEST(Embedding, RunsAFunctionOfAScriptModule) {
    tempFolder dir;
    dir.write("tools.qxscr",
              "scrdef area(in<double> width, in<double> height = \"2\")\n"
              "{\n"
              "    return(multiply<double>(width, height))\n"
              "}\n");
    codeManager* cm = codeManager::instance();

    qx::script::scriptcontext context;
    std::vector<qx::genericValue> arguments{qx::genericValue(qx::string(u"3")), qx::genericValue()};
    qx::genericValue result;
    ASSERT_TRUE(cm->executeFunction(dir.q(), u"script$Tools$Area", context, arguments, result));
    double area = 0;
    ASSERT_TRUE(result.getValue(area));
    EXPECT_EQ(area, 6.0);
    // The empty argument took the declared default and keeps it.
    qx::string height;
    ASSERT_TRUE(arguments[1].getValue(height));
    EXPECT_EQ(u8(height), "2");
    // The run's base path is now the folder of the function's file.
    qx::string base;
    ASSERT_TRUE(context.globalContextVariable(u"scriptbasepath").getValue(base));
    EXPECT_EQ(u8(base), dir.path);

    // A dll code call does nothing; a missing function is the engine's own error.
    std::vector<qx::genericValue> none;
    qx::script::scriptcontext other;
    EXPECT_FALSE(cm->executeFunction(dir.q(), u"dll$tools$area", other, none, result));
    EXPECT_THROW(cm->executeFunction(dir.q(), u"script$tools$volume", other, none, result),
                 qx::script::scriptFunctionNotFoundException);
}

// A parse error's chain as a caller sees it: each link's class and text, outermost first. The NC
// outputs send every link as a message, so a link more is a message more for every part script.
TEST(Embedding, ParseErrorsChainAsGiven) {
    using namespace qx::script;
    const auto kind = [](const qx::exception& e) -> std::string {
        if (dynamic_cast<const missingBracketException*>(&e)) return "bracket";
        if (dynamic_cast<const missingStringEndException*>(&e)) return "string";
        if (dynamic_cast<const numParamsException*>(&e)) return "params";
        if (dynamic_cast<const errParsingException*>(&e)) return "parsing";
        return "other";
    };
    const struct {
        const char* text;
        std::vector<std::string> links;
    } cases[] = {
        {"foo(1)", {"parsing: Error parsing foo(1)"}},
        {"{ return(\"1\")", {"parsing: Error parsing { return(\"1\")"}},
        {"return(strlen(\"a\")",
         {"parsing: Error parsing return(strlen(\"a\")",
          "bracket: Missing closing bracket (\")\" for statement \"return(strlen(\"a\")\""}},
        {"return(\"a)",
         {"parsing: Error parsing return(\"a)", "string: Missing end of string for statement \"return(\"a)\""}},
        {"substr()",
         {"parsing: Error parsing substr()", "parsing: Error parsing substr(...)",
          "params: substr: Number of parameters < 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> links;
        try {
            statement* s = statement::createFrom(u16(c.text), 0);
            if (s) s->destroy();
        } catch (const qx::exception& e) {
            for (const qx::exception* link = &e; link; link = link->cause()) links.push_back(kind(*link) + ": " + u8(link->text()));
        }
        EXPECT_EQ(links, c.links);
    }
}
