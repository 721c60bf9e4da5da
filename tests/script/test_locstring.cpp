// The localised-string module and messages on host objects.
#include "test_obj_support.h"

using namespace qx::script;
using namespace objtest;

namespace {

std::string param(const qx::locString& s, const char16_t* name) {
    const qx::string* p = s.params().find(name);
    return p ? u8(*p) : "<none>";
}

} // namespace

TEST(LocString, Build) {
    scriptcontext run;
    put(run, u"three", 3);
    put(run, u"half", 0.5);
    auto plain = as<qx::locString>(runScript(run, "locstring(\"Msg_Id\", \"Hello [Name]\")"));
    EXPECT_EQ(u8(plain.id()), "Msg_Id");
    EXPECT_EQ(u8(plain.defaultText()), "Hello [Name]");
    EXPECT_TRUE(plain.params().empty());

    auto filled = as<qx::locString>(runScript(
        run, "locstring(\"Id\", \"[A] [B] [C] [D]\", \"\", \"A\", \"text\", \"B\", three, \"C\", half, \"D\", "
             "locstring(\"Inner\", \"in [X]\", \"\", \"X\", \"x\"))"));
    EXPECT_EQ(param(filled, u"A"), "text");
    EXPECT_EQ(param(filled, u"B"), "3");
    EXPECT_EQ(param(filled, u"C"), "0.5");
    ASSERT_NE(filled.params().findNested(u"D"), nullptr);  // kept as the localised string it is
    EXPECT_EQ(u8(filled.params().findNested(u"D")->id()), "Inner");
    EXPECT_EQ(u8(filled.string()), "text 3 0.5 in x");

    // A text that reads as a number keeps its own spelling; numbers are written as numbers.
    put(run, u"ten", 10.0);
    auto texts = as<qx::locString>(runScript(
        run, "locstring(\"Id\", \"[O] [V] [B] [T]\", \"\", \"O\", \"0815\", \"V\", \"2.10\", \"B\", \" 12 \", \"T\", ten)"));
    EXPECT_EQ(u8(texts.string()), "0815 2.10  12  10");

    // A float shows as the float it is, not as the double it widens to.
    put(run, u"shrink", 0.1f);
    EXPECT_EQ(u8(as<qx::locString>(runScript(run, "locstring(\"Id\", \"[S]\", \"\", \"S\", shrink)")).string()), "0.1");

    // The loop stops at the first pair without a name.
    put(run, u"nothing", qx::genericValue());
    auto gap = as<qx::locString>(
        runScript(run, "locstring(\"Id\", \"d\", \"f.txt\", \"A\", \"1\", nothing, \"2\", \"C\", \"3\")"));
    EXPECT_EQ(param(gap, u"A"), "1");
    EXPECT_EQ(param(gap, u"C"), "<none>");
}

namespace {

// lstcount(): counts its runs and gives a text that is neither a number nor a localised string.
int gRuns = 0;
class counting : public qx::script::scriptbasestatement {
public:
    statement* clone() const override { return new counting(*this); }
    void execute(codecontext&, qx::genericValue& result) const override {
        ++gRuns;
        result = qx::genericValue(qx::string(u"text"));
    }
};
statement* countingFactory(const qx::string& name, const std::vector<qx::string>&, const std::vector<qx::string>&, int) {
    return name == u"lstcount" ? new counting : nullptr;
}
void useCounting() {
    static qx::script::scriptModule module(&countingFactory);
    module.registerModule();
}

} // namespace

// Found by a conformance run: the file argument was dropped and a nested localised string
// was stored as the text it had when it was built.
namespace {
bool germanTable(const qx::string& id, qx::string& text) {
    if (id == u"Inner") text = u"drin [X]";
    else if (id == u"Outer") text = u"aussen [D]";
    else return false;
    return true;
}
} // namespace

TEST(LocString, KeepsFileAndNestedStrings) {
    scriptcontext run;
    auto withFile = as<qx::locString>(runScript(run, "locstring(\"Id\", \"d\", \"texts/part.loc\")"));
    EXPECT_EQ(u8(withFile.file()), "texts/part.loc");
    EXPECT_EQ(u8(as<qx::locString>(runScript(run, "locstring(\"Id\", \"d\", \"\")")).file()), "");

    auto outer = as<qx::locString>(runScript(
        run, "locstring(\"Outer\", \"out [D]\", \"o.loc\", \"D\", locstring(\"Inner\", \"in [X]\", \"i.loc\", \"X\", \"x\"))"));
    const qx::locString* inner = outer.params().findNested(u"D");
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(u8(inner->file()), "i.loc");
    EXPECT_EQ(u8(outer.string()), "out in x");
    // The nested string resolves when the outer one does, with the table of that moment.
    qx::setLocTextLookup(&germanTable);
    EXPECT_EQ(u8(outer.string()), "aussen drin x");
    qx::setLocTextLookup(nullptr);

    // Nesting without end stays bounded: deep levels are kept as their text.
    qx::locString deep(u"L", u"[v]");
    for (int i = 0; i < 40; ++i) {
        qx::locString next(u"L", u"<[v]>");
        next.params().set(u"v", deep);
        deep = next;
    }
    EXPECT_LE(deep.nesting(), 32);
    EXPECT_EQ(u8(deep.string()), std::string(40, '<') + "[v]" + std::string(40, '>'));
}

// A message whose two values are both the message of the round before is one string per round
// shared twice, not a tree of 2^rounds strings: building 40 rounds ended in time before only
// when nothing was nested.
TEST(LocString, SharedNestedStringsBuildInLinearTime) {
    scriptcontext run;
    put(run, u"x", qx::locString(u"L", u"z"));
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        put(run, u"x", runScript(run, "locstring(\"L\", \"<[a]>\", \"\", \"a\", x, \"b\", x)"));
        EXPECT_LE(as<qx::locString>(run.parameter(qx::scString(u"x"))).nesting(), 32);
    }
    const auto last = as<qx::locString>(run.parameter(qx::scString(u"x")));
    // The deepest levels were kept as their text; what resolves is unchanged.
    EXPECT_EQ(u8(last.string()), std::string(40, '<') + "z" + std::string(40, '>'));
    EXPECT_EQ(u8(as<qx::string>(runScript(run, "locstring_getstring(x)"))), u8(last.string()));
}

TEST(LocString, ParameterValuesEvaluatedOnce) {
    useCounting();
    auto o = memoryObject::create();
    scriptcontext run;
    put(run, u"o", ref(o));
    for (const char* text : {"locstring(\"Id\", \"[A]\", \"\", \"A\", lstcount())", "locstring_insertparam(\"t\", \"A\", lstcount())",
                             "locstring_getstring(lstcount())", "objmsg_add(o, \"k\", \"e\", lstcount())"}) {
        SCOPED_TRACE(text);
        gRuns = 0;
        runScript(run, text);
        EXPECT_EQ(gRuns, 1);
    }
    EXPECT_EQ(param(as<qx::locString>(runScript(run, "locstring(\"Id\", \"[A]\", \"\", \"A\", lstcount())")), u"A"), "text");
}

TEST(LocString, FromIdInsertAndText) {
    scriptcontext run;
    auto fromId = as<qx::locString>(runScript(run, "locstringfromid(\"Msg_Key\")"));
    EXPECT_EQ(u8(fromId.id()), "Msg_Key");

    put(run, u"base", qx::locString(u"Id", u"Size [S] of [N]"));
    auto inserted = as<qx::locString>(runScript(run, "locstring_insertparam(base, \"S\", \"12\")"));
    EXPECT_EQ(param(inserted, u"S"), "12");
    EXPECT_EQ(param(as<qx::locString>(run.parameter(qx::scString(u"base"))), u"S"), "<none>");  // unchanged
    // A localised-string value inserts its resolved text.
    auto nested = as<qx::locString>(
        runScript(run, "locstring_insertparam(base, \"N\", locstring(\"Id2\", \"part [P]\", \"\", \"P\", \"7\"))"));
    EXPECT_EQ(param(nested, u"N"), "part 7");

    EXPECT_EQ(u8(as<qx::string>(runScript(run, "locstring_getstring(locstring_insertparam(base, \"S\", \"1\"))"))),
              "Size 1 of [N]");
    EXPECT_EQ(u8(as<qx::string>(runScript(run, "locstring_getstring(\"plain text\")"))), "plain text");
    EXPECT_EQ(u8(as<qx::string>(runScript(run, "locstring_getstring(locstring_insertparam(\"Hi [X]\", \"X\", \"you\"))"))),
              "Hi you");
}

TEST(LocString, MessagesOnObjects) {
    auto o = memoryObject::create();
    scriptcontext run;
    put(run, u"o", ref(o));
    const int32_t count = o->refCount();
    const std::pair<const char*, int> severities[] = {{"Error", 2}, {"error", 2}, {"warning", 1}, {"W", 1}, {"info", 0}, {"x", 0}};
    for (auto [word, number] : severities) {
        SCOPED_TRACE(word);
        const std::string text = std::string("objmsg_add(o, \"k\", \"") + word + "\", \"Plain [T]\")";
        runScript(run, text.c_str());
        const auto list = o->messageList();
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].severity, number);
        EXPECT_EQ(u8(list[0].text.string()), "Plain [T]");
    }
    runScript(run, "objmsg_add(o, \"k2\", \"e\", locstring(\"Id\", \"Bad [T]\", \"\", \"T\", \"value\"))");
    ASSERT_EQ(o->messageList().size(), 2u);
    EXPECT_EQ(u8(o->messageList()[1].text.string()), "Bad value");
    EXPECT_EQ(u8(o->messageList()[1].text.id()), "Id");

    runScript(run, "objmsg_remove(o, \"k\")");
    ASSERT_EQ(o->messageList().size(), 1u);
    EXPECT_EQ(u8(o->messageList()[0].key), "k2");
    runScript(run, "objmsg_remove(o, \"unknown\")");
    EXPECT_EQ(o->messageList().size(), 1u);
    EXPECT_EQ(o->refCount(), count);
}

// Each value that cannot be had fails the call with its own text; nothing is added or removed.
TEST(LocString, ValuesThatCannotBeHad) {
    auto o = memoryObject::create();
    scriptcontext run;
    put(run, u"o", ref(o));
    put(run, u"nothing", qx::genericValue());
    put(run, u"plain", qx::string(u"x"));
    const std::pair<const char*, const char*> rows[] = {
        {"locstring(nothing, \"d\")", "Error retrieving message-id"},
        {"locstring(\"i\", nothing)", "Error retrieving message-default"},
        {"locstringfromid(nothing)", "Error retrieving message-id"},
        {"locstring_insertparam(nothing, \"a\", \"b\")", "Error retrieving string"},
        {"locstring_insertparam(\"\", \"a\", \"b\")", "Error retrieving string"},
        {"locstring_insertparam(\"t\", nothing, \"b\")", "Error retrieving parameter id"},
        {"locstring_insertparam(\"t\", \"a\", nothing)", "Error retrieving parameter value"},
        {"locstring_insertparam(\"t\", \"a\", o)", "Error retrieving parameter value"},
        {"locstring_getstring(nothing)", "Error retrieving string"},
        {"locstring_getstring(o)", "Error retrieving string"},
        {"objmsg_add(nothing, \"k\", \"e\", \"m\")", "Error retrieving object (1)"},
        {"objmsg_add(plain, \"k\", \"e\", \"m\")", "Error retrieving object (1)"},
        {"objmsg_add(o, nothing, \"e\", \"m\")", "Error retrieving message-id"},
        {"objmsg_add(o, \"k\", nothing, \"m\")", "Error retrieving message-severity"},
        {"objmsg_add(o, \"k\", \"e\", nothing)", "Error retrieving message-text"},
        {"objmsg_add(o, \"k\", \"e\", o)", "Error retrieving message-text"},
        {"objmsg_remove(nothing, \"k\")", "Error retrieving object"},
        {"objmsg_remove(plain, \"k\")", "Error retrieving object"},
        {"objmsg_remove(o, nothing)", "Error retrieving message-id"},
    };
    runScript(run, "objmsg_add(o, \"kept\", \"w\", \"m\")");
    for (auto [text, failure] : rows) EXPECT_EQ(failureOf(run, text), failure) << text;
    ASSERT_EQ(o->messageList().size(), 1u);
    EXPECT_EQ(u8(o->messageList()[0].key), "kept");
    EXPECT_EQ(parseFailureOf("objmsg_add(o, \"k\", \"e\")"),
              "Error parsing objmsg_add(o, \"k\", \"e\") | Error parsing objmsg_add(...) | objmsg_add: Number of parameters < 4");
}
