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
    // A thrown bool after the diagnostic: the cause names the statement. (The built-in
    // modules' diagnostics are told there too; a module of its own reports through the
    // assertion channel alone.)
    try {
        parse("tcreatefail(1)");
        ADD_FAILURE();
    } catch (const errParsingException& e) {
        EXPECT_EQ(u8(e.text()), "Error parsing tcreatefail(1)");
        ASSERT_FALSE(q.texts().empty());
        ASSERT_NE(dynamic_cast<const qx::script::parseLocationException*>(e.cause()), nullptr);
        EXPECT_EQ(u8(e.cause()->text()),
                  "Line 1, column 1, \"tcreatefail\": the statement could not be made of its parameters");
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

TEST(Parser, UnknownOrRefusedStatementIsAParseErrorAtItsName) {
    useTestModule();
    quietAsserts q;
    // No module knows the name; getvar refuses an empty name; an unclosed type list
    // leaves a name nobody knows.
    const struct {
        const char* text;
        const char* place;
    } cases[] = {
        {"nosuchfn(1)", "Line 1, column 1, \"nosuchfn\": expected a statement name"},
        {"getvar( )", "Line 1, column 1, \"getvar\": getVariable::createFrom: number of parameters < 1"},
        {"getvar<(x)", "Line 1, column 1, \"getvar<\": expected a statement name"},
        {"a>b<c(1)", "Line 1, column 1, \"a>b<c\": expected a statement name"},
        {"add<bool>(1)", "Line 1, column 1, \"add<bool>\": expected a statement name with type arguments that it takes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(joined(chainOf([&] { parse(c.text); })), std::string("Error parsing ") + c.text + " | " + c.place);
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
    ASSERT_GE(chain.size(), 151u);
    const size_t inner = chain.size() - 2;
    EXPECT_EQ(u8(chain[inner]), "Error parsing " + bottom);
    EXPECT_EQ(u8(chain.back()), "Line 1, column 1058, \"nosuchcall\": expected a statement name");
    for (size_t i = 0; i < chain.size(); ++i) {
        if (i == inner) continue;
        EXPECT_LE(chain[i].size(), 160u) << i;
    }
    EXPECT_LT(chainChars, bottom.size() + 160u * chain.size());
}

// A parse error's innermost link names the place: line and column in the text as handed in,
// the text that could not be taken and what was expected there.
TEST(Parser, FailuresNameTheirPlaceAndWhatWasExpected) {
    quietAsserts q;
    const struct {
        const char* text;
        const char* chain;  // every link, outermost first, joined by " | "
    } cases[] = {
        {"1+2", "Error parsing 1+2 | Line 1, column 1, \"1+2\": expected a statement, a name with its parameters in "
                "brackets such as add<int>(\"1\", \"2\")"},
        {"return(\"x\");\r\n  hello;\r\nreturn(\"y\")",
         "Error parsing return(\"x\");\r\n  hello;\r\nreturn(\"y\") | Line 2, column 3, \"hello\": expected a statement, "
         "a name with its parameters in brackets such as add<int>(\"1\", \"2\")"},
        {"return(\"x\");;return(\"y\")",
         "Error parsing return(\"x\");;return(\"y\") | Line 1, column 13: expected a statement, a name with its "
         "parameters in brackets such as add<int>(\"1\", \"2\")"},
        {"{ foo(1) }", "Error parsing { foo(1) } | Line 1, column 3, \"foo\": expected a statement name"},
        {"{ return(\"x\")", "Error parsing { return(\"x\") | Line 1, column 1, \"{ return(\"x\")\": expected \"}\" at "
                            "the end of the block that this \"{\" opens"},
        {"return(strcat(\"a\",\n\tfoo(1)))",
         "Error parsing return(strcat(\"a\",\n\tfoo(1))) | Error parsing strcat(\"a\",\tfoo(1)) | Error parsing "
         "foo(1) | Line 2, column 2, \"foo\": expected a statement name"},
        {"f(g(a)", "Error parsing f(g(a) | Missing closing bracket (\")\" for statement \"f(g(a)\" | Line 1, column 4, "
                   "\"(a\": expected \")\" to close this \"(\""},
        {"f(a))", "Error parsing f(a)) | Missing closing bracket (\")\" for statement \"f(a))\" | Line 1, column 4, "
                  "\")\": expected a \"(\" before this \")\""},
        {"f(a<b)", "Error parsing f(a<b) | Missing closing bracket (\">\" for statement \"f(a<b)\" | Line 1, column 4, "
                   "\"<b\": expected \">\" to close this \"<\" of type arguments (a comparison is a statement: "
                   "issmaller<int>(a, b))"},
        {"f(\"a\\\"b)", "Error parsing f(\"a\\\"b) | Missing end of string for statement \"f(\"a\\\"b)\" | Line 1, "
                        "column 3, \"\"a\\\"b\": expected a double quote that ends this text"},
        {"return(add<int>(\"1\",, \"2\"))",
         "Error parsing return(add<int>(\"1\",, \"2\")) | Error parsing add<int>(\"1\",, \"2\") | Error parsing  | "
         "Line 1, column 21: expected an operand: a text in double quotes, a statement or a variable's name"},
        {"if(isequal<int>(\"1\", \"1\"), hello)",
         "Error parsing if(isequal<int>(\"1\", \"1\"), hello) | Line 1, column 28, \"hello\": expected a statement, a "
         "name with its parameters in brackets such as add<int>(\"1\", \"2\")"},
        {"strreplace(\"a\", \"b\")",
         "Error parsing strreplace(\"a\", \"b\") | Error parsing strreplace(...) | strreplace: Number of parameters < 3 "
         "| Line 1, column 1, \"strreplace\": expected 3 parameters or more"},
        {"if(x)", "Error parsing if(x) | Line 1, column 1, \"if\": _if::createFrom: number of parameters < 2"},
        {"break()", "Error parsing break() | Line 1, column 1, \"break\": expected a statement name: break() and "
                    "continue() stand only in a loop's body"},
        {"   ", "Error parsing     | Line 1, column 4: expected a statement, a name with its parameters in brackets "
                "such as add<int>(\"1\", \"2\")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // A text without statement is null for createFrom, an error where one is required.
        const auto chain = chainOf([&] { stmtPtr(statement::createRequired(u16(c.text), 0)); });
        EXPECT_EQ(joined(chain), c.chain);
    }
    EXPECT_FALSE(parse("1+2"));
}

// Found with "return(1+2)" and "return(5)": a number or an expression written bare is read as a
// variable, and its error did not say what an operand is.
TEST(Parser, ABareWordThatIsNoNameSaysWhatAnOperandIs) {
    const std::string hint = "\" was read as a variable's name; an operand is a text in double quotes (\"5\"), a "
                             "statement such as add<int>(\"1\", \"2\"), or a variable's name";
    const struct {
        const char* text;
        std::string innermost;
    } cases[] = {
        {"return(1+2)", "\"1+2" + hint},
        {"return(5)", "\"5" + hint},
        {"return(missing)", "Variable \"missing\" not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        qx::script::scriptcontext run;
        stmtPtr s = parse(c.text);
        ASSERT_TRUE(s);
        const auto chain = chainOf([&] { s->exec(run); });
        EXPECT_EQ(chain.back(), c.innermost);
    }
}
