// The script-file reader: lines and comments, definitions, parameter declarations,
// encodings, scrambled files and the read errors.
#include <gtest/gtest.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <map>
#include "qxScriptFileReader.h"
#include "testModule.h"

using namespace qx::script;
using namespace qx::script::scriptfile;
using scripttest::u16;
using scripttest::u8;

namespace {

// A script file written into a temporary folder.
qx::file writeFile(const tempFolder& dir, const std::string& name, const std::string& bytes) {
    return qx::file(u16(dir.write(name, bytes).c_str()));
}

std::vector<definition> defsOf(const std::string& text) { return readDefinitions(u16(text.c_str()), u"test.qxscr"); }

std::string joined(const std::vector<qx::string>& v) {
    std::string s;
    for (size_t i = 0; i < v.size(); ++i) {
        if (i) s += '|';
        s += u8(v[i]);
    }
    return s;
}

using scripttest::textOf;

} // namespace

TEST(ScriptFileLines, DefinitionsCommentsAndJoinedLines) {
    const auto d = defsOf(
        "text before // ignored\n"
        "SCRDEF first(in a) {\n"
        "   return(a); // comment after code\n"
        "\n"
        "// only a comment\n"
        "}\n"
        "  scrdef second() { return(\"http://x//y\") }\n"
        "x scrdef notone() {}\n");
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(u8(d[0].name), "first");
    EXPECT_EQ(joined(d[0].params), "in a");
    // Lines are joined directly; comments go, text inside quotes stays.
    EXPECT_EQ(u8(d[0].body), " {return(a); }");
    EXPECT_EQ(d[0].line, 2u);
    EXPECT_EQ(u8(d[1].name), "second");
    EXPECT_EQ(u8(d[1].body), " { return(\"http://x//y\") }x scrdef notone() {}");
    EXPECT_EQ(d[1].line, 7u);
}

TEST(ScriptFileLines, LineEnds) {
    for (const char* eol : {"\n", "\r", "\r\n", "\n\r\n"}) {
        const std::string e = eol;
        const auto d = defsOf("scrdef a()" + e + "{" + e + "return(1)" + e + "}" + e + "scrdef b() {}" + e);
        ASSERT_EQ(d.size(), 2u);
        EXPECT_EQ(u8(d[0].body), "{return(1)}");
        EXPECT_EQ(u8(d[1].name), "b");
    }
}

TEST(ScriptFileLines, HeadsAndParameterLists) {
    struct row { const char* text; const char* name; const char* params; const char* body; };
    for (const row& r : {row{"scrdef f()x", "f", "", "x"}, row{"scrdef f( )x", "f", "", "x"},
                         row{"scrdef f(in a, in b = \"1, 2\")", "f", "in a| in b = \"1, 2\"", ""},
                         row{"scrdef f(in a = \"q\\\"x\")", "f", "in a = \"q\"x\"", ""},
                         row{"scrdef f(in a = \"(\")}", "f", "in a = \"(\"", "}"},
                         row{"scrdef f(a\\b)", "f", "a\\b", ""},
                         row{"scrdef noparens", "noparens", "", ""},
                         row{"scrdef spaced (in a) {}", "spaced", "in a", " {}"},
                         row{"scrdef f(,)", "f", "|", ""}, row{"scrdef f(in a", "f", "in a", ""},
                         row{"scrdef f(in a = \"x\\", "f", "in a = \"x", ""},
                         row{"scrdef f(in a = \"\\)\", in b) {}", "f", "in a = \")\"| in b", " {}"}}) {
        const auto d = defsOf(r.text);
        ASSERT_EQ(d.size(), 1u) << r.text;
        EXPECT_EQ(u8(d[0].name), r.name) << r.text;
        EXPECT_EQ(joined(d[0].params), r.params) << r.text;
        EXPECT_EQ(u8(d[0].body), r.body) << r.text;
    }
}

TEST(ScriptFileLines, BlankInsideANameIsAnErrorNamingFileAndLine) {
    try {
        defsOf("scrdef good() {}\n\nscrdef bad name() {}\n");
        FAIL() << "no error";
    } catch (const errParsingException& e) {
        EXPECT_NE(u8(e.text()).find("test.qxscr(3)"), std::string::npos) << u8(e.text());
    }
}

TEST(ScriptFileDeclarations, Table) {
    struct row { const char* text; int type; const char* name; const char* def; };
    for (const row& r : {row{"in x", 0, "x", nullptr}, row{"IN<Int> Count", 3, "count", nullptr},
                         row{"  in <string> p = \"C:/Data/File.TXT\"", 10, "p", "C:/Data/File.TXT"},
                         row{"in<double>v=\"1.5\"", 9, "v", "1.5"}, row{"in<nonsense> q", 0, "q", nullptr},
                         row{"in x = \"a<b>\"", 0, "x", "a<b>"}}) {
        functionParameter p = parseParameterDeclaration(u16(r.text));
        EXPECT_EQ(p.mDirection, 0) << r.text;
        EXPECT_EQ(p.mType, r.type) << r.text;
        EXPECT_EQ(u8(p.mName), r.name) << r.text;
        if (!r.def) {
            EXPECT_FALSE(p.mpDefault) << r.text;
            continue;
        }
        ASSERT_TRUE(p.mpDefault) << r.text;
        scriptcontext ctx;
        qx::genericValue v;
        ASSERT_TRUE(p.mpDefault->getValue(ctx, v));
        EXPECT_EQ(textOf(v), r.def) << r.text;  // the default keeps its case
    }
    EXPECT_THROW(parseParameterDeclaration(u"out x"), errParsingParamTypeException);
    EXPECT_THROW(parseParameterDeclaration(u""), errParsingParamTypeException);
    EXPECT_THROW(parseParameterDeclaration(u"in<int x"), errParsingException);
    EXPECT_THROW(parseParameterDeclaration(u"in x = f(\"a"), errParsingException);
}

// Found by fuzzing: a default that does not parse, in a head whose body does not parse either,
// read the stack of a parse that had ended. Each part is read as the loader reads it.
TEST(ScriptFileDeclarations, PartsThatDoNotParseLeaveNothingBehind) {
    const std::string bytes("SCRDEF x(in<string> p = 1\"A//B;, in q)\r\n{\xff\xffor_eacSt9)\x12\0\0ef ba9999999999) } // c\r\n",
                            81);
    const qx::string text = qx::string::fromCp1252(bytes);
    scripttest::quietAsserts quiet;
    qx::configStructure table;
    fillDefinitionTable(readDefinitions(text, u"fuzz.qxscr"), table);
    ASSERT_EQ(table.sectionCount(), 1u);
    const qx::configSet& section = table.section(0);
    size_t failed = 0;
    for (size_t k = 0; k < section.size(); ++k) {
        try {
            if (section.entries()[k].first == u"script") {
                if (statement* s = statementParser::instance()->createStatementFrom(section.text(k), 0)) s->destroy();
            } else {
                parseParameterDeclaration(section.text(k));
            }
        } catch (const qx::exception&) {
            ++failed;
        }
    }
    EXPECT_EQ(failed, 1u);  // the first declaration; the body is no statement
}

TEST(ScriptFileLoad, FunctionsDefaultsAndCp1252) {
    tempFolder dir;
    // 0x80 is the euro sign in the Western code page; 0xE9 is e with acute.
    const qx::file f = writeFile(dir, "m.qxscr",
                                 "scrdef Area(in<double> w, in<double> h = \"\x80\xE9\")\r\n{ return(h) }\r\n"
                                 "scrdef empty() {}\n"
                                 "scrdef nobody\n"
                                 "scrdef area2(in x) { return(x) }\n");
    auto fn = loadFunction(f, u"AREA");
    ASSERT_TRUE(fn);
    ASSERT_EQ(fn->mDeclaredParameters.size(), 2u);
    EXPECT_EQ(u8(fn->mDeclaredParameters[1].mName), "h");
    scriptcontext ctx;
    qx::genericValue v;
    ASSERT_TRUE(fn->mDeclaredParameters[1].mpDefault->getValue(ctx, v));
    qx::string s;
    ASSERT_TRUE(v.getValue(s));
    EXPECT_EQ(s, qx::string(u"\u20ac\u00e9"));
    EXPECT_EQ(fn->mModified, f.lastModificationTime());
    EXPECT_EQ(u8(fn->mpOrigin->mFile.fullName()), u8(f.fullName()));

    EXPECT_FALSE(loadFunction(f, u"empty"));   // a body without statement
    EXPECT_FALSE(loadFunction(f, u"nobody"));
    EXPECT_FALSE(loadFunction(f, u"missing"));
    EXPECT_TRUE(loadFunction(f, u"area2"));
}

TEST(ScriptFileLoad, LaterDefinitionReplacesTheEarlierWhole) {
    tempFolder dir;
    const qx::file f = writeFile(dir, "m.qxscr", "scrdef f(in a, in b, in c) { return(a) }\nscrdef F(in z) { return(z) }\n");
    auto fn = loadFunction(f, u"f");
    ASSERT_TRUE(fn);
    ASSERT_EQ(fn->mDeclaredParameters.size(), 1u);
    EXPECT_EQ(u8(fn->mDeclaredParameters[0].mName), "z");
}

// The one-pass index must find the definitions the whole-file split finds: same names (lower
// case, the later one of a name winning) at the same lines, with the same parameter lists.
TEST(ScriptFileIndex, AgreesWithTheWholeFileSplit) {
    for (const char* text : {"scrdef f\n(in a)\n{ return(a) }\n",
                             "scrdef g // (not here\n  (in b) { return(b) }\n",
                             "\r\n  SCRDEF Upper(in a) {}\r\n\r\nscrdef k() {}\nscrdef K(in q, in r) {}\n",
                             "text first\nscrdef noparens\nscrdef q(in a = \"//(\") { return(a) }\n",
                             "scrdef \t spaced (in a) {}\n x scrdef inner() {}\nscrdef (in e) {}"}) {
        tempFolder dir;
        const qx::file f = writeFile(dir, "m.qxscr", text);
        const auto indexed = readDefinitionFile(f);
        std::map<std::string, definition> whole;
        for (definition& d : defsOf(text)) whole[u8(d.name.lower())] = d;
        ASSERT_EQ(indexed->size(), whole.size()) << text;
        for (const auto& [name, d] : whole) {
            const auto* at = indexed->find(u16(name.c_str()));
            ASSERT_NE(at, nullptr) << name << " in " << text;
            EXPECT_EQ(at->line, d.line) << name;
            std::shared_ptr<function> fn;
            try {
                fn = functionFrom(*indexed, u16(name.c_str()));
            } catch (const qx::exception&) {  // a body that does not parse: the split is what counts
            }
            if (fn) {
                EXPECT_EQ(fn->mDeclaredParameters.size(), d.params.size()) << name;
            }
        }
    }
}

// A function read through the index has the body and parameters the whole-file split gives,
// also when its definition runs over lines with comments between them.
TEST(ScriptFileIndex, FunctionsMatchTheWholeFileSplit) {
    const std::string text =
        "scrdef one(in<int> a = \"1\", in b = \"x\\\"y\") { return(add<int>(a, \"2\")) }\n"
        "scrdef two // comment\n"
        "  (in a,\r\n in b = \"//\") // more\n"
        "{\n  setvar(a, b); // why\n\n  return(a)\n}\n"
        "scrdef three( ) {return(\"a,b\")}";
    tempFolder dir;
    const auto indexed = readDefinitionFile(writeFile(dir, "m.qxscr", text));
    const auto whole = defsOf(text);
    ASSERT_EQ(whole.size(), 3u);
    for (const definition& d : whole) {
        const std::shared_ptr<function> fn = functionFrom(*indexed, d.name);
        ASSERT_TRUE(fn) << u8(d.name);
        std::unique_ptr<statement, void (*)(statement*)> body(statement::createFrom(d.body, 0),
                                                              [](statement* s) { s->destroy(); });
        ASSERT_TRUE(body) << u8(d.name);
        EXPECT_EQ(u8(fn->mpBody->text()), u8(body->text())) << u8(d.name);
        ASSERT_EQ(fn->mDeclaredParameters.size(), d.params.size()) << u8(d.name);
        for (size_t i = 0; i < d.params.size(); ++i) {
            const functionParameter p = parseParameterDeclaration(d.params[i]);
            const functionParameter& got = fn->mDeclaredParameters[i];
            EXPECT_EQ(u8(got.mName), u8(p.mName)) << u8(d.name);
            ASSERT_EQ(bool(got.mpDefault), bool(p.mpDefault)) << u8(d.name);
            if (!p.mpDefault) continue;
            scriptcontext ctx;
            qx::genericValue want, have;
            ASSERT_TRUE(p.mpDefault->getValue(ctx, want));
            ASSERT_TRUE(got.mpDefault->getValue(ctx, have));
            EXPECT_EQ(textOf(have), textOf(want)) << u8(d.name);
        }
    }
    EXPECT_EQ(u8(functionFrom(*indexed, u"two")->mpOrigin->mFolder), dir.path);
}

// Enough names for the index to grow several times, a third of them defined again later in
// another case: every name finds its last definition, at a position of its own.
TEST(ScriptFileIndex, ManyNamesAndRedefinitions) {
    std::string text;
    for (int i = 0; i < 300; ++i) text += "scrdef fn" + std::to_string(i) + "() { return(\"first " + std::to_string(i) + "\") }\n";
    for (int i = 0; i < 300; i += 3) text += "SCRDEF Fn" + std::to_string(i) + "() { return(\"later " + std::to_string(i) + "\") }\n";
    tempFolder dir;
    const auto indexed = readDefinitionFile(writeFile(dir, "m.qxscr", text));
    std::map<std::string, definition> last;
    for (definition& d : defsOf(text)) last[u8(d.name.lower())] = d;
    ASSERT_EQ(indexed->size(), last.size());
    std::vector<bool> taken(indexed->size(), false);
    for (const auto& [name, d] : last) {
        const std::ptrdiff_t at = indexed->position(u16(name.c_str()));
        ASSERT_GE(at, 0) << name;
        EXPECT_FALSE(taken[static_cast<size_t>(at)]) << name;
        taken[static_cast<size_t>(at)] = true;
        EXPECT_EQ(indexed->at(static_cast<size_t>(at)).line, d.line) << name;
        const std::shared_ptr<function> fn = functionFrom(*indexed, static_cast<size_t>(at));
        ASSERT_TRUE(fn) << name;
        EXPECT_EQ(u8(fn->mpBody->text()), "return(\"" + std::string(d.body.find(u"later") != qx::string::npos ? "later " : "first ") +
                                                  name.substr(2) + "\")") << name;
    }
    EXPECT_EQ(indexed->position(u"fn300"), -1);
    EXPECT_EQ(indexed->find(u"Fn3"), nullptr) << "names are looked up lower-cased";
}

// The index table on its own, grown from empty (its slots keep fewer hash bits each time it
// doubles): after every growth each name added so far finds its last place at the position of
// its first definition, and names never added find nothing, as a map says.
TEST(ScriptFileIndex, TableAgreesWithAMapWhileItGrows) {
    definitionFile defs;
    std::map<std::u16string, std::pair<std::ptrdiff_t, size_t>> oracle;  // position, line
    auto check = [&](size_t added) {
        ASSERT_EQ(defs.size(), oracle.size()) << added;
        for (const auto& [name, want] : oracle) {
            ASSERT_EQ(defs.position(name), want.first) << u8(qx::string(name)) << " after " << added;
            EXPECT_EQ(defs.at(static_cast<size_t>(want.first)).line, want.second);
        }
        for (size_t i = 0; i < added; i += 7) EXPECT_EQ(defs.position(u"g" + std::u16string(u16(std::to_string(i).c_str()))), -1);
    };
    for (size_t i = 1; i <= 2000; ++i) {
        // Every fifth definition repeats a name of a few definitions before, every third one of
        // long before.
        const size_t of = i % 5 == 0 ? i - 3 : i % 3 == 0 ? i / 3 : i;
        const std::u16string name = u"f" + std::u16string(u16(std::to_string(of).c_str()));
        auto [it, fresh] = oracle.try_emplace(name, static_cast<std::ptrdiff_t>(oracle.size()), i);
        if (!fresh) it->second.second = i;
        defs.add(name, definitionFile::place{i, i + 1, i});
        if ((i & (i - 1)) == 0 || i % 500 == 0) check(i);
    }
}

TEST(ScriptFileLoad, ErrorsOfTheFile) {
    tempFolder dir;
    const qx::file bad = writeFile(dir, "bad.qxscr", "scrdef ok() { return(1) }\nscrdef b ad() {}\n");
    try {
        loadFunction(bad, u"ok");
        FAIL() << "no error";
    } catch (const qx::readFileException& e) {
        ASSERT_TRUE(e.cause());
        EXPECT_NE(u8(e.cause()->text()).find("bad.qxscr(2)"), std::string::npos);
    }
    const qx::file badDecl = writeFile(dir, "decl.qxscr", "scrdef f(out x) { return(1) }\n");
    EXPECT_THROW(loadFunction(badDecl, u"f"), errParsingParamTypeException);
    const qx::file badBody = writeFile(dir, "body.qxscr", "scrdef f() { return(1)) }\n");
    EXPECT_THROW(loadFunction(badBody, u"f"), errParsingException);
    EXPECT_THROW(loadFunction(qx::file(u16((dir.path + "/none.qxscr").c_str())), u"f"), qx::fileNotFoundException);

}

TEST(ScriptFileLoad, ExistingButUnreadableFileGivesTheReadError) {
    // Reading the process's own memory file from its start fails, also for the superuser.
    const qx::file unreadable(qx::string(u"/proc/self/mem"));
    ASSERT_TRUE(unreadable.exists());
    EXPECT_THROW(loadFunction(unreadable, u"f"), qx::readFileException);
}

TEST(ScriptFileScrambled, KeyAndExtensions) {
    tempFolder dir;
    const std::string text = "scrdef f() { return(\"hidden\") }\n";
    qx::binaryBuffer buf;
    buf.write(text.data(), text.size());
    scrambleScriptBuffer(buf);
    EXPECT_NE(std::string(reinterpret_cast<const char*>(buf.data()), buf.size()), text);
    const std::string scrambled(reinterpret_cast<const char*>(buf.data()), buf.size());

    EXPECT_TRUE(loadFunction(writeFile(dir, "s.qxsscr", scrambled), u"f"));
    EXPECT_TRUE(loadFunction(writeFile(dir, "S.QXSSCR", scrambled), u"f"));
    EXPECT_FALSE(loadFunction(writeFile(dir, "plain.qxsscr", text), u"f"));  // unscrambling spoils plain text
    EXPECT_FALSE(loadFunction(writeFile(dir, "raw.qxscr", scrambled), u"f"));

    // Another key: the old files no longer read; the empty key restores the built-in one.
    const std::vector<unsigned char> original = scriptScrambleKey();
    EXPECT_EQ(original.size(), 48u);
    setScriptScrambleKey(std::vector<unsigned char>(48, 0x11));
    EXPECT_FALSE(loadFunction(writeFile(dir, "s2.qxsscr", scrambled), u"f"));
    setScriptScrambleKey({});
    EXPECT_EQ(scriptScrambleKey(), original);
    EXPECT_TRUE(loadFunction(writeFile(dir, "s3.qxsscr", scrambled), u"f"));
}

namespace {

// What a loaded function's body returns, run on its own (parameters from their defaults).
std::string runBody(const function& fn) {
    scriptcontext ctx;
    for (const functionParameter& p : fn.mDeclaredParameters) {
        qx::genericValue v;
        if (p.mpDefault && p.mpDefault->getValue(ctx, v)) ctx.setParameter(p.mKey, v);
    }
    qx::genericValue r;
    fn.mpBody->exec(ctx, r);
    if (qx::sharedPtr<qx::genericValue> ret = ctx.parameterAddress(scriptcontext::returnparam())) return textOf(*ret);
    return textOf(r);
}

} // namespace

// The statements, operands and records of a file version's functions are made in its arena;
// they keep it alive, so a function outlives the version it came from, and so does a copy of
// its body made before (a copy is made outside any load, on the heap).
TEST(ScriptFileArena, FunctionsLiveInTheirVersionAndOutliveIt) {
    struct row { const char* name; const char* definition; const char* result; };
    const row rows[] = {
        {"op", "(in<int> a = \"4\") { return(add<int>(a, \"3\")) }", "7"},
        {"block", "() { createvar(x, \"a\"); setvar(x, strcat(getvar(x), \"b\")); return(x) }", "ab"},
        {"branch", "(in<int> n = \"2\") { if(isbigger<int>(n, \"1\"), { return(\"big\") }, { return(\"small\") }) }", "big"},
        {"loop", "() { createvar(i, \"0\"); while(issmaller<int>(i, \"5\"), { setvar(i, add<int>(i, \"1\")) }); return(i) }", "5"},
    };
    std::string text = "scrdef broken() { return(\"1\") ; return(1)) }\n";
    for (const row& r : rows) text += std::string("scrdef ") + r.name + r.definition + "\n";
    tempFolder dir;
    std::shared_ptr<const definitionFile> defs = readDefinitionFile(writeFile(dir, "m.qxscr", text));
    const loadArena* arena = defs->mArena.get();

    std::vector<std::shared_ptr<function>> loaded;
    for (const row& r : rows) {
        const size_t before = arena->used();
        loaded.push_back(functionFrom(*defs, u16(r.name)));
        ASSERT_TRUE(loaded.back()) << r.name;
        EXPECT_GT(arena->used(), before) << r.name << " was made on the heap";
    }
    // A parse outside a load leaves the arena alone. A function whose load failed is loaded
    // again on every call: after the first failure that is no longer done in the arena.
    const size_t before = arena->used();
    std::unique_ptr<statement, void (*)(statement*)> outside(statement::createFrom(u"return(add<int>(\"1\", \"2\"))", 0),
                                                             [](statement* s) { s->destroy(); });
    EXPECT_EQ(arena->used(), before);
    EXPECT_THROW(functionFrom(*defs, u"broken"), errParsingException);
    const size_t afterFailure = arena->used();
    for (int i = 0; i < 3; ++i) EXPECT_THROW(functionFrom(*defs, u"broken"), errParsingException);
    EXPECT_EQ(arena->used(), afterFailure);
    std::unique_ptr<statement, void (*)(statement*)> copy(loaded[1]->mpBody->clone(), [](statement* s) { s->destroy(); });

    defs.reset();  // the version goes; its functions keep their arena
    for (size_t i = 0; i < loaded.size(); ++i) EXPECT_EQ(runBody(*loaded[i]), rows[i].result) << rows[i].name;
    loaded.clear();  // the arena goes with the last of them; the copy does not live in it
    scriptcontext ctx;
    qx::genericValue r;
    copy->exec(ctx, r);
    EXPECT_EQ(textOf(*ctx.parameterAddress(scriptcontext::returnparam())), "ab");
}

// Once its version is let go, an arena gives each block back with the last object carved from
// it: a version let go function by function (as a reload does) hands its memory on as it goes,
// and the functions left keep running.
TEST(ScriptFileArena, BlocksGoBackWithTheirLastObject) {
    constexpr int kFunctions = 600;  // a few hundred KB: more than the first two block sizes
    std::string text;
    for (int i = 0; i < kFunctions; ++i)
        text += "scrdef f" + std::to_string(i) + "(in<int> a = \"1\") { return(add<int>(a, \"" + std::to_string(i) + "\")) }\n";
    tempFolder dir;
    std::shared_ptr<const definitionFile> defs = readDefinitionFile(writeFile(dir, "m.qxscr", text));
    const loadArena* arena = defs->mArena.get();
    std::vector<std::shared_ptr<function>> loaded;
    for (int i = 0; i < kFunctions; ++i) loaded.push_back(functionFrom(*defs, u16(("f" + std::to_string(i)).c_str())));
    const size_t blocks = arena->blocks();
    ASSERT_GE(blocks, 3u);
    defs.reset();
    while (loaded.size() > 1 && arena->blocks() == blocks) loaded.pop_back();
    EXPECT_GT(loaded.size(), 1u) << "no block went before the last function";
    for (size_t i = 0; i < loaded.size(); i += 97) EXPECT_EQ(runBody(*loaded[i]), std::to_string(i + 1));
    loaded.clear();  // the rest go with the last (the leak check sees a block left behind)
}

// A scope inside a scope: the inner one's arena (or the heap) while it lives, then the outer's.
TEST(ScriptFileArena, ScopesNest) {
    arenaRef outer, inner;
    auto parsed = [] {
        std::unique_ptr<statement, void (*)(statement*)> s(statement::createFrom(u"return(\"x\")", 0),
                                                           [](statement* p) { p->destroy(); });
        return s;
    };
    const arenaScope a(outer.get());
    auto first = parsed();
    const size_t afterFirst = outer.get()->used();
    EXPECT_GT(afterFirst, 0u);
    {
        const arenaScope b(inner.get());
        auto second = parsed();
        EXPECT_GT(inner.get()->used(), 0u);
        {
            const arenaScope none(nullptr);
            auto third = parsed();
        }
        EXPECT_EQ(outer.get()->used(), afterFirst);
    }
    auto fourth = parsed();
    EXPECT_GT(outer.get()->used(), afterFirst);
}

// The index is laid out from a count of the definition heads: a file without any, and names
// longer than it reserves room for, still index as the whole-file split does; so does a file
// of more than 1 MiB, whose bytes take a block of their own.
TEST(ScriptFileIndex, LaidOutFromTheCountOfHeads) {
    std::string longNames, large;
    for (int i = 0; i < 40; ++i) {
        const std::string definition =
            "scrdef " + std::string(60, 'n') + std::to_string(i) + "() { return(\"" + std::to_string(i) + "\") }\n";
        longNames += definition;
        large += definition + "// " + std::string(26500, 'x') + "\n";
    }
    for (const std::string& text : {std::string(), std::string("no definition here\n// scrdef f() {}\n"), longNames, large}) {
        tempFolder dir;
        const auto indexed = readDefinitionFile(writeFile(dir, "m.qxscr", text));
        const auto whole = defsOf(text);
        ASSERT_EQ(indexed->size(), whole.size());
        for (const definition& d : whole) {
            const std::shared_ptr<function> fn = functionFrom(*indexed, d.name);
            ASSERT_TRUE(fn) << u8(d.name);
            EXPECT_EQ(runBody(*fn), u8(d.name).substr(60)) << u8(d.name);
        }
        EXPECT_EQ(indexed->position(u"f"), -1);
        EXPECT_EQ(indexed->find(u"n"), nullptr);
    }
}

// The place of a definition that does not load, in the file's own lines and columns: comments
// and leading blanks are cut and lines joined before the parse, and the place is told back
// where the characters stand in the file.
TEST(ScriptFilePlace, InTheFilesOwnLines) {
    const struct {
        const char* text;
        size_t firstLine;
        const char* place;
    } cases[] = {
        {"SCRDEF ", 1,
         "F, line 1, column 8: expected a statement, a name with its parameters in brackets such as add<int>(\"1\", "
         "\"2\")"},
        {"scrdef f()\r\n{\r\n  // a comment\r\n\r\n\treturn(\"1\");  // why\r\n  foo(\"a\")\r\n}\r\n", 7,
         "F, line 12, column 3, \"foo\": expected a statement name"},
        {"scrdef f(in x, in<int y)\n{ return(x) }\n", 1,
         "F, line 1, column 16, \"in<int y\": expected \">\" to close the parameter's type"},
        {"scrdef f(in x)\n  // nothing more\n", 1,
         "F, line 1, column 15: expected a statement, a name with its parameters in brackets such as add<int>(\"1\", "
         "\"2\")"},
        {"scrdef f(in x = \"1\")\n{ return(x) }\n", 1, "<none>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const parsePlace place = placeInDefinitions(u16(c.text), u"F", c.firstLine);
        EXPECT_EQ(place.found() ? u8(place.describe()) : "<none>", c.place);
    }
}
