// The execution error texts of the host-object, condition and localised-string modules, in one table.
#include "qx/conditions.h"
#include "test_obj_support.h"

using namespace qx::script;
using namespace objtest;

// Pins the failure texts of the object, condition and localised-string statements, and how an
// exception from the host travels through them. The first test prepares one context with operands
// that are each wrong in their own way, then runs a table of scripts against it and compares the
// detail as well as the reference counts. The second makes the host throw for one name and follows
// the cause chain down to the host's own text. Both work on memoryObject, so the fields, relations
// and refusals a script meets are set up in the test itself.
TEST(ObjErrors, EveryExecutionText) {
    auto o = memoryObject::create();
    auto bare = memoryObject::create(0);  // offers no interface but unknown
    auto restrictionsOnly = memoryObject::create(memoryObject::restrictions);
    o->putField(u"word", qx::genericValue(qx::string(u"abc")));
    o->putField(u"d", qx::genericValue(1.0));
    // A listed field whose value converts but whose write is refused: obj_set<int> with "2" gets
    // past the lookup and the conversion, so the error left is the one for the set-method.
    o->putField(u"fixed", qx::genericValue(1));
    o->setConstant(u"fixed", true);
    // The relation is known but holds no object. That separates "parent", where the lookup
    // succeeds and a later operand fails, from "x", which is not found at all.
    o->putRelation(u"parent", nullptr);
    o->addRelated(u"kids", nullptr);
    o->setTransientData(u"foreign", ref(bare).get());

    scriptcontext run;
    put(run, u"o", ref(o));
    put(run, u"bare", ref(bare));
    put(run, u"ro", ref(restrictionsOnly));
    // An int is no object, an empty array converts to neither a text nor a bool, and the last two
    // are an empty value and a condition pointer that holds nothing. Each stops a statement at a
    // different operand.
    put(run, u"n", 5);
    put(run, u"list", std::vector<qx::genericValue>{});
    put(run, u"nothing", qx::genericValue());
    put(run, u"nocond", qx::sharedPtr<qx::conditions::condition>());

    // Numbered texts tell apart refusals that otherwise read alike. For the this-pointer, an int
    // operand gives (1), an object with no interface but unknown gives (2), and one that offers
    // just restrictions gives (3) when obj_isfieldvalid needs more. Operands are read from left to
    // right in these rows, so a bad one is paired with good ones before it.
    const std::pair<const char*, const char*> cases[] = {
        // fields
        {"obj_get(n, \"word\")", "unable to retrieve object"},
        {"obj_get(bare, \"word\")", "unable to retrieve object"},
        {"obj_get<int>(o, \"word\")", "error calling the objects get-method for field word"},
        {"ctxt_getarray(o, \"word\")", "error calling the objects get-method for field word"},
        {"obj_set(o, \"nope\", \"v\")", "field \"nope\" not found within object"},
        {"obj_set(o, \"d\", tval(tfail(value)))", "value"},
        {"obj_set<double>(o, \"d\", \"abc\")", "unable to retrieve value for field \"d\" (2)"},
        {"obj_set<int>(o, \"fixed\", \"2\")", "error calling the objects set-method"},
        {"obj_has(n, \"word\")", "Error retrieving object"},
        {"obj_has(o, list)", "Error retrieving fieldname"},
        // relations and transient data
        {"obj_getrelation(bare, \"parent\")", "unable to retrieve object"},
        {"obj_getrelation(o, \"x\")", "relation \"x\" not found"},
        {"obj_getrelation(o, \"parent\", list)", "Unable to retrieve deletionstatus"},
        {"obj_getrelation(o, \"kids\")", "Error retrieving relation \"kids\""},
        {"obj_setrelation(o, \"parent\", n)", "unable to retrieve relation"},
        {"obj_setrelation(o, \"kids\")", "pObject->setRelation failed"},
        {"obj_hastransientdata(o, list)", "unable to retrieve name"},
        {"obj_gettransientdata(o, \"none\")", "Error executing getTransientData"},
        {"obj_gettransientdata(o, \"foreign\")", ""},
        {"obj_settransientdata(bare, \"x\", \"v\")", "unable to retrieve object"},
        // field state
        {"obj_label(n, \"f\")", "Error retrieving this-pointer (1)"},
        {"obj_label(bare, \"f\")", "Error retrieving this-pointer (2)"},
        {"obj_isfieldvalid(ro, \"f\")", "Error retrieving this-pointer (3)"},
        {"obj_label(o, list)", "Error retrieving fieldname"},
        {"obj_setrestriction(o, \"f\", list)", "Error retrieving restriction"},
        // conditions
        {"condition_create(list)", "Error retrieving conditionstring"},
        {"condition_create(\"<<\")", "Error parsing conditionstring"},
        {"condition_istrue(nocond, \"1\")", "Error retrieving condition"},
        // localised strings and messages
        {"locstring(list, \"d\")", "Error retrieving message-id"},
        {"locstring(\"id\", list)", "Error retrieving message-default"},
        {"locstringfromid(list)", "Error retrieving message-id"},
        {"locstring_getstring(\"\")", "Error retrieving string"},
        {"locstring_insertparam(\"t\", list, \"v\")", "Error retrieving parameter id"},
        {"locstring_insertparam(\"t\", \"p\", list)", "Error retrieving parameter value"},
        {"objmsg_add(n, \"k\", \"e\", \"m\")", "Error retrieving object (1)"},
        {"objmsg_add(nothing, \"k\", \"e\", \"m\")", "Error retrieving object (1)"},
        {"objmsg_add(bare, \"k\", \"e\", \"m\")", "Given object does not provide a messages-interface"},
        {"objmsg_add(o, list, \"e\", \"m\")", "Error retrieving message-id"},
        {"objmsg_add(o, \"k\", \"\", \"m\")", "Error retrieving message-severity"},
        {"objmsg_add(o, \"k\", \"e\", list)", "Error retrieving message-text"},
        {"objmsg_remove(n, \"k\")", "Error retrieving object"},
        {"objmsg_remove(ro, \"k\")", "Given object does not provide a messages-interface"},
        {"objmsg_remove(o, list)", "Error retrieving message-id"},
    };
    // Taken once the variables and the transient data are in place, since those may hold
    // references of their own. From here on a row has to give back what it took, although it ends
    // in a failure.
    const int32_t counts[] = {o->refCount(), bare->refCount(), restrictionsOnly->refCount()};
    for (auto [text, detail] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(failureOf(run, text), detail);
        // The counts are compared after every row and the loop goes on, so when several rows
        // report a wrong count, the first one reported is the script that leaked or released too
        // much.
        EXPECT_EQ(o->refCount(), counts[0]);
        EXPECT_EQ(bare->refCount(), counts[1]);
        EXPECT_EQ(restrictionsOnly->refCount(), counts[2]);
    }
    o->clearReferences();
}

// A host operation that throws: its exception reaches the caller unchanged as the innermost
// link of the failure, from every statement that asks the host about the name.
TEST(ObjErrors, HostExceptionsPassOnUnchanged) {
    auto o = memoryObject::create();
    o->putField(u"bad", qx::genericValue(1));
    o->putRelation(u"bad", nullptr);
    o->failOn(u"bad", u"host: the part is locked");
    scriptcontext run;
    put(run, u"o", ref(o));
    for (const char* text : {
             "obj_has(o, \"bad\")", "ctxt_has(o, \"bad\")", "obj_get<int>(o, \"bad\")", "obj_get(o, \"bad\")",
             "obj_get<generic>(o, \"bad\")", "obj_get<timestamp>(o, \"bad\")", "ctxt_getarray(o, \"bad\")",
             "obj_set<int>(o, \"bad\", \"1\")", "obj_set<double>(o, \"bad\", \"1.5\")", "ctxt_set<bool>(o, \"bad\", \"1\")",
             "obj_set<ref>(o, \"bad\", o)", "obj_getrelation(o, \"bad\")", "obj_setrelation(o, \"bad\", o)",
             "obj_getrelations(o, \"bad\")", "obj_hastransientdata(o, \"bad\")", "obj_gettransientdata(o, \"bad\")",
             "obj_settransientdata(o, \"bad\", \"v\")", "obj_isenabled(o, \"bad\")", "obj_label(o, \"bad\")",
             "obj_isfieldvalid(o, \"bad\")", "obj_triggerfieldchange(o, \"bad\")",
             "objmsg_add(o, \"bad\", \"e\", \"text\")", "objmsg_remove(o, \"bad\")"}) {
        SCOPED_TRACE(text);
        try {
            runScript(run, text);
            // Reached only if the script did not throw. It records the failure without leaving the
            // loop, so the remaining statements are still tried.
            ADD_FAILURE() << "no exception";
        } catch (const qx::exception& e) {
            // Statements wrap what they catch, so the host's text sits at the end of the cause
            // chain. The pointer leads into the caught exception and is valid only inside this
            // handler.
            const qx::exception* innermost = &e;
            while (innermost->cause()) innermost = innermost->cause();
            EXPECT_EQ(u8(innermost->text()), "Unexpected error: host: the part is locked");
        }
    }
    // Other names and a lifted failure work as before.
    o->putField(u"other", qx::genericValue(2));
    EXPECT_EQ(scripttest::textOf(runScript(run, "obj_get<int>(o, \"other\")")), "2");
    // An empty text lifts the failure. The field then reads 1, the value it was given at the
    // start: the refused writes, among them 1.5, left nothing behind.
    o->failOn(u"bad", u"");
    EXPECT_EQ(scripttest::textOf(runScript(run, "obj_get<int>(o, \"bad\")")), "1");
}
