// Variable statements: creation, assignment, reads by value and address, existence, isnull,
// isoftype over every type, scopes across nested blocks, and the creation diagnostics.
#include "qxScriptFactories.h"
#include "test_ops_util.h"

using namespace opstest;
using qx::script::createScriptVars;

namespace {

// A run with one parameter p = "par" and one global context variable g = "glob".
struct runWithNames {
    scriptcontext run;
    runWithNames() {
        run.setParameter(u"p", qx::genericValue(qx::string(u"par")));
        run.setGlobalContextVariable(u"g", qx::genericValue(qx::string(u"glob")));
    }
    std::string operator()(const std::string& text) { return showRun(text, &run); }
    std::string param(const char16_t* name) { return show(run.parameter(name)); }
    std::string global(const char16_t* name) { return show(run.globalContextVariable(name)); }
};

} // namespace

TEST(Vars, CreateSetGet) {
    runWithNames r;
    EXPECT_EQ(r(R"(createvar(x, "1"))"), "string:1");  // the result is the initial value
    EXPECT_EQ(r("getvar(x)"), "string:1");
    EXPECT_EQ(r(R"(setvar(x, add<int>(x, "1")))"), "string:2");  // the stored value keeps its type
    EXPECT_EQ(r(R"(createvar(n, add<int>("1", "1")))"), "int:2");
    EXPECT_EQ(r(R"(setvar(n, "7"))"), "int:7");
    EXPECT_EQ(r(R"(setvar(n))"), "int:7");  // no new value: the stored one
    EXPECT_EQ(r(R"(createvar(x, "again"))"), "string:again");
    EXPECT_EQ(r("getvar(x)"), "string:2");  // a second createvar changes nothing
    // Blanks, tabs and case in a name do not matter.
    EXPECT_EQ(r("getvar( X )"), "string:2");
    EXPECT_EQ(r("createvar( My\tVar , \"v\"); return(getvar(myvar))"), "string:v");
    // A value that the stored type cannot take fails and leaves the variable.
    EXPECT_EQ(failureOf(R"(setvar(n, "abc"))", &r.run), R"~(Error executing script "setvar(n, "abc")" )~");
    EXPECT_EQ(r("getvar(n)"), "int:7");
}

TEST(Vars, ParametersAndGlobals) {
    runWithNames r;
    EXPECT_EQ(r("getvar(p)"), "string:par");
    EXPECT_EQ(r("getvar(g)"), "string:glob");
    EXPECT_EQ(r("getparameter(p)"), "string:par");
    EXPECT_EQ(r("getglobalvar(g)"), "string:glob");
    // setvar reaches a parameter when no block variable has the name.
    EXPECT_EQ(r(R"(setvar(p, "changed"))"), "string:changed");
    EXPECT_EQ(r.param(u"p"), "string:changed");
    EXPECT_EQ(r(R"(setparameter(p, "again"))"), "string:again");
    EXPECT_EQ(r(R"(setglobalvar(g, "new"))"), "string:new");
    EXPECT_EQ(r.global(u"g"), "string:new");
    // createglobalvar replaces; createvar of a visible global name does nothing.
    EXPECT_EQ(r(R"(createglobalvar(g, "replaced"))"), "string:replaced");
    EXPECT_EQ(r.global(u"g"), "string:replaced");
    r(R"(createvar(g, "block"))");
    EXPECT_EQ(r("getvar(g)"), "string:replaced");  // no block variable hides it
    r(R"(createvar(p, "block"))");
    EXPECT_EQ(r("getparameter(p)"), r("getvar(p)"));
    EXPECT_EQ(r(R"(createglobalvar(h, "1"); return(globalvarexists(h)))"), "bool:true");
}

TEST(Vars, ExistenceAndNull) {
    runWithNames r;
    const std::pair<const char*, const char*> cases[] = {
        {"varexists(p)", "bool:true"},
        {"varexists(g)", "bool:true"},
        {"varexists(nothing)", "bool:false"},
        {"globalvarexists(g)", "bool:true"},
        {"globalvarexists(p)", "bool:false"},
        // A createvar with only a name, in a block, holds an empty value.
        {"createvar(e); return(varexists(e))", "bool:true"},
        {"createvar(e); return(isnull(e))", "bool:true"},
        {"createvar(e); return(isnull(getvar(e)))", "bool:true"},
        {R"(isnull(""))", "bool:false"},  // an empty text is a value
        {"isnull(nullref())", "bool:false"},
        {"isnull(p)", "bool:false"},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(r(text), expected);
    }
}

TEST(Vars, MissingNames) {
    runWithNames r;
    const std::pair<const char*, const char*> cases[] = {
        {R"(setvar(nowhere, "1"))", R"~(Error executing script "setvar(nowhere, "1")" (Error retrieving variable nowhere))~"},
        {R"(setparameter(q, "1"))", R"~(Error executing script "setparameter(q, "1")" (Error retrieving variable q))~"},
        {R"(setglobalvar(p, "1"))", R"~(Error executing script "setglobalvar(p, "1")" (Error retrieving variable p))~"},
        {"getvar(nowhere)", R"(Variable "nowhere" not found)"},
        {"getparameter(g)", R"(Parameter "g" not found)"},
        {"getglobalvar(p)", R"(Global variable "p" not found)"},
        {R"(setvar(p, tfail(inner)))", R"~(Error executing script "tfail(inner)" (inner))~"},
    };
    for (auto [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf(text, &r.run), expected);
    }
    EXPECT_FALSE(r.run.hasParameter(u"q"));
}

TEST(Vars, ScopesAcrossNestedBlocks) {
    runWithNames r;
    // Inner blocks see and change outer variables; their own ones end with them.
    EXPECT_EQ(r(R"({ createvar(a, "1"); { createvar(b, "2"); setvar(a, add<string>(a, b)) }; return(a) })"),
              "string:12");
    EXPECT_EQ(failureOf(R"({ { createvar(b, "2"); createvar(z) }; return(b) })", &r.run), R"(Variable "b" not found)");
    // A later block starts afresh. (Braces around one statement make no block.)
    EXPECT_EQ(r(R"({ { createvar(c, "1"); createvar(z) }; { createvar(c, "2"); return(c) } })"), "string:2");
    EXPECT_EQ(r(R"({ { createvar(c, "1") }; { createvar(c, "2"); return(c) } })"), "string:1");
    // Inside a block, a name visible outside cannot be created again: p stays the parameter.
    EXPECT_EQ(r(R"({ createvar(p, "hidden"); return(p) })"), "string:par");
    // Names created at the outermost level of the run live as long as the run.
    r(R"(createvar(top, "t"))");
    EXPECT_EQ(r(R"({ createvar(z); { return(top) } })"), "string:t");
}

TEST(Vars, AddressReadsShareTheStoredValue) {
    scriptcontext ctx;
    ctx.createVariable(u"x", qx::genericValue(int32_t(1)));
    ctx.setParameter(u"p", qx::genericValue(int32_t(2)));
    ctx.setGlobalContextVariable(u"g", qx::genericValue(int32_t(3)));
    using valuePtr = qx::sharedPtr<qx::genericValue>;
    const std::pair<const char*, const char16_t*> forms[] = {
        {"getvarptr<int>(x)", u"x"},         {"&getvar<int>(x)", u"x"},
        {"getparameterptr<int>(p)", u"p"},   {"&getparameter<x>(p)", u"p"},
        {"getglobalvarptr<int>(g)", u"g"},
    };
    for (auto [text, name] : forms) {
        SCOPED_TRACE(text);
        qx::genericValue v = run(text, &ctx);
        const valuePtr* p = v.ptr<valuePtr>();
        ASSERT_TRUE(p && p->isValid());
        p->get()->set(int32_t(42));
        EXPECT_EQ(show(ctx.variable(name)), "int:42");
    }
    // A name that is gone gives an empty pointer, which is no null value.
    qx::genericValue gone = run(R"({ { createvar(b, "1"); createvar(z) }; return(getvarptr<int>(b)) })", &ctx);
    ASSERT_TRUE(gone.ptr<valuePtr>());
    EXPECT_FALSE(gone.ptr<valuePtr>()->isValid());
    qx::genericValue v = run("getvarptr<int>(nothing)", &ctx);
    const valuePtr* p = v.ptr<valuePtr>();
    ASSERT_TRUE(p);
    EXPECT_FALSE(p->isValid());
    EXPECT_EQ(showRun("isnull(getvarptr<int>(nothing))", &ctx), "bool:false");
    // The pointer keeps a block's variable alive after the block.
    ctx.setParameter(u"keep", qx::genericValue());
    scripttest::stmtPtr inner = scripttest::parse(R"({ createvar(k, "kept"); setparameter(keep, getvarptr<int>(k)) })");
    inner->exec(ctx);
    const valuePtr* kept = ctx.parameter(u"keep").ptr<valuePtr>();
    ASSERT_TRUE(kept && kept->isValid());
    EXPECT_EQ(show(**kept), "string:kept");
}

TEST(Vars, IsoftypeOverEveryType) {
    struct typeCase {
        const char* type;
        const char* converts;
        const char* doesNot;
    };
    const typeCase cases[] = {
        {"bool", "TRUE", "maybe"},
        {"short", "-32768", "32768"},
        {"int", "2147483647", "2147483648"},
        {"long", "-2147483648", "-2147483649"},
        {"ushort", "65535", "-1"},
        {"uint", "4294967295", "4294967296"},
        {"ulong", "0", "-1"},
        {"float", "1.5", "x"},
        {"double", "-1e300", "1,5"},
        {"date", "2024-02-29", "2023-02-29"},
        {"time", "23:59:59", "25:00:00"},
        {"timestamp", "2024-01-01 10:00:00", "2024-01-01"},
    };
    for (const typeCase& c : cases) {
        for (const char* name : {c.type, "INT"}) {
            if (std::string(name) == "INT" && std::string(c.type) != "int") continue;
            const std::string yes = std::string("isoftype<") + name + ">(\"" + c.converts + "\")";
            const std::string no = std::string("isoftype<") + name + ">(\"" + c.doesNot + "\")";
            SCOPED_TRACE(yes);
            EXPECT_EQ(showRun(yes), "bool:true");
            EXPECT_EQ(showRun(no), "bool:false");
        }
    }
    // Values that are not texts, an empty value, and arrays.
    scriptcontext run;
    run.setParameter(u"list", qx::genericValue(qx::genericArray{qx::genericValue(int32_t(1))}));
    run.setParameter(u"d", qx::genericValue(2.5));
    const std::pair<const char*, const char*> more[] = {
        {"isoftype<array>(list)", "bool:true"},
        {R"(isoftype<array>("1"))", "bool:false"},
        {"isoftype<int>(list)", "bool:false"},
        {"isoftype<int>(d)", "bool:true"},  // 2.5 reads as int 2
        {"isoftype<bool>(d)", "bool:true"},
        {"isoftype<date>(d)", "bool:false"},
        {R"(isoftype<int>(add<int>("1", "2")))", "bool:true"},
        {"createvar(e); return(isoftype<int>(e))", "bool:false"},
        {"createvar(e); return(isoftype<array>(e))", "bool:false"},
    };
    for (auto [text, expected] : more) {
        SCOPED_TRACE(text);
        EXPECT_EQ(showRun(text, &run), expected);
    }
}

TEST(Vars, FactoryNamesAndCreationDiagnostics) {
    // Types that no isoftype instance serves, and names off the table, are not this module's.
    for (const char16_t* type : {u"string", u"binary", u"unknownptr", u"void", u"nosuchtype"}) {
        EXPECT_EQ(createScriptVars(u"isoftype", {qx::string(type)}, {u"\"1\""}, 0), nullptr);
    }
    for (const char16_t* name : {u"getvars", u"GetVar", u"get var", u"&getglobalvar", u"setglobalvarptr"})
        EXPECT_EQ(createScriptVars(name, {}, {u"x"}, 0), nullptr);

    struct diagCase {
        const char16_t* name;
        std::vector<qx::string> types;
        std::vector<qx::string> params;
        const char* text;
    };
    const diagCase cases[] = {
        {u"varexists", {}, {}, "variableExists::createFrom: number of parameters < 1"},
        {u"globalvarexists", {}, {u" \t"}, "variableExists::createFrom: error setting variablename \" \t\""},
        {u"createvar", {}, {}, "createVariable::createFrom: number of parameters < 1"},
        {u"createglobalvar", {}, {u" "}, "createVariable::createFrom: error setting variablename \" \""},
        {u"setvar", {}, {}, "setVariable::createFrom: number of parameters < 1"},
        {u"setparameter", {}, {u""}, "setVariable::createFrom: error setting variablename \"\""},
        {u"getvar", {}, {}, "getVariable::createFrom: number of parameters < 1"},
        {u"getglobalvar", {}, {u" "}, "getVariable::parse: error setting variablename  "},
        {u"getvarptr", {}, {u"x"}, "getVariableAddress::createFrom: number of types != 1"},
        {u"&getvar", {u"int", u"int"}, {u"x"}, "getVariableAddress::createFrom: number of types != 1"},
        {u"getglobalvarptr", {}, {}, "getVariableAddress::createFrom: number of types != 1"},
        {u"getparameterptr", {u"int"}, {}, "getVariableAddress::createFrom: number of parameters < 1"},
        {u"&getparameter", {u"int"}, {u"\t"}, "getVariablePointer::parse: error setting variablename \t"},
        {u"isnull", {}, {}, "isnull::createFrom: number of parameters < 1"},
        {u"isoftype", {}, {}, "isoftype::createFrom: number of parameters < 1"},
        {u"isoftype", {}, {u"x"}, "isoftype: missing datatype for \"isoftype\""},
    };
    for (const diagCase& c : cases) {
        SCOPED_TRACE(scripttest::u8(c.name));
        scripttest::quietAsserts quiet;
        EXPECT_THROW(createScriptVars(c.name, c.types, c.params, 0), bool);
        ASSERT_EQ(quiet.texts().size(), 1u);
        EXPECT_EQ(scripttest::u8(quiet.texts()[0]), c.text);
    }
    // Through the parser, each is a parse error of the statement text.
    scripttest::quietAsserts quiet;
    EXPECT_EQ(chainOf([] { run("getvarptr(x)"); }), std::vector<std::string>{"Error parsing getvarptr(x)"});
    EXPECT_EQ(chainOf([] { run("isoftype<string>(x)"); }), std::vector<std::string>{"Error parsing isoftype<string>(x)"});
}

TEST(Vars, ClonesAreIndependent) {
    for (const char* text : {R"(setvar(p, add<int>(p, "1")))", R"(createvar(x, "1"))", "isnull(p)",
                             "isoftype<int>(p)", "varexists(p)", "getvarptr<int>(p)", "getvar(p)"}) {
        SCOPED_TRACE(text);
        scripttest::stmtPtr s = scripttest::parse(text);
        scripttest::stmtPtr copy(s->clone());
        s.reset();
        scriptcontext run;
        run.setParameter(u"p", qx::genericValue(int32_t(1)));
        qx::genericValue result;
        copy->exec(run, result);
        EXPECT_FALSE(result.isEmpty());
        EXPECT_EQ(scripttest::u8(copy->text()), text);
    }
}

TEST(Vars, CreateglobalvarWithoutASetOfItsOwnIsNoError) {
    scriptcontext caller;  // has no global context variables yet
    scriptcontext called;
    caller.initScriptContext(called);
    EXPECT_EQ(showRun(R"(createglobalvar(g, "1"))", &called), "string:1");
    EXPECT_EQ(showRun("globalvarexists(g)", &called), "bool:false");
}
