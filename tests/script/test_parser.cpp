// The statement parser: name, type arguments and parameter split, balance checks, blocks,
// error wrapping, and the module registry.
#include <gtest/gtest.h>
#include <atomic>
#include <thread>
#include "testModule.h"

using namespace scripttest;
using qx::script::compoundstatement;
using qx::script::errParsingException;
using qx::script::missingBracketException;
using qx::script::missingStringEndException;

namespace {

const recorded& asRecorded(const stmtPtr& s) {
    auto* r = dynamic_cast<const recorded*>(s.get());
    if (!r) throw std::runtime_error("not a recorded statement");
    return *r;
}

std::vector<std::string> u8all(const std::vector<qx::string>& v) {
    std::vector<std::string> out;
    for (auto& s : v) out.push_back(u8(s));
    return out;
}

struct splitCase {
    const char* text;
    const char* name;
    std::vector<std::string> types;
    std::vector<std::string> params;
};

} // namespace

TEST(Parser, SplitsNameTypesAndParameters) {
    const splitCase cases[] = {
        {"  SetVarX ( x , 5 )  ", "setvarx", {}, {"x", "5"}},
        {"tadd<Int>(1, 2)", "tadd", {"int"}, {"1", "2"}},
        {"tadd< Int , Double >(1)", "tadd", {"int", "double"}, {"1"}},
        {"f(\"a, b\", c)", "f", {}, {"\"a, b\"", "c"}},
        {"f(\"a\\\"b\")", "f", {}, {"\"a\"b\""}},
        {"f(x\"y, z)", "f", {}, {"x\"y", "z"}},  // a quote inside a word opens no string
        {"f(a, (b, c))", "f", {}, {"a", "(b, c)"}},
        {"f(a, g<x, y>(1))", "f", {}, {"a", "g<x, y>(1)"}},
        {"f(a,,b)", "f", {}, {"a", "", "b"}},
        {"f(a, )", "f", {}, {"a"}},
        {"f()", "f", {}, {}},
        {"f(a", "f", {}, {"a"}},                          // no closing bracket: the rest is the text
        {"f(a) trailing", "f", {}, {"a"}},                // text after the last ")" is ignored
        {"f(a);", "f", {}, {"a"}},                        // one trailing ";" is ignored
        {"\tF\r\n (\r\n a\t)", "f", {}, {"a"}},           // line breaks go everywhere
        {"f(\"(\", \")\")", "f", {}, {"\"(\"", "\")\""}},  // brackets inside strings do not count
        {"f(\"x\\\\\", y\")", "f", {}, {"\"x\\\", y\""}},  // each backslash escapes what follows
    };
    quietAsserts q;
    for (const splitCase& c : cases) {
        SCOPED_TRACE(c.text);
        stmtPtr s = parse(c.text);
        ASSERT_TRUE(s);
        const recorded& r = asRecorded(s);
        EXPECT_EQ(u8(r.name), c.name);
        EXPECT_EQ(u8all(r.types), c.types);
        EXPECT_EQ(u8all(r.params), c.params);
    }
}

TEST(Parser, FlagReachesFactoryAndStatementTextIsTrimmed) {
    stmtPtr s = parse("  f( a )  ;", 3);
    ASSERT_TRUE(s);
    EXPECT_EQ(asRecorded(s).flag, 3);
    EXPECT_EQ(u8(s->text()), "f( a )  ;");
}

TEST(Parser, BalanceErrorsAreWrappedWithTheTextAsPassedIn) {
    struct errCase {
        const char* text;
        char16_t bracket;  // 0: string end; 'n': no cause
    };
    const errCase cases[] = {
        {"f(a))", u')'}, {"f(g(a)", u')'}, {"f(a<b)", u'>'}, {"f(a>b)", u'>'},
        {"f(\"abc", 0},  {"f(\"a\\\")", 0}, {"f(\")", 0},
    };
    for (const errCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string passed = std::string(" ") + c.text + " ";
        try {
            parse(passed.c_str());
            ADD_FAILURE() << "no exception";
        } catch (const errParsingException& e) {
            EXPECT_EQ(u8(e.text()), "Error parsing " + passed);
            ASSERT_NE(e.cause(), nullptr);
            if (c.bracket) {
                auto* b = dynamic_cast<const missingBracketException*>(e.cause());
                ASSERT_NE(b, nullptr);
                EXPECT_EQ(u8(b->text()), std::string("Missing closing bracket (\"") + char(c.bracket) +
                                             "\" for statement \"" + c.text + "\"");
            } else {
                EXPECT_NE(dynamic_cast<const missingStringEndException*>(e.cause()), nullptr);
            }
        }
    }
}

TEST(Parser, FactoryFailuresBecomeParseErrors) {
    quietAsserts q;
    // A thrown bool after the diagnostic: no cause.
    try {
        parse("tcreatefail(1)");
        ADD_FAILURE();
    } catch (const errParsingException& e) {
        EXPECT_EQ(u8(e.text()), "Error parsing tcreatefail(1)");
        EXPECT_EQ(e.cause(), nullptr);
        ASSERT_FALSE(q.texts().empty());
    }
    // An operand that does not parse: its errParsingException is the cause.
    try {
        parse("tops(x, nosuchfn(1))");
        ADD_FAILURE();
    } catch (const errParsingException& e) {
        EXPECT_EQ(u8(e.text()), "Error parsing tops(x, nosuchfn(1))");
        ASSERT_NE(e.cause(), nullptr);
        EXPECT_EQ(u8(e.cause()->text()), "Error parsing nosuchfn(1)");
    }
}

TEST(Parser, UnknownOrRefusedStatementIsAParseErrorWithoutCause) {
    useTestModule();
    quietAsserts q;
    // No module knows the name; getvar refuses an empty name; an unclosed type list
    // leaves a name nobody knows.
    for (const char* text : {"nosuchfn(1)", "getvar( )", "getvar<(x)", "a>b<c(1)"}) {
        SCOPED_TRACE(text);
        try {
            parse(text);
            ADD_FAILURE() << "no exception";
        } catch (const errParsingException& e) {
            EXPECT_EQ(u8(e.text()), std::string("Error parsing ") + text);
            EXPECT_EQ(e.cause(), nullptr);
        }
    }
}

TEST(Parser, BlocksAndNullResults) {
    quietAsserts q;
    stmtPtr two = parse("a(1); b(2)");
    auto* block = dynamic_cast<compoundstatement*>(two.get());
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->statements().size(), 2u);
    EXPECT_EQ(u8(block->statements()[1]->text()), "b(2)");
    EXPECT_EQ(u8(block->text()), "a(1); b(2)");

    stmtPtr one = parse("{ a(1) }");
    ASSERT_TRUE(one);
    EXPECT_EQ(dynamic_cast<compoundstatement*>(one.get()), nullptr);
    EXPECT_EQ(u8(one->text()), "a(1)");

    stmtPtr oneSemi = parse("{ a(1); }");
    ASSERT_TRUE(oneSemi);
    EXPECT_EQ(u8(oneSemi->text()), "a(1);");

    stmtPtr nested = parse("a(1); { b(2); c(3) }; d(4)");
    block = dynamic_cast<compoundstatement*>(nested.get());
    ASSERT_NE(block, nullptr);
    ASSERT_EQ(block->statements().size(), 3u);
    EXPECT_NE(dynamic_cast<compoundstatement*>(block->statements()[1].get()), nullptr);

    for (const char* nothing : {"", " \t\r\n", "word", "{}", "{ }", ";", "a(1);;b(2)"}) {
        SCOPED_TRACE(nothing);
        EXPECT_FALSE(parse(nothing));
    }
    EXPECT_FALSE(q.texts().empty());  // the empty piece was reported

    for (const char* bad : {"{ a(1) ", "{", "{{ a(1); b(2) }}", "f(\"a;b\", x)"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(parse(bad), errParsingException);
    }
}

TEST(Parser, StatementTextIsShortened) {
    std::string longArg(200, 'x');
    stmtPtr s = parse(("f(" + longArg + ")").c_str());
    ASSERT_TRUE(s);
    EXPECT_EQ(s->text().size(), 126u);
    EXPECT_TRUE(s->text().endsWith(u" ..."));
    EXPECT_EQ(asRecorded(s).params[0].size(), 200u);  // only the text is shortened
}

TEST(Parser, ModuleRegistry) {
    EXPECT_THROW(qx::script::scriptModule(nullptr), bool);
    useTestModule();
    // Registering the same module again changes nothing; the parser is one object.
    EXPECT_EQ(qx::script::statementParser::instance(), qx::script::statementParser::instance());
}

TEST(Parser, ParsesFromSeveralThreadsWhileAModuleRegisters) {
    useTestModule();
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                stmtPtr s(qx::script::statement::createFrom(u"f(a, \"b\"); g(c)", 0));
                if (!s) ++failures;
            }
        });
    static qx::script::scriptModule late(
        [](const qx::string&, const std::vector<qx::string>&, const std::vector<qx::string>&, int) -> statement* {
            return nullptr;
        });
    late.registerModule();
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
}

// Found by deep nesting: thousands of nested calls overflowed the stack. Nesting is bounded.
TEST(Parser, DeepNestingIsAParseErrorNotACrash) {
    auto nested = [](int levels) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += "return(";
        t += "\"x\"";
        t += std::string(levels, ')');
        return t;
    };
    stmtPtr ok = parse(nested(200).c_str());
    ASSERT_TRUE(ok);
    qx::script::scriptcontext run;
    qx::genericValue result;
    ok->exec(run, result);
    qx::string s;
    EXPECT_TRUE(result.getValue(s) && s == u"x");

    for (int levels : {201, 5000}) {
        SCOPED_TRACE(levels);
        try {
            parse(nested(levels).c_str());
            ADD_FAILURE() << "no exception";
        } catch (const errParsingException& e) {
            const qx::exception* innermost = &e;
            while (innermost->cause()) innermost = innermost->cause();
            EXPECT_EQ(u8(innermost->text()), "Unexpected error: statements nested deeper than 200 levels");
        }
    }
    // The bound is per nesting, not per statement count.
    std::string many;
    for (int i = 0; i < 1000; ++i) many += "f(1);";
    EXPECT_TRUE(parse(many.c_str()));
}

// Found by an adversarial run: every level of a deep failing text carried that level's whole
// text, so memory and the error output grew with depth times length. A too deep text now
// fails at the top, and the levels around a nested failure add only their text's head.
TEST(Parser, DeepFailuresCostNeitherMemoryNorTextPerLevel) {
    auto nestedCalls = [](int levels, const std::string& inner) {
        std::string t = "return(";
        for (int i = 0; i < levels; ++i) t += "strcat(";
        t += inner;
        for (int i = 0; i < levels; ++i) t += ", \"y\")";
        return t + ")";
    };
    size_t chainChars = 0;
    auto failure = [&chainChars](const std::string& text) -> std::vector<qx::string> {
        try {
            parse(text.c_str());
        } catch (const errParsingException& e) {
            std::vector<qx::string> chain = e.chain();
            chainChars = 0;
            for (const qx::string& l : chain) chainChars += l.size();
            return chain;
        }
        return {};
    };

    // 100,000 levels: refused at the top, one link for the text and one for the reason.
    const std::string deep = nestedCalls(100000, "\"x\"");
    std::vector<qx::string> chain = failure(deep);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(u8(chain[1]), "Unexpected error: statements nested deeper than 200 levels");

    // 150 levels with an unknown call at the bottom: the bottom text in full, each level
    // around it no more than its shortened head.
    const std::string bottom = "nosuchcall(\"" + std::string(5000, 'z') + "\")";
    chain = failure(nestedCalls(150, bottom));
    ASSERT_GE(chain.size(), 150u);
    EXPECT_EQ(u8(chain.back()), "Error parsing " + bottom);
    for (size_t i = 0; i + 1 < chain.size(); ++i) EXPECT_LE(chain[i].size(), 160u) << i;
    EXPECT_LT(chainChars, bottom.size() + 160u * chain.size());
}

// Where a text that does not parse goes wrong, found after the failure and told beside the
// parse error. A row with a file makes it the module that the script calls a function of: the
// loader tells nothing beyond the parser's error, and the place in the file is found from the
// run's failure afterwards.
TEST(ParsePlace, NamesWhereAndWhatWasExpected) {
    quietAsserts quiet;
    tempFolder dir;
    const struct {
        const char* file;  // the module's text, in FOLDER/m.qxscr
        const char* text;
        const char* place;
    } cases[] = {
        // Found by a new user: a ";" left out between two statements on two lines.
        {nullptr, "{\n createvar(x, \"1\")\n return(x)\n}",
         "Line 3, column 2, \"return(x)\": expected \";\" before \"return\": the statement before it ends at "
         "the \")\" before it"},
        // The brackets left open, not the one of strlen, which is closed.
        {nullptr, "return(strcat(\"aa\", strlen(\"x\")",
         "Line 1, column 8, \"strcat(\"aa\", strlen(\"x\")\": expected \")\" to close \"strcat(\" and another "
         "to close \"return(\""},
        {nullptr, "{\n    createvar(x, \"1\");\n    setvar(x, add<int>(x, \"2\")\n}",
         "Line 3, column 5, \"setvar(x, add<int>(x, \"2\")\": expected \")\" to close \"setvar(\""},
        // A module's own count of parameters, and a comma left out.
        {nullptr, "rgb_make()", "Line 1, column 1, \"rgb_make\": expected 3 parameters or more"},
        {nullptr, "rgb_make(\"0\" \"128\", \"255\")",
         "Line 1, column 14, \"\"128\"\": expected \",\" before this: parameters are separated by commas"},
        // In a script file: the file and its own line.
        {"scrdef volume(in<double> side)\n{\n    createvar(v, multiply<double>(side, side));\n    foo(1);\n"
         "    return(v)\n}\n",
         "return(callfunction(script$m$volume, \"3\"))",
         "FOLDER/m.qxscr, line 4, column 5, \"foo\": expected a statement name"},
        {"// sizes\n\nscrdef volume(out side)\n{\n    return(side)\n}\n", "return(callfunction(script$m$volume))",
         "FOLDER/m.qxscr, line 3, column 15, \"out side\": expected \"in\": a parameter is declared as "
         "in<type> name = default"},
        {nullptr, "1+2",
         "Line 1, column 1, \"1+2\": expected a statement, a name with its parameters in brackets such as "
         "add<int>(\"1\", \"2\")"},
        {nullptr, "return(\"x\");\r\n  hello;\r\nreturn(\"y\")",
         "Line 2, column 3, \"hello\": expected a statement, a name with its parameters in brackets such as "
         "add<int>(\"1\", \"2\")"},
        {nullptr, "return(\"x\");;return(\"y\")",
         "Line 1, column 13: expected a statement, a name with its parameters in brackets such as "
         "add<int>(\"1\", \"2\")"},
        {nullptr, "{ foo(1) }", "Line 1, column 3, \"foo\": expected a statement name"},
        {nullptr, "{ return(\"x\")",
         "Line 1, column 1, \"{ return(\"x\")\": expected \"}\" at the end of the block that this \"{\" opens"},
        {nullptr, "return(strcat(\"a\",\n\tfoo(1)))", "Line 2, column 2, \"foo\": expected a statement name"},
        {nullptr, "f(a))", "Line 1, column 5, \")\": expected a \"(\" before this \")\""},
        {nullptr, "f(a<b)",
         "Line 1, column 4, \"<b)\": expected \">\" to close this \"<\" of type arguments (a comparison is a "
         "statement: issmaller<int>(a, b))"},
        {nullptr, "return(strcat(\"a\", \"b)",
         "Line 1, column 20, \"\"b)\": expected a double quote that ends this text"},
        {nullptr, "return(add<int>(\"1\",, \"2\"))",
         "Line 1, column 21: expected an operand: a text in double quotes, a statement or a variable's name"},
        {nullptr, "if(isequal<int>(\"1\", \"1\"), hello)",
         "Line 1, column 28, \"hello\": _if::createFrom: error parsing \"hello\""},
        {nullptr, "strreplace(\"a\", \"b\")",
         "Line 1, column 1, \"strreplace\": expected 3 parameters or more"},
        {nullptr, "getvar( )",
         "Line 1, column 1, \"getvar\": getVariable::createFrom: number of parameters < 1"},
        {nullptr, "break()",
         "Line 1, column 1, \"break\": expected a statement name: break() and continue() stand only in a "
         "loop's body"},
        {nullptr, "return(add<bool>(\"1\", \"2\"))",
         "Line 1, column 8, \"add<bool>\": expected a statement name with type arguments that it takes"},
        {nullptr, "   ",
         "Line 1, column 4: expected a statement, a name with its parameters in brackets such as "
         "add<int>(\"1\", \"2\")"},
        // Found by a new user: a failure inside a block given to a statement was placed at the
        // statement, with the raw chain as the reason; it stands inside the block.
        {nullptr, "while(isequal<int>(\"1\",\"2\"),{createvar(x,\"1\");foo(1)})",
         "Line 1, column 47, \"foo\": expected a statement name"},
        {nullptr, "for_each(a, createarray(), { createvar(y,\"1\"); foo(a) })",
         "Line 1, column 48, \"foo\": expected a statement name"},
        {nullptr, "while(issmaller<int>(x,\"3\"),{return(x);x})",
         "Line 1, column 40, \"x\": expected a statement, a name with its parameters in brackets such as "
         "add<int>(\"1\", \"2\")"},
        // An else block; blocks inside blocks, a comma left out in a loop's body.
        {nullptr, "if(isequal<int>(\"1\",\"2\"), {return(\"a\");return(\"b\")}, {createvar(y,\"1\"); bar(y)})",
         "Line 1, column 73, \"bar\": expected a statement name"},
        {nullptr,
         "{createvar(x,\"1\");\n if(isequal<int>(x,\"1\"), {createvar(y,\"1\");\n  while(issmaller<int>(y,\"3\"), "
         "{setvar(y, add<int>(y,\"1\"));\n   { return(y); return(rgb_make(\"0\" \"128\", \"255\")) } }) })}",
         "Line 4, column 37, \"\"128\"\": expected \",\" before this: parameters are separated by commas"},
        // A loop's body knows break(): the refused block inside it is placed at what refused it.
        {nullptr, "while(issmaller<int>(x,\"3\"), {break(); if(isequal<int>(\"1\",\"1\"), {break(); x})})",
         "Line 1, column 76, \"x\": expected a statement, a name with its parameters in brackets such as "
         "add<int>(\"1\", \"2\")"},
        // A block where a statement is expected: only one pair of braces is taken off. The ";"
        // stands there; no advice asks for it.
        {nullptr, "{{createvar(x,\"1\");return(x)}}",
         "Line 1, column 2, \"{createvar(x,\"1\");return(x)}\": expected a statement, not a block: a block's "
         "braces are taken off once, and a block inside them stands where one statement is expected"},
        {nullptr, "while(issmaller<int>(x,\"3\"), {{break();x(1)}})",
         "Line 1, column 31, \"{break();x(1)}\": expected a statement, not a block: a block's braces are taken off "
         "once, and a block inside them stands where one statement is expected"},
        {nullptr, "return(\"parses\")", "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string told = "<none>";
        if (!c.file) {
            const qx::script::parsePlace place = qx::script::findParsePlace(u16(c.text), 0);
            if (place.found()) told = u8(place.describe());
        } else {
            // A module of its own per row: the cache knows a file by its name and time.
            const std::string module = "m" + std::to_string(&c - cases);
            dir.write(module + ".qxscr", c.file);
            quiet.texts().clear();
            qx::script::scriptcontext run;
            run.setGlobalContextVariable(u"scriptbasepath", qx::genericValue(dir.q()));
            std::string text(c.text);
            text.replace(text.find("$m$"), 3, "$" + module + "$");
            stmtPtr s = parse(text.c_str());
            try {
                qx::genericValue result;
                s->exec(run, result);
            } catch (const qx::exception& e) {
                const qx::script::parsePlace place = qx::script::findParsePlace(e, dir.q());
                const std::string t = u8(place.describe());
                if (place.found() && t.starts_with(dir.path))
                    told = "FOLDER/m" + t.substr(dir.path.size() + 1 + module.size());
            }
            for (const qx::string& t : quiet.texts()) ADD_FAILURE() << "told through the assertion channel: " << u8(t);
        }
        EXPECT_EQ(told, c.place);
    }
}

// Found by a new user: a text nested far past the parser's limit crashed the search for its
// place (one level of the search per block, each splitting the rest again), and a text just
// past the limit was placed at its first statement. The search stops where the parser stops:
// at the block whose statements lie past the limit.
TEST(ParsePlace, DeepBlocksArePlacedWhereTheParserStops) {
    quietAsserts quiet;
    auto nest = [](int levels, const std::string& bottom) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += i == 0 ? "{return(\"1\");" : "{return(\"2\");";
        return t + bottom + std::string(static_cast<size_t>(levels), '}');
    };
    const std::string unit = "{return(\"1\");";
    const std::string tooDeep = "Unexpected error: statements nested deeper than 200 levels";
    // The 200th block holds statements of level 201.
    const unsigned deepColumn = static_cast<unsigned>(unit.size() * 199 + 1);
    const struct {
        int levels;
        const char* bottom;
        unsigned column;
        const char* reason;
    } cases[] = {
        {100000, "return(\"3\")", deepColumn, nullptr},
        {300, "foo(1)", deepColumn, nullptr},
        {201, "foo(1)", deepColumn, nullptr},
        // Within the limit: the statement at the bottom, found where it stands.
        {199, "foo(1)", static_cast<unsigned>(unit.size() * 199 + 1), "expected a statement name"},
        {150, "return(strcat(\"1\")", static_cast<unsigned>(unit.size() * 150 + 1),
         "expected \")\" to close \"return(\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.levels);
        const qx::script::parsePlace place = qx::script::findParsePlace(u16(nest(c.levels, c.bottom).c_str()), 0);
        ASSERT_TRUE(place.found());
        EXPECT_EQ(place.line, 1u);
        EXPECT_EQ(place.column, c.column);
        EXPECT_EQ(u8(place.reason), c.reason ? c.reason : tooDeep);
        if (!c.reason) {
            EXPECT_TRUE(u8(place.text).starts_with("{return(\"")) << u8(place.text);
        }
    }
}

// Blocks given to statements, nested to the parser's limit and past it: a failure at the bottom
// is placed where it stands while the parser reaches it; past the limit, where the parser stops,
// with its own words.
TEST(ParsePlace, BlocksInsideParametersArePlacedAtEveryDepth) {
    quietAsserts quiet;
    const std::string unit = "while(issmaller<int>(x,\"3\"),{return(\"1\");";
    auto nest = [&](int levels) {
        std::string t;
        for (int i = 0; i < levels; ++i) t += unit;
        t += "foo(1)";
        for (int i = 0; i < levels; ++i) t += "})";
        return t;
    };
    const std::string tooDeep = "Unexpected error: statements nested deeper than 200 levels";
    for (const int levels : {1, 2, 50, 98, 99, 100, 101, 150, 1000}) {
        SCOPED_TRACE(levels);
        const qx::script::parsePlace place = qx::script::findParsePlace(u16(nest(levels).c_str()), 0);
        ASSERT_TRUE(place.found());
        if (levels <= 99) {
            EXPECT_EQ(place.column, unit.size() * static_cast<size_t>(levels) + 1);
            EXPECT_EQ(u8(place.reason), "expected a statement name");
        } else {
            EXPECT_EQ(u8(place.reason), tooDeep);
        }
    }
}

// Other shapes far past the samples: each is placed, none crashes, and a text that parses has
// no place.
TEST(ParsePlace, OtherDeepAndLargeShapesArePlaced) {
    quietAsserts quiet;
    auto repeat = [](const std::string& s, int n) {
        std::string t;
        for (int i = 0; i < n; ++i) t += s;
        return t;
    };
    const struct {
        std::string text;
        bool found;
    } cases[] = {
        {repeat("f(", 100000), true},                                   // brackets never closed
        {repeat("{", 100000) + "a(1)", true},                            // braces never closed
        {"{a(1);" + repeat("{", 50000) + "b(1);c(1)" + repeat("}", 49999), true},  // one too few
        {"{a(1);" + repeat("}", 50000) + "b(1)}", true},                 // stray closing braces
        {repeat("<", 100000) + "(1)", true},                             // angle brackets
        {"{" + repeat("return(\"{;}\");", 20000) + "foo(1)}", true},    // braces inside texts
        {"{" + repeat("return(\"x\");", 20000) + "foo(1)}", true},      // flat and large
        {"{" + repeat("return(\"x\");", 20000) + "return(\"y\")}", false},
        {repeat("{return(\"1\");", 150) + "return(\"2\")" + repeat("}", 150), false},  // deep, within the limit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        const qx::script::parsePlace place = qx::script::findParsePlace(u16(c.text.c_str()), 0);
        EXPECT_EQ(place.found(), c.found) << u8(place.describe());
    }
}
