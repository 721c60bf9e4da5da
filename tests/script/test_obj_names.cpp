// The host-object module's vocabulary: every name to its statement class, the type
// dispatch of get and set, and the value-type words.
#include <typeindex>
#include "qxScriptFactories.h"
#include "test_obj_support.h"

using namespace qx::script;
using namespace objtest;

// Checks which statement class each name of the host-object vocabulary produces, which type words
// are accepted, and what is reported when a statement cannot be made. Most checks stop after
// parsing and look at the dynamic type, the kept text or the failure chain; only the clone test
// runs scripts. Some checks bypass the parser and call createScriptObject or objectTypeFromName
// directly, which shows what the factory does itself and what the parser adds. A new name or type
// word needs a row in the matching table.
TEST(ObjNames, EveryNameMakesItsClass) {
    // Names with the prefixes obj_ and ctxt_ share a class where both exist, and a missing type
    // argument means string. Names and type words are accepted in any mix of cases shown here, and
    // with several type arguments the first decides: <int, string> makes the int getter.
    // ctxt_getarray makes the same class with or without a type argument. type_index wraps the
    // type_info because a plain type_info cannot be copied into the rows.
    const struct {
        const char* text;
        std::type_index cls;
    } cases[] = {
        {"obj_has(o, \"f\")", typeid(hasField)},
        {"ctxt_has(o, \"f\")", typeid(hasField)},
        {"obj_get(o, \"f\")", typeid(getFieldValue<qx::string>)},
        {"ctxt_get(o, \"f\")", typeid(getFieldValue<qx::string>)},
        {"obj_get<bool>(o, \"f\")", typeid(getFieldValue<bool>)},
        {"obj_get<short>(o, \"f\")", typeid(getFieldValue<short>)},
        {"obj_get<int>(o, \"f\")", typeid(getFieldValue<int>)},
        {"obj_get<long>(o, \"f\")", typeid(getFieldValue<qx::long32>)},
        {"obj_get<ushort>(o, \"f\")", typeid(getFieldValue<unsigned short>)},
        {"obj_get<uint>(o, \"f\")", typeid(getFieldValue<unsigned int>)},
        {"obj_get<ulong>(o, \"f\")", typeid(getFieldValue<qx::ulong32>)},
        {"obj_get<float>(o, \"f\")", typeid(getFieldValue<float>)},
        {"obj_get<double>(o, \"f\")", typeid(getFieldValue<double>)},
        {"obj_get<string>(o, \"f\")", typeid(getFieldValue<qx::string>)},
        {"obj_get<date>(o, \"f\")", typeid(getFieldValue<qx::date>)},
        {"obj_get<time>(o, \"f\")", typeid(getFieldValue<qx::time>)},
        {"ctxt_get<timestamp>(o, \"f\")", typeid(getFieldValue<qx::timestamp>)},
        {"obj_get<array>(o, \"f\")", typeid(getArrayFieldValue)},
        {"obj_get<generic>(o, \"f\")", typeid(getGenericFieldValue)},
        {"OBJ_GET<GENERIC>(o, \"f\")", typeid(getGenericFieldValue)},
        {"obj_get<INT>(o, \"f\")", typeid(getFieldValue<int>)},
        {"obj_get<int, string>(o, \"f\")", typeid(getFieldValue<int>)},
        {"obj_set(o, \"f\", \"v\")", typeid(setFieldValue<qx::string>)},
        {"ctxt_set(o, \"f\", \"v\")", typeid(setFieldValue<qx::string>)},
        {"obj_set<bool>(o, \"f\", \"v\")", typeid(setFieldValue<bool>)},
        {"obj_set<short>(o, \"f\", \"v\")", typeid(setFieldValue<short>)},
        {"obj_set<int>(o, \"f\", \"v\")", typeid(setFieldValue<int>)},
        {"obj_set<long>(o, \"f\", \"v\")", typeid(setFieldValue<qx::long32>)},
        {"obj_set<ushort>(o, \"f\", \"v\")", typeid(setFieldValue<unsigned short>)},
        {"obj_set<uint>(o, \"f\", \"v\")", typeid(setFieldValue<unsigned int>)},
        {"obj_set<ulong>(o, \"f\", \"v\")", typeid(setFieldValue<qx::ulong32>)},
        {"obj_set<float>(o, \"f\", \"v\")", typeid(setFieldValue<float>)},
        {"obj_set<double>(o, \"f\", \"v\")", typeid(setFieldValue<double>)},
        {"obj_set<string>(o, \"f\", \"v\")", typeid(setFieldValue<qx::string>)},
        {"obj_set<date>(o, \"f\", \"v\")", typeid(setFieldValue<qx::date>)},
        {"obj_set<time>(o, \"f\", \"v\")", typeid(setFieldValue<qx::time>)},
        {"obj_set<timestamp>(o, \"f\", \"v\")", typeid(setFieldValue<qx::timestamp>)},
        {"obj_set<ref>(o, \"f\", \"v\", \"1\")", typeid(setFieldValue<objectRef>)},
        {"ctxt_getarray(o, \"f\")", typeid(getArrayFieldValue)},
        {"ctxt_getarray<int>(o, \"f\")", typeid(getArrayFieldValue)},
        {"obj_getrelation(o, \"r\")", typeid(getRelation)},
        {"obj_getrelations(o, \"r\")", typeid(getRelations)},
        {"obj_setrelation(o, \"r\")", typeid(setRelation)},
        {"obj_hastransientdata(o, \"d\")", typeid(hasTransientData)},
        {"ctxt_hastransientdata(o, \"d\")", typeid(hasTransientData)},
        {"obj_settransientdata(o, \"d\")", typeid(setTransientData)},
        {"ctxt_settransientdata(o, \"d\")", typeid(setTransientData)},
        {"obj_gettransientdata(o, \"d\")", typeid(getTransientData)},
        {"obj_getTransientData(o, \"d\")", typeid(getTransientData)},
        {"ctxt_gettransientdata(o, \"d\")", typeid(getTransientData)},
        {"obj_setrestriction(o, \"f\", \"> 1\")", typeid(obj_setrestriction)},
        {"obj_isfieldvalid(o, \"f\")", typeid(obj_isfieldvalid)},
        {"obj_setenabled(o, \"f\")", typeid(obj_setenabled)},
        {"obj_isenabled(o, \"f\")", typeid(obj_isenabled)},
        {"obj_setdisabled(o, \"f\")", typeid(obj_setdisabled)},
        {"obj_isdisabled(o, \"f\")", typeid(obj_isdisabled)},
        {"obj_setconstant(o, \"f\")", typeid(obj_setconstant)},
        {"obj_isconstant(o, \"f\")", typeid(obj_isconstant)},
        {"obj_setlabel(o, \"f\", \"l\")", typeid(obj_setlabel)},
        {"obj_setlabelswitch(o, \"f\", \"a\", \"b\", \"1\")", typeid(obj_setlabelswitch)},
        {"obj_label(o, \"f\")", typeid(obj_label)},
        {"obj_triggerfieldchange(o, \"f\")", typeid(obj_triggerfieldchange)},
        {"obj_triggerfieldinfochange(o, \"f\")", typeid(obj_triggerfieldinfochange)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        scripttest::stmtPtr s = scripttest::parse(c.text);
        // The pointer is dereferenced next, so a name that makes no statement has to end the test
        // here.
        ASSERT_TRUE(s);
        // typeid on a reference to a polymorphic object gives the class of the object itself;
        // applied to the pointer type, it would give the same answer for every row.
        const statement& made = *s;
        EXPECT_EQ(std::type_index(typeid(made)), c.cls);
        // The text is kept as written, including upper case, although the name was matched without
        // regard to it.
        EXPECT_EQ(u8(s->text()), c.text);
    }
}

// Get and set accept different words: ref can be set but not read, array can be read but not set,
// and generic works for reading only.
TEST(ObjNames, TypeWordsThatMakeNoStatement) {
    // This module declines; no other module takes these names, so the parser reports its error.
    for (const char* text : {"obj_get<ref>(o, \"f\")", "obj_get<vector>(o, \"f\")", "obj_set<array>(o, \"f\", \"v\")",
                             "obj_set<generic>(o, \"f\", \"v\")", "ctxt_set<refs>(o, \"f\", \"v\")", "obj_nothing(o, \"f\")"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseFailureOf(text), "Error parsing " + std::string(text));
    }
    // Two operands satisfy the getter's minimum, so the null results below come from the type word
    // or the name and not from the parameter count. The second operand is script source and keeps
    // its quotes.
    const std::vector<qx::string> params = {u"o", u"\"f\""};
    EXPECT_EQ(createScriptObject(u"obj_get", {u"ref"}, params, 0), nullptr);
    // The parser accepts OBJ_GET, as the class table shows, but the factory does not. Names must
    // therefore be brought to lower case before they reach it; a direct caller has to do so
    // itself.
    EXPECT_EQ(createScriptObject(u"OBJ_GET", {}, params, 0), nullptr);  // the factory itself is exact
    // The beginning of a known name is not enough for a match.
    EXPECT_EQ(createScriptObject(u"obj_ge", {}, params, 0), nullptr);
}

// Zero means that the word names no object type. Case is ignored, but blanks are not trimmed, so "
// int" gives 0. "generic" gives 0 as well, although obj_get accepts it, so the getter has to
// recognise that word apart from this function. Longer words that start like a known one, such as
// "refs", do not match either.
TEST(ObjNames, ObjectTypeWords) {
    const std::pair<const char16_t*, int> cases[] = {
        {u"bool", 1},   {u"short", 2},  {u"int", 3},   {u"long", 4},      {u"ushort", 5}, {u"uint", 6},
        {u"ulong", 7},  {u"float", 8},  {u"double", 9}, {u"string", 10},  {u"date", 11},  {u"time", 12},
        {u"timestamp", 13}, {u"ref", 14}, {u"array", 15}, {u"REF", 14},   {u"Array", 15}, {u"refs", 0},
        {u"generic", 0}, {u"binary", 0}, {u"void", 0},  {u"", 0},         {u" int", 0},
    };
    for (auto [word, number] : cases) {
        SCOPED_TRACE(u8(word));
        EXPECT_EQ(objectTypeFromName(word), number);
    }
}

// Two ways of failing are covered. Some statements send a report to the assertion handler and
// leave the parser with its general message, so the detail is missing from the exception chain.
// The named-parameter functions put the count error into the chain itself. Moving a statement from
// one way to the other means moving its row.
TEST(ObjNames, CreationReports) {
    // Creation failures: the report goes to the assertion handler, the parser names the text.
    const struct {
        const char* text;
        const char* report;
    } cases[] = {
        {"obj_get(o)", "getFieldValue::parse: number of parameters < 2"},
        {"obj_get<generic>(o)", "getFieldValue::parse: number of parameters < 2"},
        {"ctxt_getarray(o)", "getArrayFieldValue::parse: number of parameters < 2"},
        {"obj_set(o, \"f\")", "getFieldValue::parse: number of parameters < 3"},
        {"obj_getrelation(o)", "getRelation::createFrom: number of parameters < 2"},
        {"obj_getrelations(o)", "getRelations::createFrom: number of parameters < 2"},
        {"obj_setrelation(o)", "setRelation::createFrom: number of parameters < 2"},
        {"obj_hastransientdata(o)", "hasTransientData::createFrom: number of parameters < 2"},
        {"obj_gettransientdata(o)", "getTransientData::createFrom: number of parameters < 2"},
        {"obj_settransientdata(o)", "setTransientData::createFrom: number of parameters < 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Has to exist before the parse, as it collects the reports made during its lifetime. A
        // new one for each row keeps an earlier report from passing for this one.
        scripttest::quietAsserts quiet;
        EXPECT_EQ(parseFailureOf(c.text), "Error parsing " + std::string(c.text));
        // Calling back() on an empty list is undefined, so a missing report must end the test
        // first.
        ASSERT_FALSE(quiet.texts().empty());
        EXPECT_EQ(u8(quiet.texts().back()), c.report);
    }
    // Named-parameter functions: the parameter-count error under the function's name.
    const std::pair<const char*, const char*> counts[] = {
        {"obj_has(o)", "has: Number of parameters < 2"},
        {"obj_setlabel(o, \"f\")", "obj_setlabel: Number of parameters < 3"},
        {"obj_setlabelswitch(o, \"f\", \"a\", \"b\")", "obj_setlabelswitch: Number of parameters < 5"},
        {"obj_setenabled(o)", "obj_setenabled: Number of parameters < 2"},
        {"obj_setrestriction(o, \"f\")", "obj_setrestriction: Number of parameters < 3"},
    };
    for (auto [text, inner] : counts) {
        SCOPED_TRACE(text);
        const std::string chain = parseFailureOf(text);
        // Searches the whole chain, because the count error is one link among others. The chain is
        // printed on failure to show what came instead.
        EXPECT_NE(chain.find(inner), std::string::npos) << chain;
    }
}

// Source and clone run in the same context, one after the other, and have to give results of the
// same type. The three scripts cover a field statement and two named-parameter functions, the two
// groups whose clones treat their text differently.
TEST(ObjNames, ClonesRunLikeTheirSource) {
    auto o = memoryObject::create();
    o->putField(u"f", qx::genericValue(qx::string(u"x")));
    scriptcontext run;
    put(run, u"o", ref(o));
    for (const char* text : {"obj_get(o, \"f\")", "obj_has(o, \"f\")", "obj_isenabled(o, \"f\")"}) {
        SCOPED_TRACE(text);
        scripttest::stmtPtr s = scripttest::parse(text);
        scripttest::stmtPtr c(s->clone());
        qx::genericValue a, b;
        s->exec(run, a);
        c->exec(run, b);
        EXPECT_EQ(a.type(), b.type());
    }
    // Field statements lose their text in a clone; the named-parameter functions keep it.
    scripttest::stmtPtr get = scripttest::parse("obj_get(o, \"f\")");
    // The temporary pointer owns the clone until the end of the full expression, so the text is
    // converted before the clone is destroyed.
    EXPECT_EQ(u8(scripttest::stmtPtr(get->clone())->text()), "");
    scripttest::stmtPtr has = scripttest::parse("obj_has(o, \"f\")");
    EXPECT_EQ(u8(scripttest::stmtPtr(has->clone())->text()), "obj_has(o, \"f\")");
}
