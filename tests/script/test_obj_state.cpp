// Field-state functions: enabled, constant, labels, restrictions, change notifications.
#include "test_obj_support.h"

using namespace qx::script;
using namespace objtest;

namespace {

// The script parameter and the member o are the same object, so a test can change a state on one
// side and check it on the other. It starts without field values; tests that need one put it there
// first.
struct stateRun {
    qx::refPtr<memoryObject> o = memoryObject::create();
    scriptcontext run;
    stateRun() { put(run, u"o", ref(o)); }
};

} // namespace

TEST(ObjState, EnabledAndDisabled) {
    stateRun s;
    // The steps run in order on one object and the expected state flips with each, so a call that
    // does nothing is noticed. A missing third operand counts as true, "false" and "0" reverse the
    // call, and a text such as "maybe" does not count as false.
    const struct {
        const char* script;
        bool disabled;
    } steps[] = {
        {"obj_setdisabled(o, \"f\")", true},          {"obj_setenabled(o, \"f\")", false},
        {"obj_setenabled(o, \"f\", \"false\")", true}, {"obj_setdisabled(o, \"f\", \"false\")", false},
        {"obj_setenabled(o, \"f\", \"0\")", true},     {"obj_setenabled(o, \"f\", \"maybe\")", false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.script);
        runScript(s.run, step.script);
        // The state is read from the host and through both query functions, which must be exact
        // opposites.
        EXPECT_EQ(s.o->isDisabled(u"f"), step.disabled);
        EXPECT_EQ(as<bool>(runScript(s.run, "obj_isdisabled(o, \"f\")")), step.disabled);
        EXPECT_EQ(as<bool>(runScript(s.run, "obj_isenabled(o, \"f\")")), !step.disabled);
    }
}

TEST(ObjState, Constant) {
    stateRun s;
    s.o->putField(u"f", qx::genericValue(1));
    EXPECT_FALSE(as<bool>(runScript(s.run, "obj_isconstant(o, \"f\")")));
    runScript(s.run, "obj_setconstant(o, \"f\")");
    EXPECT_TRUE(as<bool>(runScript(s.run, "obj_isconstant(o, \"f\")")));
    // The field holds 1 at this point and a constant field refuses the write. Once the flag is
    // lifted, the same script must succeed, which rules out any other cause for the failure.
    EXPECT_EQ(failureOf(s.run, "obj_set<int>(o, \"f\", \"2\")"), "error calling the objects set-method");
    runScript(s.run, "obj_setconstant(o, \"f\", \"false\")");
    runScript(s.run, "obj_set<int>(o, \"f\", \"2\")");
    EXPECT_EQ(as<int>(s.o->fieldValue(u"f")), 2);
}

TEST(ObjState, Labels) {
    stateRun s;
    runScript(s.run, "obj_setlabel(o, \"f\", \"Width [mm]\")");
    EXPECT_EQ(u8(as<qx::string>(runScript(s.run, "obj_label(o, \"f\")"))), "Width [mm]");
    // Only the chosen label is evaluated, and the enabled state stays as it was.
    runScript(s.run, "obj_setlabelswitch(o, \"f\", tfail(never), \"Off\", \"false\")");
    EXPECT_EQ(u8(s.o->getLabel(u"f")), "Off");
    runScript(s.run, "obj_setlabelswitch(o, \"f\", \"On\", tfail(never), \"true\")");
    EXPECT_EQ(u8(s.o->getLabel(u"f")), "On");
    EXPECT_FALSE(s.o->isDisabled(u"f"));
    // A label operand without a value sets the empty label.
    put(s.run, u"nothing", qx::genericValue());
    runScript(s.run, "obj_setlabel(o, \"f\", nothing)");
    EXPECT_EQ(u8(s.o->getLabel(u"f")), "");
    // The result of obj_label replaces whatever the result held.
    scripttest::stmtPtr label = scripttest::parse("obj_label(o, \"g\")");
    // The result starts as a number, so the check sees its type change too. Field "g" never got a
    // label, and the answer is an empty string, not an empty value.
    qx::genericValue result(3);
    label->exec(s.run, result);
    EXPECT_EQ(u8(as<qx::string>(result)), "");
}

TEST(ObjState, RestrictionsThroughIsFieldValid) {
    stateRun s;
    s.o->putField(u"w", qx::genericValue(5));
    // No restriction: valid, without reading the field (a missing field too).
    EXPECT_TRUE(as<bool>(runScript(s.run, "obj_isfieldvalid(o, \"missing\")")));
    runScript(s.run, "obj_setrestriction(o, \"w\", \">= 1 and <= 10\")");
    ASSERT_TRUE(s.o->getRestriction(u"w"));
    EXPECT_EQ(u8(s.o->getRestriction(u"w")->text()), ">= 1 and <= 10");
    EXPECT_TRUE(as<bool>(runScript(s.run, "obj_isfieldvalid(o, \"w\")")));
    // A restriction does not block writing: 11 is stored although it lies outside 1 to 10, and
    // only obj_isfieldvalid reports it.
    runScript(s.run, "obj_set<int>(o, \"w\", \"11\")");
    EXPECT_FALSE(as<bool>(runScript(s.run, "obj_isfieldvalid(o, \"w\")")));

    // The answer goes into the result through its typed assignment.
    scripttest::stmtPtr valid = scripttest::parse("obj_isfieldvalid(o, \"w\")");
    // The result already holds a string, so the boolean answer is converted to the text "false"
    // and the type stays. A list cannot take a boolean, so the statement fails instead of
    // replacing it.
    qx::genericValue asText(qx::string(u"x"));
    valid->exec(s.run, asText);
    EXPECT_EQ(u8(as<qx::string>(asText)), "false");
    qx::genericValue asList(std::vector<qx::genericValue>{});
    EXPECT_THROW(valid->exec(s.run, asList), scriptExecException);

    // A text the condition parser refuses hands the host an empty restriction.
    runScript(s.run, "obj_setrestriction(o, \"w\", \">>\")");
    EXPECT_FALSE(s.o->getRestriction(u"w"));
    // The field still holds 11, so it is valid only because the earlier range is gone and not kept
    // after the refused text.
    EXPECT_TRUE(as<bool>(runScript(s.run, "obj_isfieldvalid(o, \"w\")")));
}

TEST(ObjState, InterfacesTheyNeed) {
    stateRun s;
    // Each object offers a single interface, and the number in the message tells how far the
    // function got: 1 for an operand that is no object, 2 for the first interface missing, 3 for
    // the second. obj_isfieldvalid needs restrictions first and field access after that.
    auto restrictionsOnly = memoryObject::create(memoryObject::restrictions);
    auto fieldsOnly = memoryObject::create(memoryObject::fields);
    put(s.run, u"r", ref(restrictionsOnly));
    put(s.run, u"fo", ref(fieldsOnly));
    put(s.run, u"n", 5);
    // An empty reference is still an object value, so it passes the first check and fails with 2,
    // where the number 5 fails with 1.
    put(s.run, u"none", objectRef());
    EXPECT_EQ(failureOf(s.run, "obj_isfieldvalid(r, \"f\")"), "Error retrieving this-pointer (3)");
    EXPECT_EQ(failureOf(s.run, "obj_isfieldvalid(fo, \"f\")"), "Error retrieving this-pointer (2)");
    EXPECT_EQ(failureOf(s.run, "obj_label(fo, \"f\")"), "Error retrieving this-pointer (2)");
    EXPECT_EQ(failureOf(s.run, "obj_triggerfieldchange(fo, \"f\")"), "Error retrieving this-pointer (2)");
    EXPECT_EQ(failureOf(s.run, "obj_label(n, \"f\")"), "Error retrieving this-pointer (1)");
    EXPECT_EQ(failureOf(s.run, "obj_label(none, \"f\")"), "Error retrieving this-pointer (2)");
    put(s.run, u"list", std::vector<qx::genericValue>{});
    EXPECT_EQ(failureOf(s.run, "obj_label(o, list)"), "Error retrieving fieldname");
    EXPECT_EQ(failureOf(s.run, "obj_setrestriction(o, \"f\", list)"), "Error retrieving restriction");
}

TEST(ObjState, ChangeNotifications) {
    stateRun s;
    runScript(s.run, "obj_triggerfieldchange(o, \"a\")");
    runScript(s.run, "obj_triggerfieldinfochange(o, \"b\")");
    const auto events = s.o->eventList();
    // Each trigger adds exactly one event, in call order. The size is asserted because the lines
    // below index into the list.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].kind, memoryObject::fieldChanged);
    EXPECT_EQ(u8(events[0].field), "a");
    EXPECT_EQ(events[1].kind, memoryObject::fieldInfoChanged);
    EXPECT_EQ(u8(events[1].field), "b");
}

TEST(ObjState, ReferenceCountsReturnAfterEveryScript) {
    stateRun s;
    s.o->putField(u"w", qx::genericValue(5));
    const int32_t count = s.o->refCount();
    for (const char* text : {"obj_setrestriction(o, \"w\", \"> 1\")", "obj_isfieldvalid(o, \"w\")", "obj_setenabled(o, \"w\")",
                             "obj_isenabled(o, \"w\")", "obj_setlabel(o, \"w\", \"l\")", "obj_label(o, \"w\")",
                             "obj_triggerfieldchange(o, \"w\")", "obj_label(o, tfail(x))", "obj_isconstant(o, \"w\")"}) {
        SCOPED_TRACE(text);
        // The row with tfail fails while its operands are being evaluated, when the object may
        // already be held; its count must return as well.
        try {
            runScript(s.run, text);
        } catch (const qx::exception&) {
        }
        EXPECT_EQ(s.o->refCount(), count);
    }
}
