// Field statements against in-memory host objects: typed get and set over every type,
// the go-ahead operand, arrays, generic reads, the field test.
#include "test_obj_support.h"

using namespace qx::script;
using namespace objtest;

namespace {

// Runs the field statements against an in-memory host object and checks both sides: what the
// script gets back and what the host has stored. Each test starts from its own fieldRun, which
// ties one object to one context under the variable name o. Tests then list fields on the object
// directly, run a script, and read the field back without going through a script. roundTrip takes
// one type through refusal, forced write, normal write and read.
struct fieldRun {
    // Declared before the context and therefore destroyed after it, so this reference outlives the
    // variable that the constructor puts into the context.
    qx::refPtr<memoryObject> o = memoryObject::create();
    scriptcontext run;
    fieldRun() { put(run, u"o", ref(o)); }
};

// The value travels as a typed variable, not as script text, so nothing is lost on the way: the
// final comparison is exact even for 0.1. The steps depend on their order, because the first set
// must meet a field the host does not list and the later ones need the field that the go-ahead
// created.
template <class T>
void roundTrip(const std::string& word, const T& value, const std::type_info& stored) {
    SCOPED_TRACE(word);
    fieldRun f;
    put(f.run, u"v", value);
    const std::string set = "obj_set<" + word + ">(o, \"f\", v)";
    EXPECT_EQ(failureOf(f.run, set.c_str()), "field \"f\" not found within object");
    // The refusal must come before any write; an error reported after storing would show here.
    EXPECT_TRUE(f.o->fieldValue(u"f").isEmpty());

    // The go-ahead operand writes the field the host does not list yet.
    const std::string setAnyway = "obj_set<" + word + ">(o, \"f\", v, \"true\")";
    runScript(f.run, setAnyway.c_str());
    // Compares the type the host received, which need not be the type named in the script: "long"
    // arrives as int.
    EXPECT_EQ(f.o->fieldValue(u"f").type(), stored);

    // Once listed, no go-ahead is needed; the result is left as it was.
    scripttest::stmtPtr s = scripttest::parse(set.c_str());
    // A set delivers nothing, so a result that goes in with "keep" has to come out with it.
    qx::genericValue result(qx::string(u"keep"));
    s->exec(f.run, result);
    EXPECT_EQ(u8(as<qx::string>(result)), "keep");

    const std::string get = "obj_get<" + word + ">(o, \"f\")";
    EXPECT_TRUE(as<T>(runScript(f.run, get.c_str())) == value);
}

} // namespace

// Several values are chosen so that a detour through another type would change them. 65535 does
// not fit a short, whose limit is 32767, and 4000000000 does not fit an int, whose limit is
// 2147483647. 0.1 has no exact binary form, so passing it through float would show. The date is a
// leap day, and the text holds a percent sign that must come back as a plain character.
TEST(ObjFields, EveryTypeRoundTrips) {
    roundTrip<bool>("bool", true, typeid(bool));
    roundTrip<short>("short", short(-12), typeid(short));
    roundTrip<int>("int", -123456, typeid(int));
    roundTrip<qx::long32>("long", qx::long32(-7654321), typeid(int));  // the one 32-bit setter
    roundTrip<unsigned short>("ushort", static_cast<unsigned short>(65535), typeid(unsigned short));
    roundTrip<unsigned int>("uint", 4000000000u, typeid(unsigned int));
    roundTrip<qx::ulong32>("ulong", qx::ulong32(4000000001u), typeid(qx::ulong32));
    roundTrip<float>("float", 1.5f, typeid(float));
    roundTrip<double>("double", 0.1, typeid(double));
    roundTrip<qx::string>("string", qx::string(u"text %s"), typeid(qx::string));
    roundTrip<qx::date>("date", qx::date(2024, 2, 29), typeid(qx::date));
    roundTrip<qx::time>("time", qx::time(13, 45, 10), typeid(qx::time));
    roundTrip<qx::timestamp>("timestamp", qx::timestamp(qx::date(2000, 1, 1), qx::time(0, 0, 1)), typeid(qx::timestamp));
}

// Without a type argument both directions work in text: the int 42 is read as "42", and "43" is
// written although the field held a number before.
TEST(ObjFields, NoTypeArgumentReadsAndWritesText) {
    fieldRun f;
    f.o->putField(u"n", qx::genericValue(42));
    EXPECT_EQ(u8(as<qx::string>(runScript(f.run, "obj_get(o, \"n\")"))), "42");
    runScript(f.run, "ctxt_set(o, \"n\", \"43\")");
    EXPECT_EQ(u8(as<qx::string>(f.o->fieldValue(u"n"))), "43");
}

// The field holds the text "17" and the statement asks for an int, so the value is converted on
// reading and the old result text is gone.
TEST(ObjFields, GetReplacesTheResultType) {
    fieldRun f;
    f.o->putField(u"n", qx::genericValue(qx::string(u"17")));
    scripttest::stmtPtr s = scripttest::parse("obj_get<int>(o, \"n\")");
    qx::genericValue result(qx::string(u"old"));
    s->exec(f.run, result);
    EXPECT_EQ(as<int>(result), 17);
}

TEST(ObjFields, SetConvertsOrPassesTheValue) {
    fieldRun f;
    f.o->putField(u"d", qx::genericValue(0.0));
    put(f.run, u"exact", 0.1);
    runScript(f.run, "obj_set<double>(o, \"d\", exact)");
    EXPECT_EQ(as<double>(f.o->fieldValue(u"d")), 0.1);
    runScript(f.run, "obj_set<double>(o, \"d\", \"2.5\")");
    EXPECT_EQ(as<double>(f.o->fieldValue(u"d")), 2.5);
    EXPECT_EQ(failureOf(f.run, "obj_set<double>(o, \"d\", \"abc\")"), "unable to retrieve value for field \"d\" (2)");
    put(f.run, u"nothing", qx::genericValue());
    EXPECT_EQ(failureOf(f.run, "obj_set<double>(o, \"d\", nothing)"), "unable to retrieve value for field \"d\" (2)");
    EXPECT_EQ(as<double>(f.o->fieldValue(u"d")), 2.5);
}

// The field receives a bool, not the object: true for a reference that holds one, false for a null
// reference. A null reference is thus a valid value here, unlike a text, which is no reference at
// all.
TEST(ObjFields, RefWritesWhetherItHoldsAnObject) {
    fieldRun f;
    f.o->putField(u"linked", qx::genericValue(false));
    auto other = memoryObject::create();
    put(f.run, u"other", ref(other));
    put(f.run, u"none", objectRef());
    runScript(f.run, "obj_set<ref>(o, \"linked\", other)");
    EXPECT_TRUE(as<bool>(f.o->fieldValue(u"linked")));
    runScript(f.run, "obj_set<ref>(o, \"linked\", none)");
    EXPECT_FALSE(as<bool>(f.o->fieldValue(u"linked")));
    EXPECT_EQ(failureOf(f.run, "obj_set<ref>(o, \"linked\", \"text\")"), "unable to retrieve value for field \"linked\" (2)");
}

// The field is looked up before the value operand is evaluated. With the order reversed, tmark()
// would run and leave its mark in the context even though nothing can be written.
TEST(ObjFields, MissingFieldStopsBeforeTheValue) {
    fieldRun f;
    EXPECT_EQ(failureOf(f.run, "obj_set(o, \"f\", tmark())"), "field \"f\" not found within object");
    EXPECT_FALSE(f.run.hasParameter(qx::scString(u"marked")));
    // A go-ahead that does not read as bool counts as no.
    EXPECT_EQ(failureOf(f.run, "obj_set(o, \"f\", \"v\", \"perhaps\")"), "field \"f\" not found within object");
    EXPECT_EQ(failureOf(f.run, "obj_set(o, \"f\", \"v\", \"false\")"), "field \"f\" not found within object");
    // Neither the unreadable go-ahead nor the "false" one may have created the field.
    EXPECT_TRUE(f.o->fieldValue(u"f").isEmpty());
}

TEST(ObjFields, HostRefusesTheWrite) {
    fieldRun f;
    f.o->putField(u"f", qx::genericValue(1));
    // The field is listed and "2" converts to int, so the only thing left to refuse the write is
    // the host.
    f.o->setConstant(u"f", true);
    EXPECT_EQ(failureOf(f.run, "obj_set<int>(o, \"f\", \"2\")"), "error calling the objects set-method");
    EXPECT_EQ(as<int>(f.o->fieldValue(u"f")), 1);
}

TEST(ObjFields, GetterRefusals) {
    fieldRun f;
    f.o->putField(u"word", qx::genericValue(qx::string(u"abc")));
    EXPECT_EQ(failureOf(f.run, "obj_get<int>(o, \"word\")"), "error calling the objects get-method for field word");
    // A typed or text read of an unknown field is an error, whereas the generic read of the same
    // name gives an empty value.
    EXPECT_EQ(failureOf(f.run, "obj_get(o, \"missing\")"), "error calling the objects get-method for field missing");
    // A field-name operand that fails is the empty name, which this host does not know.
    EXPECT_EQ(failureOf(f.run, "obj_get(o, tfail(x))"), "error calling the objects get-method for field ");
}

// The three spellings reach the same read, and the type argument of ctxt_getarray has no effect:
// with <int> the second element is still the text "b". Elements keep their own types instead of
// being brought to a common one.
TEST(ObjFields, ArrayFields) {
    fieldRun f;
    f.o->putField(u"list", qx::genericValue(std::vector<qx::genericValue>{qx::genericValue(1), qx::genericValue(qx::string(u"b"))}));
    f.o->putField(u"word", qx::genericValue(qx::string(u"abc")));
    for (const char* text : {"obj_get<array>(o, \"list\")", "ctxt_getarray(o, \"list\")", "ctxt_getarray<int>(o, \"list\")"}) {
        SCOPED_TRACE(text);
        auto list = as<std::vector<qx::genericValue>>(runScript(f.run, text));
        // Must end the test on a wrong size, as the next lines index the elements.
        ASSERT_EQ(list.size(), 2u);
        EXPECT_EQ(as<int>(list[0]), 1);
        EXPECT_EQ(u8(as<qx::string>(list[1])), "b");
    }
    EXPECT_EQ(failureOf(f.run, "ctxt_getarray(o, \"word\")"), "error calling the objects get-method for field word");
    // An object that offers just the plain field interface is not enough for an array read and is
    // refused like an operand that is no object.
    auto plain = memoryObject::create(memoryObject::fields);
    put(f.run, u"plain", ref(plain));
    EXPECT_EQ(failureOf(f.run, "ctxt_getarray(plain, \"list\")"), "unable to retrieve object");
}

// No type is named, so the value comes back in the type the host stored, int for one field and
// date for the other.
TEST(ObjFields, GenericReads) {
    fieldRun f;
    f.o->putField(u"n", qx::genericValue(7));
    f.o->putField(u"when", qx::genericValue(qx::date(2023, 5, 1)));
    EXPECT_EQ(as<int>(runScript(f.run, "obj_get<generic>(o, \"n\")")), 7);
    EXPECT_TRUE(as<qx::date>(runScript(f.run, "obj_get<Generic>(o, \"when\")")) == qx::date(2023, 5, 1));
    // Nothing written by the host: an empty value and no error.
    scripttest::stmtPtr s = scripttest::parse("obj_get<generic>(o, \"missing\")");
    // Starts with a 5 so that the check can tell a result that was emptied from one that was never
    // touched.
    qx::genericValue result(5);
    s->exec(f.run, result);
    EXPECT_TRUE(result.isEmpty());
}

TEST(ObjFields, HasField) {
    fieldRun f;
    f.o->putField(u"f", qx::genericValue(1));
    EXPECT_TRUE(as<bool>(runScript(f.run, "obj_has(o, \"f\")")));
    EXPECT_TRUE(as<bool>(runScript(f.run, "ctxt_has(o, \"f\")")));
    // An unknown name is an answer, false, and not a failure; failures are kept for operands that
    // cannot be read.
    EXPECT_FALSE(as<bool>(runScript(f.run, "obj_has(o, \"g\")")));
    put(f.run, u"n", 5);
    EXPECT_EQ(failureOf(f.run, "obj_has(n, \"f\")"), "Error retrieving object");
    put(f.run, u"list", std::vector<qx::genericValue>{});
    EXPECT_EQ(failureOf(f.run, "obj_has(o, list)"), "Error retrieving fieldname");
    // A parameter that throws passes its own failure on.
    EXPECT_EQ(failureOf(f.run, "obj_has(o, tfail(x))"), "x");
}

// An int, a null reference, an object without the field interface and a text all end in the same
// message, whichever type the statement reads or writes.
TEST(ObjFields, ObjectOperandWithoutAnObject) {
    fieldRun f;
    put(f.run, u"n", 5);
    put(f.run, u"none", objectRef());
    auto noFields = memoryObject::create(memoryObject::messages);
    put(f.run, u"other", ref(noFields));
    for (const char* text : {"obj_get(n, \"f\")", "obj_get(none, \"f\")", "obj_get(other, \"f\")", "obj_set(none, \"f\", \"v\")",
                             "obj_get<generic>(n, \"f\")", "obj_get<array>(\"text\", \"f\")"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf(f.run, text), "unable to retrieve object");
    }
}

TEST(ObjFields, ReferenceCountsReturnAfterEveryScript) {
    fieldRun f;
    auto other = memoryObject::create();
    put(f.run, u"other", ref(other));
    f.o->putField(u"f", qx::genericValue(1));
    f.o->putField(u"list", qx::genericValue(std::vector<qx::genericValue>{}));
    // Counted after both variables are set, so what the context holds is part of the expected
    // number.
    const int32_t oCount = f.o->refCount(), otherCount = other->refCount();
    for (const char* text : {"obj_get<int>(o, \"f\")", "obj_set<int>(o, \"f\", \"3\")", "obj_set<ref>(o, \"f\", other)",
                             "obj_get<generic>(o, \"f\")", "obj_get<array>(o, \"list\")", "obj_has(o, \"f\")",
                             "obj_get<int>(o, \"missing\")", "obj_set(o, \"missing\", \"v\")", "obj_has(o, tfail(x))",
                             "obj_get(other, tfail(x))"}) {
        SCOPED_TRACE(text);
        try {
            // The returned value is dropped at the end of this statement, before the counts are
            // read. Some of these scripts are meant to fail, and a failure has to release its
            // references just as a success does, so the exception is swallowed and the check still
            // runs.
            runScript(f.run, text);
        } catch (const qx::exception&) {
        }
        EXPECT_EQ(f.o->refCount(), oCount);
        EXPECT_EQ(other->refCount(), otherCount);
    }
}
