// Arrays and maps: creation, bounds, deep copies, key types, lookups that fail, and
// operands that replace the container while the statement runs.
#include <gtest/gtest.h>
#include <functional>
#include "qxScriptControl.h"
#include "qxScriptSet.h"
#include "testModule.h"

using namespace qx::script;
using scripttest::parse;
using scripttest::quietAsserts;
using scripttest::u8;

namespace {

using scripttest::textOf;

qx::genericValue run(scriptcontext& ctx, const std::string& text) { return scripttest::runIn(ctx, text); }

// The statement's result is dropped and only the text describing how it ended is kept: "ok" when
// it ran through, as the last test compares, otherwise text that contains the error message. Error
// tests can therefore match on a part of it with has().
std::string outcome(scriptcontext& ctx, const std::string& text) {
    return scripttest::outcome([&] { run(ctx, text); });
}

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The pointer reaches into the value held by the context, so fetch it again after a statement that
// may replace the variable. Tests where the type itself is in question check it for null first.
const scriptArray* arrayOf(scriptcontext& ctx, const char16_t* name) {
    return ctx.variable(name).ptr<scriptArray>();
}

using scripttest::collection;

} // namespace

TEST(SetsArray, CreateAddSizeElement) {
    scriptcontext ctx;
    run(ctx, "{ createvar(a, createarray()); createvar(z) }");
    EXPECT_FALSE(ctx.hasVariable(u"a"));  // block variable ended with its block
    run(ctx, "createvar(a, createarray())");
    run(ctx, "addtoarray(a, \"x\")");
    // A null reference is an element like any other: it takes a place, so the size becomes 2 and
    // index 1 gives back an interface pointer rather than an empty value.
    run(ctx, "addtoarray(a, nullref())");
    qx::genericValue n = run(ctx, "sizeofarray(a)");
    ASSERT_TRUE(n.is<qx::ulong32>());
    EXPECT_EQ(static_cast<uint32_t>(*n.ptr<qx::ulong32>()), 2u);
    EXPECT_EQ(textOf(run(ctx, "arrayelement(a, \"0\")")), "x");
    EXPECT_TRUE(run(ctx, "arrayelement(a, \"1\")").is<qx::intrface::interfaceptr<qx::intrface::unknown>>());
    // With two elements the valid indexes are 0 and 1, so "2" is the first one past the end. The
    // other two fail either as a number out of range or as text that is no number, which is why
    // both messages are accepted here.
    for (const char* index : {"\"2\"", "\"-1\"", "\"abc\""}) {
        const std::string e = outcome(ctx, std::string("arrayelement(a, ") + index + ")");
        EXPECT_TRUE(has(e, "index bigger than array size") || has(e, "Error retrieving index (2)")) << index << e;
    }
    // The loop above would accept either message, so this pins down which one a plain overrun
    // gives.
    EXPECT_TRUE(has(outcome(ctx, "arrayelement(a, \"2\")"), "(index bigger than array size)"));
    // The smallest case of the bounds check: index 0 equals the size 0 and must be refused, so a
    // test for index > size would let it through.
    scriptcontext empty;
    run(empty, "createvar(a, createarray())");
    EXPECT_TRUE(has(outcome(empty, "arrayelement(a, \"0\")"), "(index bigger than array size)"));
}

TEST(SetsArray, ValuesInAndOutAreCopies) {
    scriptcontext ctx;
    run(ctx, "createvar(a, createarray())");
    run(ctx, "addtoarray(a, \"1\")");
    // b is created while a holds one element. The append that follows takes a to two, and b must
    // stay at one.
    run(ctx, "createvar(b, a)");
    run(ctx, "addtoarray(a, \"2\")");
    EXPECT_EQ(arrayOf(ctx, u"b")->size(), 1u);  // arrays are never shared
    run(ctx, "addtoarray(a, a)");                // a copy of a as it was before the append
    const scriptArray* a = arrayOf(ctx, u"a");
    // The elements are now "1", "2" and the nested copy. Had the copy been taken after making room
    // for the new element, its size would be 3 instead of 2.
    ASSERT_EQ(a->size(), 3u);
    ASSERT_NE((*a)[2].ptr<scriptArray>(), nullptr);
    EXPECT_EQ((*a)[2].ptr<scriptArray>()->size(), 2u);
    // Changing an element read out does not change the array.
    run(ctx, "{ createvar(e, arrayelement(a, \"0\")); setvar(e, \"changed\") }");
    EXPECT_EQ(textOf((*arrayOf(ctx, u"a"))[0]), "1");
    // The result of addtoarray is untouched: setvar keeps its value.
    run(ctx, "createvar(x, \"keep\")");
    run(ctx, "setvar(x, addtoarray(a, \"3\"))");
    EXPECT_EQ(textOf(ctx.variable(u"x")), "keep");
}

TEST(SetsArray, SizeIntoATypedVariable) {
    scriptcontext ctx;
    run(ctx, "createvar(a, createarray())");
    // The text gives n a string type before the count arrives, so the assignment has to convert
    // the number instead of simply storing it.
    run(ctx, "createvar(n, \"text\")");
    run(ctx, "setvar(n, sizeofarray(a))");
    ASSERT_TRUE(ctx.variable(u"n").is<qx::string>());  // keeps its type, takes the count as text
    EXPECT_EQ(textOf(ctx.variable(u"n")), "0");
}

TEST(SetsArray, ContainersOfParametersChangeInPlaceButPointersAreNotFollowed) {
    scriptcontext ctx;
    ctx.setParameter(u"p", qx::genericValue(scriptArray()));
    ctx.setGlobalContextVariable(u"g", qx::genericValue(scriptArray()));
    // One append goes to p and two go to g, so the sizes 1 and 2 checked below also show that each
    // append reached the right container.
    run(ctx, "{ addtoarray(p, \"1\"); addtoarray(g, \"1\"); addtoarray(g, \"2\") }");
    EXPECT_EQ(ctx.parameter(u"p").ptr<scriptArray>()->size(), 1u);
    EXPECT_EQ(ctx.globalContextVariable(u"g").ptr<scriptArray>()->size(), 2u);
    // ptr holds a pointer to p, not an array. The append is refused with the same message that an
    // unknown name gets in the loop below.
    run(ctx, "createvar(ptr, getvarptr<x>(p))");
    EXPECT_TRUE(has(outcome(ctx, "addtoarray(ptr, \"1\")"), "(Error retrieving array)"));
    for (const char* call : {"sizeofarray(nothere)", "addtoarray(nothere, \"1\")", "arrayelement(nothere, \"0\")"})
        EXPECT_TRUE(has(outcome(ctx, call), "(Error retrieving array)")) << call;
}

TEST(SetsArray, CreateFromSources) {
    scriptcontext ctx;
    run(ctx, "createvar(a, createarray())");
    run(ctx, "addtoarray(a, \"1\")");
    // An array as the source gives its elements, not a nested array: b starts with the single "1"
    // and has two elements after its own append.
    run(ctx, "createvar(b, createarray(a))");
    run(ctx, "addtoarray(b, \"2\")");
    EXPECT_EQ(arrayOf(ctx, u"a")->size(), 1u);
    EXPECT_EQ(arrayOf(ctx, u"b")->size(), 2u);

    // The local references keep both objects alive beside the parameters, and c is needed
    // afterwards to read its pass counter.
    qx::refPtr<collection> c(new collection(4));
    qx::refPtr<collection> plain(new collection(4, false));
    ctx.setParameter(u"c", qx::genericValue(qx::intrface::interfaceptr<qx::intrface::unknown>(c.get())));
    ctx.setParameter(u"plain", qx::genericValue(qx::intrface::interfaceptr<qx::intrface::unknown>(plain.get())));
    qx::genericValue made = run(ctx, "createarray(c)");
    ASSERT_NE(made.ptr<scriptArray>(), nullptr);
    EXPECT_EQ(made.ptr<scriptArray>()->size(), 4u);
    EXPECT_EQ(c->passes, 2);  // counted, then filled
    // An object built with false as its second argument gives an empty array and no error, unlike
    // the text and the empty variable below.
    EXPECT_EQ(run(ctx, "createarray(plain)").ptr<scriptArray>()->size(), 0u);

    EXPECT_TRUE(has(outcome(ctx, "createarray(\"abc\")"), "(error converting \"abc\" to an iterator - object)"));
    run(ctx, "createvar(e)");
    EXPECT_TRUE(has(outcome(ctx, "createarray(e)"), "(error converting variable to an iterator - object)"));
}

TEST(SetsMap, KeyTypes) {
    struct row { const char* type; const char* key; const std::type_info& mapType; };
    // Keys are written as text and converted to the key type of the map. 70000 is above 32767, so
    // the int row fails if its keys are narrowed to 16 bits, and the negative keys check that the
    // sign survives.
    for (const row& r : {row{"short", "\"-7\"", typeid(scriptMap<int16_t>)}, row{"int", "\"70000\"", typeid(scriptMap<int32_t>)},
                         row{"long", "\"-70000\"", typeid(scriptMap<qx::long32>)},
                         row{"String", "\"Key\"", typeid(scriptMap<qx::string>)}}) {
        scriptcontext ctx;
        const std::string t = r.type;
        run(ctx, "createvar(m, createmap<" + t + ">())");
        EXPECT_TRUE(ctx.variable(u"m").type() == r.mapType) << t;
        run(ctx, "insertintomap<" + t + ">(m, " + r.key + ", \"one\")");
        // Inserting under a key that is already there replaces the value, so the lookup must
        // return "two". A key that is absent gives an empty value, not an error.
        run(ctx, "insertintomap<" + t + ">(m, " + r.key + ", \"two\")");
        EXPECT_EQ(textOf(run(ctx, "findinmap<" + t + ">(m, " + r.key + ")")), "two") << t;
        EXPECT_TRUE(run(ctx, "findinmap<" + t + ">(m, \"9\")").isEmpty()) << t;
    }
    scriptcontext ctx;
    run(ctx, "createvar(m, createmap<short>())");
    // 70000 does not fit a 16-bit key. The insert must fail rather than wrap round to 4464 and
    // store the value under a wrong key.
    EXPECT_TRUE(has(outcome(ctx, "insertintomap<short>(m, \"70000\", \"x\")"), "(Error retrieving key)"));
    // A missing key leaves a value handed in as it was.
    run(ctx, "createvar(x, \"keep\")");
    run(ctx, "setvar(x, findinmap<short>(m, \"9\"))");
    run(ctx, "setvar(x, insertintomap<short>(m, \"1\", \"2\"))");
    EXPECT_EQ(textOf(ctx.variable(u"x")), "keep");
    // String keys are case-sensitive.
    run(ctx, "createvar(s, createmap<string>())");
    run(ctx, "insertintomap<string>(s, \"A\", \"upper\")");
    EXPECT_TRUE(run(ctx, "findinmap<string>(s, \"a\")").isEmpty());
}

TEST(SetsMap, MapNotFoundWithoutTouchingTheOperands) {
    scriptcontext ctx;
    // The lookup goes by the exact key type. m is an int map, so the short and long calls miss it
    // just as the calls on an array, an empty variable and an unknown name do.
    run(ctx, "createvar(m, createmap<int>())");
    run(ctx, "createvar(a, createarray())");
    run(ctx, "createvar(e)");
    // tthrow would surface as a message if the operand ran.
    for (const char* call : {"insertintomap<short>(m, tthrow(k), tthrow(v))", "findinmap<long>(m, tthrow(k))",
                             "insertintomap<int>(a, tthrow(k), \"1\")", "findinmap<int>(e, tthrow(k))",
                             "findinmap<int>(nothere, tthrow(k))"})
        EXPECT_TRUE(has(outcome(ctx, call), "(Map not found)")) << call << outcome(ctx, call);
}

TEST(SetsMap, CreationDiagnostics) {
    // Must exist before the first parse, because the assertion texts raised while parsing are
    // collected and compared as whole strings at the end.
    quietAsserts q;
    EXPECT_THROW(parse("createmap<double>()"), errParsingException);
    EXPECT_THROW(parse("createmap()"), errParsingException);
    EXPECT_THROW(parse("insertintomap<int>(m, 1)"), errParsingException);
    EXPECT_THROW(parse("findinmap<int>(m)"), errParsingException);
    EXPECT_THROW(parse("addtoarray(a)"), errParsingException);
    // Surplus arguments are accepted, whereas too few make the parse throw.
    EXPECT_TRUE(parse("createmap<int>(1, 2)"));
    const auto& t = quietAsserts::texts();
    auto saw = [&](const char16_t* text) { return std::find(t.begin(), t.end(), qx::string(text)) != t.end(); };
    EXPECT_TRUE(saw(u"mapstatement:::createFrom: invalid datatype double"));
    EXPECT_TRUE(saw(u"mapstatement:::createFrom: missing datatype"));
    EXPECT_TRUE(saw(u"insertIntoMap::createFrom: number of parameters < 3"));
    EXPECT_TRUE(saw(u"findInMap::createFrom: number of parameters < 2"));
    EXPECT_TRUE(saw(u"addToArray::createFrom: number of parameters < 2"));
}

TEST(SetsContainerLifetime, OperandThatReplacesTheContainer) {
    // The container is found before the operands run; an operand that replaces or empties the
    // variable must not leave the statement working on freed memory.
    scriptcontext ctx;
    run(ctx, "createvar(m, createmap<int>())");
    // The value operand turns m into a short map, so the int map found at the start is gone when
    // the insert is due. The statement must report that and leave the new map empty, as the next
    // two checks show.
    EXPECT_TRUE(has(outcome(ctx, "insertintomap<int>(m, \"1\", setvar(m, createmap<short>()))"), "(Map not found)"));
    EXPECT_TRUE(ctx.variable(u"m").is<scriptMap<int16_t>>());
    EXPECT_TRUE(ctx.variable(u"m").ptr<scriptMap<int16_t>>()->empty());

    run(ctx, "createvar(a, createarray())");
    run(ctx, "addtoarray(a, \"old\")");
    run(ctx, "addtoarray(a, setvar(a, createarray()))");  // the new array takes the element
    const scriptArray* a = arrayOf(ctx, u"a");
    ASSERT_NE(a, nullptr);
    // One element means that "old" went with the replaced array and the append landed in the new
    // one.
    EXPECT_EQ(a->size(), 1u);

    run(ctx, "createvar(b, createarray())");
    // b is empty, so an index of "0" checked against the old array would give the bounds message.
    // The message expected here shows that the container is looked up again after the index
    // operand has run.
    EXPECT_TRUE(has(outcome(ctx, "arrayelement(b, treatasfunction({ setvar(b, createmap<int>()); return(\"0\") }))"),
                    "(Error retrieving array)"));
    run(ctx, "createvar(c, createmap<string>())");
    // "k" is present in the original map, so a lookup still using that map would succeed and the
    // check below would fail.
    run(ctx, "insertintomap<string>(c, \"k\", \"v\")");
    EXPECT_TRUE(has(outcome(ctx, "findinmap<string>(c, treatasfunction({ setvar(c, createarray()); return(\"k\") }))"),
                    "(Map not found)"));
}

TEST(SetsClone, ClonesRunAlike) {
    for (const char* text : {"createarray(a)", "sizeofarray(a)", "addtoarray(a, \"1\")", "arrayelement(a, \"0\")",
                             "createmap<int>()", "insertintomap<int>(m, \"1\", \"2\")", "findinmap<int>(m, \"1\")"}) {
        auto s = parse(text);
        ASSERT_TRUE(s) << text;
        scripttest::stmtPtr c(s->clone());
        EXPECT_EQ(u8(c->text()), text);
        // A fresh context for each text keeps earlier appends and inserts out. The original and
        // its clone then run one after the other on the same variables, so the second sees the
        // changes of the first, and only the result types are compared.
        scriptcontext ctx;
        run(ctx, "createvar(a, createarray())");
        run(ctx, "addtoarray(a, \"x\")");
        run(ctx, "createvar(m, createmap<int>())");
        run(ctx, "insertintomap<int>(m, \"1\", \"y\")");
        qx::genericValue r1, r2;
        s->exec(ctx, r1);
        c->exec(ctx, r2);
        EXPECT_EQ(r1.type() == r2.type(), true) << text;
    }
}

// Arrays nested in arrays without end: refused before copies and releases recurse too deep.
TEST(SetsNesting, EndlesslyNestedContainersFailCleanly) {
    // Each round puts the container so far into a fresh one; maps hold values too.
    const std::pair<const char*, const char*> kinds[] = {{"createarray()", "addtoarray(b, a)"},
                                                         {"createmap<int>()", "insertintomap<int>(b, \"1\", a)"}};
    for (const auto& [create, put] : kinds) {
        scriptcontext ctx;
        // Each round wraps a in one more container, so n rounds give n + 1 levels, and 20000 must
        // be refused on the way. b can be created anew each time because it ends with the inner
        // block.
        const std::string chain = outcome(ctx, std::string("{ createvar(a, ") + create + "); createvar(i, \"0\");"
                                               "  while(issmaller<int>(i, \"20000\"), { createvar(b, " + create + "); " +
                                               put + "; setvar(a, b); setvar(i, add<int>(i, \"1\")) }) }");
        EXPECT_TRUE(has(chain, "nested too deeply")) << create << ": " << chain.substr(0, 400);
    }
    // Ordinary nesting stays allowed.
    scriptcontext ctx;
    // Fifty rounds give 51 levels, which must still pass, so a lower nesting limit breaks this
    // check.
    EXPECT_EQ(outcome(ctx, "{ createvar(a, createarray()); createvar(i, \"0\");"
                           "  while(issmaller<int>(i, \"50\"), { createvar(b, createarray()); addtoarray(b, a); setvar(a, b);"
                           "                                      setvar(i, add<int>(i, \"1\")) }) }"),
              "ok");
}
