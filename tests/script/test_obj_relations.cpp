// Relations, walks over related objects, transient data and the value wrapper.
#include "test_obj_support.h"

using namespace qx::script;
using namespace objtest;

namespace {

// Test fixture: o has a single relation "parent" to a, an empty one "none" and a list "kids" with
// a and then b. Scripts get only o and b as parameters, so they can reach a only through the
// relations of o. b has no relations of its own, which the failure cases of SetRelation rely on.
// The tests keep their own pointers to the objects and can check on the host side what a script
// did.
struct relationRun {
    qx::refPtr<memoryObject> o = memoryObject::create();
    qx::refPtr<memoryObject> a = memoryObject::create();
    qx::refPtr<memoryObject> b = memoryObject::create();
    scriptcontext run;
    relationRun() {
        a->putField(u"name", qx::genericValue(qx::string(u"a")));
        b->putField(u"name", qx::genericValue(qx::string(u"b")));
        o->putRelation(u"parent", ref(a).get());
        o->putRelation(u"none", nullptr);
        o->addRelated(u"kids", ref(a).get());
        o->addRelated(u"kids", ref(b).get());
        put(run, u"o", ref(o));
        put(run, u"b", ref(b));
    }
};

// The names of the objects a forward iterator walks over.
std::vector<std::string> walk(const objectRef& object) {
    std::vector<std::string> names;
    qx::intrface::interfaceptr<qx::intrface::forwardIterator> it(object);
    // The marker keeps an object that offers no iterator apart from an iterator without elements,
    // which gives an empty list.
    if (!it.isValid()) return {"<no iterator>"};
    qx::intrface::unknown* element = nullptr;
    // first and next hand out a reference that the caller owns. Each pass gives it to held, which
    // releases it at the end of the pass, and clears element so that the release after the loop
    // cannot drop it a second time.
    for (it->first(&element); !it->atEnd(); it->next(&element)) {
        objectRef held = adoptObject(element);
        element = nullptr;
        qx::intrface::interfaceptr<qx::intrface::fieldaccess> fields(held);
        qx::string name;
        // An element without field access, or without a name, still adds an entry, so the length
        // of the list matches the number of elements walked.
        if (fields.isValid()) fields->getValue(u"name", &name);
        names.push_back(u8(name));
    }
    // Reached with an element only if the iterator handed one out and yet reports its end, in
    // which case the loop body never took it over.
    if (element) element->release();
    return names;
}

} // namespace

TEST(ObjRelations, GetRelation) {
    relationRun r;
    objectRef parent = as<objectRef>(runScript(r.run, "obj_getrelation(o, \"parent\")"));
    // The comparison is by address: the script must return the related object itself. ref casts to
    // fieldaccess first, the same pointer the fixture stored, so both sides are addresses of the
    // same interface.
    EXPECT_EQ(parent.get(), ref(r.a).get());
    EXPECT_EQ(u8(as<qx::string>(runScript(r.run, "obj_get(obj_getrelation(o, \"parent\"), \"name\")"))), "a");
    // An empty relation is an object value holding an empty reference.
    EXPECT_FALSE(as<objectRef>(runScript(r.run, "obj_getrelation(o, \"none\")")).isValid());
    // The deletion status is checked, then not passed on.
    EXPECT_EQ(as<objectRef>(runScript(r.run, "obj_getrelation(o, \"parent\", \"all\")")).get(), ref(r.a).get());
    // A list cannot be read as text, so it stands for an operand of the wrong type. The relation
    // itself exists, which leaves the deletion status as the only cause of the failure.
    put(r.run, u"list", std::vector<qx::genericValue>{});
    EXPECT_EQ(failureOf(r.run, "obj_getrelation(o, \"parent\", list)"), "Unable to retrieve deletionstatus");
    // An unknown name and a relation of the wrong kind fail differently: "other" does not exist,
    // while "kids" exists but was filled through addRelated and cannot be read as a single object.
    EXPECT_EQ(failureOf(r.run, "obj_getrelation(o, \"other\")"), "relation \"other\" not found");
    EXPECT_EQ(failureOf(r.run, "obj_getrelation(o, \"kids\")"), "Error retrieving relation \"kids\"");
}

TEST(ObjRelations, GetRelationsWalks) {
    relationRun r;
    // The counts are taken after the fixture is complete, so they include what the relations and
    // the parameter hold. The inner block ends before they are compared again, because kids must
    // have let go of its iterator by then.
    const int32_t aCount = r.a->refCount(), bCount = r.b->refCount();
    {
        objectRef kids = as<objectRef>(runScript(r.run, "obj_getrelations(o, \"kids\")"));
        EXPECT_EQ(walk(kids), (std::vector<std::string>{"a", "b"}));
        EXPECT_EQ(walk(kids), (std::vector<std::string>{"a", "b"}));  // first starts again
        // A single relation can be walked too and gives one element. The empty one gives a valid
        // iterator that is at its end at once, not a missing iterator.
        EXPECT_EQ(walk(as<objectRef>(runScript(r.run, "obj_getrelations(o, \"parent\")"))), (std::vector<std::string>{"a"}));
        EXPECT_EQ(walk(as<objectRef>(runScript(r.run, "obj_getrelations(o, \"none\")"))), (std::vector<std::string>{}));
    }
    EXPECT_EQ(r.a->refCount(), aCount);
    EXPECT_EQ(r.b->refCount(), bCount);
    EXPECT_EQ(failureOf(r.run, "obj_getrelations(o, \"other\")"), "relation \"other\" not found");
}

TEST(ObjRelations, SetRelation) {
    relationRun r;
    runScript(r.run, "obj_setrelation(o, \"parent\", b)");
    EXPECT_EQ(as<objectRef>(runScript(r.run, "obj_getrelation(o, \"parent\")")).get(), ref(r.b).get());
    // Two operands hand the host an empty object.
    runScript(r.run, "obj_setrelation(o, \"parent\")");
    EXPECT_FALSE(as<objectRef>(runScript(r.run, "obj_getrelation(o, \"parent\")")).isValid());
    // A number is no object, so the new target is refused before the relation of o is touched.
    put(r.run, u"n", 5);
    EXPECT_EQ(failureOf(r.run, "obj_setrelation(o, \"parent\", n)"), "unable to retrieve relation");
    // Setting does not create relations: the name must already exist on the object, for "missing"
    // on o as well as for "parent" on b. "kids" does exist, but the host refuses to set a single
    // object on a list.
    EXPECT_EQ(failureOf(r.run, "obj_setrelation(o, \"missing\", b)"), "relation \"missing\" not found");
    EXPECT_EQ(failureOf(r.run, "obj_setrelation(o, \"kids\", b)"), "pObject->setRelation failed");
    EXPECT_EQ(failureOf(r.run, "obj_setrelation(b, \"parent\", b)"), "relation \"parent\" not found");
    // This object is created with field access only, so the function already fails on its first
    // operand, whatever relation is named.
    auto plain = memoryObject::create(memoryObject::fields);
    put(r.run, u"plain", ref(plain));
    EXPECT_EQ(failureOf(r.run, "obj_getrelation(plain, \"parent\")"), "unable to retrieve object");
}

TEST(ObjRelations, ForEachWalksRelatedObjects) {
    relationRun r;
    const int32_t aCount = r.a->refCount(), bCount = r.b->refCount();
    // Each element marks itself; the loop variable holds the element object.
    runScript(r.run, "for_each(k, obj_getrelations(o, \"kids\"), obj_set<bool>(k, \"visited\", \"true\", \"true\"))");
    // The marks are read from a and b on the host side, which shows that k referred to the related
    // objects and not to copies of them.
    EXPECT_TRUE(as<bool>(r.a->fieldValue(u"visited")));
    EXPECT_TRUE(as<bool>(r.b->fieldValue(u"visited")));
    // Equal counts also show that the loop variable no longer holds the last element once the loop
    // is over.
    EXPECT_EQ(r.a->refCount(), aCount);
    EXPECT_EQ(r.b->refCount(), bCount);
    // An empty relation walks nothing.
    runScript(r.run, "for_each(k, obj_getrelations(o, \"none\"), tmark())");
    EXPECT_FALSE(r.run.hasParameter(qx::scString(u"marked")));
}

TEST(ObjTransient, RoundTrip) {
    relationRun r;
    put(r.run, u"v", 42);
    // Asking for data that was never stored answers false and does not fail. The calls below mix
    // the obj_ and ctxt_ names on purpose: what one stores, the other must find.
    EXPECT_FALSE(as<bool>(runScript(r.run, "obj_hastransientdata(o, \"d\")")));
    runScript(r.run, "obj_settransientdata(o, \"d\", v)");
    EXPECT_TRUE(as<bool>(runScript(r.run, "ctxt_hastransientdata(o, \"d\")")));
    EXPECT_EQ(as<int>(runScript(r.run, "obj_gettransientdata(o, \"d\")")), 42);

    // What is read back is a copy: changing it, or the source, leaves the stored value.
    scripttest::stmtPtr get = scripttest::parse("ctxt_gettransientdata(o, \"d\")");
    qx::genericValue first;
    get->exec(r.run, first);
    *first.ptr<int>() = 7;
    r.run.parameter(qx::scString(u"v")) = qx::genericValue(8);
    qx::genericValue second;
    get->exec(r.run, second);
    // A 7 here would mean that the value read back shares storage with the stored one, an 8 that
    // the stored value still follows the parameter v.
    EXPECT_EQ(as<int>(second), 42);

    // Without a value the host gets an empty object, which this host takes as removal.
    runScript(r.run, "ctxt_settransientdata(o, \"d\")");
    EXPECT_FALSE(as<bool>(runScript(r.run, "obj_hastransientdata(o, \"d\")")));
    // Reading removed data is a failure, unlike the question whether it is there.
    EXPECT_EQ(failureOf(r.run, "obj_gettransientdata(o, \"d\")"), "Error executing getTransientData");
}

TEST(ObjTransient, ObjectsAndForeignData) {
    relationRun r;
    const int32_t bCount = r.b->refCount();
    runScript(r.run, "obj_settransientdata(o, \"peer\", b)");
    EXPECT_EQ(r.b->refCount(), bCount + 1);  // held by the stored wrapper
    // Copying an object value copies the reference, so the script gets back b itself.
    EXPECT_EQ(as<objectRef>(runScript(r.run, "obj_gettransientdata(o, \"peer\")")).get(), ref(r.b).get());
    runScript(r.run, "obj_settransientdata(o, \"peer\")");
    EXPECT_EQ(r.b->refCount(), bCount);  // wrapper gone with its value

    // Data the host stored itself, not through a script, cannot be read back.
    r.o->setTransientData(u"foreign", ref(r.a).get());
    // The empty text means that the script failed without a detail; a run that succeeded would
    // give "<ran>".
    EXPECT_EQ(failureOf(r.run, "obj_gettransientdata(o, \"foreign\")"), "");
    put(r.run, u"list", std::vector<qx::genericValue>{});
    EXPECT_EQ(failureOf(r.run, "obj_hastransientdata(o, list)"), "unable to retrieve name");
    // When the value operand fails, its own detail is the one found along the chain.
    EXPECT_EQ(failureOf(r.run, "obj_settransientdata(o, \"d\", tfail(inner))"), "inner");
    put(r.run, u"n", 1);
    EXPECT_EQ(failureOf(r.run, "obj_hastransientdata(n, \"d\")"), "unable to retrieve object");
    r.o->clearReferences();
}

TEST(ObjTransient, ValueWrapper) {
    auto target = memoryObject::create();
    const int32_t before = target->refCount();
    qx::genericValue source(ref(target));
    // A value holding an object counts as one reference to it.
    EXPECT_EQ(target->refCount(), before + 1);
    {
        objectRef wrapper = wrapValue(source);
        EXPECT_EQ(wrapper->refCount(), 1);
        EXPECT_EQ(target->refCount(), before + 2);  // the wrapper's own copy
        // The assignment releases the reference of source, so target drops from before + 2 to
        // before + 1, and the one left belongs to the wrapper.
        source = qx::genericValue(5);               // later changes of the source do not reach it
        auto* impl = dynamic_cast<qx::ifimpl::intrfaceImpl<qx::ifimpl::gvObjectImpl>*>(wrapper.get());
        ASSERT_NE(impl, nullptr);
        EXPECT_EQ(impl->value().ptr<objectRef>()->get(), ref(target).get());

        // Asking the wrapper for an interface it does not have must leave no reference behind, so
        // the count stays at 1.
        qx::intrface::interfaceptr<qx::intrface::fieldaccess> none(wrapper);
        EXPECT_FALSE(none.isValid());
        EXPECT_EQ(wrapper->refCount(), 1);
        objectRef self{wrapper};
        // queryInterface returns a counted raw pointer: wrapper, self and asked make 3. asked has
        // to be released by hand, while the other two let go at the end of the block.
        qx::intrface::unknown* asked = wrapper->queryInterface(qx::intrface::unknown::interfaceName);
        EXPECT_EQ(asked, wrapper.get());
        EXPECT_EQ(wrapper->refCount(), 3);
        asked->release();
    }
    // Last reference gone: the wrapper and its copy of the value are deleted.
    EXPECT_EQ(target->refCount(), before);
    // An empty value gets a wrapper as well, not an empty reference.
    EXPECT_TRUE(wrapValue(qx::genericValue()).isValid());
}

TEST(ObjRelations, ReferenceCountsReturnAfterEveryScript) {
    relationRun r;
    put(r.run, u"v", 1);
    // The baseline holds for the whole list, so no script may leave behind a reference to o, a or
    // b. The transient value v is a plain number for that reason: storing it adds no reference to
    // these objects.
    const int32_t counts[] = {r.o->refCount(), r.a->refCount(), r.b->refCount()};
    // A relation set and lifted again within one script leaves the counts as they were.
    for (const char* text : {"obj_getrelation(o, \"parent\")", "obj_getrelations(o, \"kids\")",
                             "obj_setrelation(o, \"none\", b); obj_setrelation(o, \"none\")",
                             "obj_getrelation(o, \"kids\")", "obj_settransientdata(o, \"d\", v)",
                             "obj_gettransientdata(o, \"d\")", "obj_settransientdata(o, \"d\")", "obj_hastransientdata(o, \"d\")",
                             "obj_setrelation(o, \"kids\", b)", "obj_gettransientdata(o, \"d\")"}) {
        SCOPED_TRACE(text);
        // Some scripts fail by design, such as reading "kids" as a single relation or the last
        // one, whose data was removed before. The failure is swallowed because the counts must
        // also return after a failed run.
        try {
            runScript(r.run, text);
        } catch (const qx::exception&) {
        }
        EXPECT_EQ(r.o->refCount(), counts[0]);
        EXPECT_EQ(r.a->refCount(), counts[1]);
        EXPECT_EQ(r.b->refCount(), counts[2]);
    }
}

// A clone runs like its original, with operands of its own: it outlives the original, and its
// text is empty as every statement of the object family's copy is.
TEST(ObjRelations, ClonesOfRelationAndTransientStatementsRunAlone) {
    relationRun r;
    put(r.run, u"v", 9);
    struct row {
        const char* text;
        const char* expected;  // the clone's result as text; "" for none
    };
    // The rows share one context and build on each other: the first stores the 9 that the next two
    // read, and setting "parent" to b makes the later rows answer "<b>" where the fixture had a.
    const row rows[] = {
        {"obj_settransientdata(o, \"d\", v)", ""},
        {"obj_hastransientdata(o, \"d\")", "true"},
        {"ctxt_gettransientdata(o, \"d\")", "9"},
        {"obj_setrelation(o, \"parent\", b)", ""},
        {"obj_getrelation(o, \"parent\")", "<b>"},
        {"obj_getrelation(o, \"parent\", \"del\")", "<b>"},
        {"obj_getrelations(o, \"kids\")", "<walk a b>"},
    };
    for (const row& c : rows) {
        SCOPED_TRACE(c.text);
        scripttest::stmtPtr copy;
        {
            scripttest::stmtPtr original = scripttest::parse(c.text);
            ASSERT_TRUE(original);
            // clone hands over a new statement that the caller owns. The original is destroyed at
            // the end of this block, before the copy runs, so an operand shared between them would
            // be left dangling.
            copy.reset(original->clone());
        }
        ASSERT_TRUE(copy);
        EXPECT_EQ(u8(copy->text()), "");
        qx::genericValue result;
        copy->exec(r.run, result);
        std::string got = result.isEmpty() ? "" : scripttest::textOf(result);
        if (const auto* held = result.ptr<objectRef>()) {
            // The expected text selects how an object result is shown. With "<walk" the names are
            // collected through the iterator, so "kids" becomes "<walk a b>"; otherwise the name
            // field is put in angle brackets.
            if (std::string(c.expected).rfind("<walk", 0) == 0) {
                got = "<walk";
                for (const std::string& n : walk(*held)) got += " " + n;
                got += ">";
            } else {
                qx::intrface::interfaceptr<qx::intrface::fieldaccess> fields(*held);
                qx::string name;
                if (fields.isValid()) fields->getValue(u"name", &name);
                got = "<" + u8(name) + ">";
            }
        }
        EXPECT_EQ(got, c.expected);
    }
    r.o->clearReferences();
}
