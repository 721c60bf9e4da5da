// calvora script --objects/--dump-objects: scripts against host objects from a model file.
#include <gtest/gtest.h>
#include <fstream>
#include <string>
#include <vector>
#include "runProgram.h"
#include "tempFolder.h"

namespace {

// Takes the arguments by value, so putting the program path in front and moving the list on leaves
// the caller's list alone. Tests pass just what follows the program name. Nothing is carried from
// one call to the next except through files, which is why the tests below write a dump to a file
// before reading it back.
programRun runCalvora(std::vector<std::string> args) {
    args.insert(args.begin(), CALVORA_EXE);
    return runProgram(std::move(args));
}

// A plain search that minds letter case. An empty part is found in any text, so a caller needs
// something definite in it for the check to mean anything.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Every field type, field states, relations of both kinds, transient data, a message, an
// object without the messages interface and a field whose host operations throw.
const char* const kModel = R"(<objects start="p">
  <object id="p" class="part">
    <field name="b" type="bool" value="true"/>
    <field name="s" type="short" value="-3"/>
    <field name="i" type="int" value="-70000"/>
    <field name="l" type="long" value="12"/>
    <field name="us" type="ushort" value="65535"/>
    <field name="ui" type="uint" value="4000000000"/>
    <field name="ul" type="ulong" value="7"/>
    <field name="f" type="float" value="0.5"/>
    <field name="d" type="double" value="2.25" label="Depth" restriction="&gt; 0"/>
    <field name="t" type="string" value="text"/>
    <field name="dt" type="date" value="2026-12-13"/>
    <field name="tm" type="time" value="08:30:00"/>
    <field name="ts" type="timestamp" value="2026-12-13 08:30:00"/>
    <field name="r" type="ref" to="q"/>
    <field name="a" type="array"><item type="int" value="1"/><item type="string" value="two"/></field>
    <field name="locked" type="int" value="1" constant="true" disabled="true"/>
    <field name="broken" type="int" value="1" fails="host: record is locked"/>
    <relation name="parent" to="q"/>
    <relation name="kids" many="true"><to id="q"/><to id="p"/></relation>
    <data name="note" type="string" value="kept"/>
    <message key="old" severity="1" id="Msg_Old" default="old [X]"><param name="X" value="x"/></message>
  </object>
  <object id="q" class="job" offers="fields relations">
    <field name="name" type="string" value="J1"/>
  </object>
</objects>
)";

// The order of the members matters: they are initialized as declared, and model writes its file
// into dir, so dir has to stand first. Tests also put their own files, such as again.xml, into the
// same folder.
struct modelRun {
    tempFolder dir;
    std::string model = dir.write("model.xml", kModel);
    // Passes the same model file at each call, so a script starts from the values of kModel
    // whatever an earlier call changed. With dump set, standard output holds the dump after the
    // return value.
    programRun eval(const std::string& script, bool dump = false) const {
        std::vector<std::string> args = {"script", "eval", script, "--objects", model};
        if (dump) args.push_back("--dump-objects");
        return runCalvora(args);
    }
};

} // namespace

// Runs one script per row, so a failure names the one read that went wrong. The scripts turn a
// value into text by returning it, and that text is compared whole.
TEST(ScriptObjects, EveryFieldTypeReads) {
    modelRun m;
    struct row {
        const char* script;
        const char* out;
    };
    // Several values sit where a wrong width or sign would show: -70000 does not fit 16 bits,
    // 65535 would be negative as a signed 16 bit number, and 4000000000 is above 2147483647, the
    // largest signed 32 bit number. 0.5 and 2.25 are exact in binary, so their text has no
    // rounding. The rows that end in J1 go from p to q and read a field there, which shows that
    // the reference leads to the right object.
    const row rows[] = {
        {"return(obj_get<bool>(this, \"b\"))", "true"},
        {"return(obj_get<short>(this, \"s\"))", "-3"},
        {"return(obj_get<int>(this, \"i\"))", "-70000"},
        {"return(obj_get<long>(this, \"l\"))", "12"},
        {"return(obj_get<ushort>(this, \"us\"))", "65535"},
        {"return(obj_get<uint>(this, \"ui\"))", "4000000000"},
        {"return(obj_get<ulong>(this, \"ul\"))", "7"},
        {"return(obj_get<float>(this, \"f\"))", "0.5"},
        {"return(obj_get<double>(this, \"d\"))", "2.25"},
        {"return(obj_get(this, \"t\"))", "text"},
        {"return(obj_get<date>(this, \"dt\"))", "2026-12-13"},
        {"return(obj_get<time>(this, \"tm\"))", "08:30:00"},
        {"return(obj_get<timestamp>(this, \"ts\"))", "2026-12-13 08:30:00"},
        {"return(obj_get(obj_get<generic>(this, \"r\"), \"name\"))", "J1"},
        {"return(ctxt_getarray(this, \"a\"))", "[1, two]"},
        {"return(obj_label(this, \"d\"))", "Depth"},
        {"return(obj_isfieldvalid(this, \"d\"))", "true"},
        {"return(obj_isconstant(this, \"locked\"))", "true"},
        {"return(obj_isenabled(this, \"locked\"))", "false"},
        {"return(obj_get(obj_getrelation(this, \"parent\"), \"name\"))", "J1"},
        {"return(obj_gettransientdata(this, \"note\"))", "kept"},
    };
    for (const row& r : rows) {
        const programRun o = m.eval(r.script);
        EXPECT_EQ(o.code, 0) << r.script << "\n" << o.err;
        EXPECT_EQ(o.out, std::string(r.out) + "\n") << r.script;
    }
}

// Both failures are run errors with exit code 2. The first comes from the fails text of the field
// "broken", which has to reach the user inside the error.
TEST(ScriptObjects, HostExceptionAndMissingInterface) {
    modelRun m;
    programRun o = m.eval("return(obj_get<int>(this, \"broken\"))");
    EXPECT_EQ(o.code, 2);
    EXPECT_TRUE(has(o.err, "host: record is locked")) << o.err;
    // The relation "parent" leads to q, which offers fields and relations but no messages. Getting
    // to the object works, and adding the message to it is what fails.
    o = m.eval("objmsg_add(obj_getrelation(this, \"parent\"), \"k\", \"e\", \"text\")");
    EXPECT_EQ(o.code, 2);
    EXPECT_TRUE(has(o.err, "Given object does not provide a messages-interface")) << o.err;
}

// The dump after a run shows what the script changed, in the form the model was read in.
TEST(ScriptObjects, DumpShowsTheRunsEffect) {
    modelRun m;
    // One run makes a change of each kind, so a single dump can be checked for all of them. The
    // locstring fills [N] with "nut", which gives the text "bad nut" beside the unfilled default,
    // and the severity "error" is dumped as 2.
    const programRun o = m.eval(
        "{ obj_set<int>(this, \"i\", \"5\"); obj_setdisabled(this, \"t\");"
        "  obj_setrelation(this, \"parent\", this); obj_settransientdata(this, \"extra\", \"v\");"
        "  objmsg_add(this, \"new\", \"error\", locstring(\"Msg_New\", \"bad [N]\", \"m.loc\", \"N\", \"nut\"));"
        "  obj_triggerfieldchange(this, \"i\"); return(\"done\") }",
        true);
    EXPECT_EQ(o.code, 0) << o.err;
    // This has to stop the test on failure: without a dump, find('<') below gives npos and substr
    // would throw. The return value comes first and holds no '<', so the first '<' is the start of
    // the dump.
    ASSERT_TRUE(has(o.out, "done\n<objects start=\"p\">")) << o.out;
    // Changed and unchanged parts are both looked for. The field i goes from -70000 to 5, t keeps
    // its value and gains disabled, and parent moves from q to p, while "broken" keeps its fails
    // text and q its offers.
    for (const char* part : {"<field name=\"i\" type=\"int\" value=\"5\" />",
                             "<field name=\"t\" type=\"string\" value=\"text\" disabled=\"true\" />",
                             "<relation name=\"parent\" to=\"p\" />",
                             "<data name=\"extra\" type=\"string\" value=\"v\" />",
                             "<message key=\"new\" severity=\"2\" id=\"Msg_New\" default=\"bad [N]\" file=\"m.loc\" text=\"bad nut\">",
                             "<event kind=\"fieldChanged\" field=\"i\" />",
                             "<field name=\"broken\" type=\"int\" value=\"1\" fails=\"host: record is locked\" />",
                             "<object id=\"q\" class=\"job\" offers=\"fields relations\">"})
        EXPECT_TRUE(has(o.out, part)) << part << "\n" << o.out;

    // The dump reads back as a model and dumps the same.
    const std::string again = m.dir.write("again.xml", o.out.substr(o.out.find('<')));
    // The script changes nothing, so a difference between the two dumps can only come from reading
    // or writing the model. The added message and the event have to survive this too.
    const programRun second = runCalvora({"script", "eval", "return(\"x\")", "--objects", again, "--dump-objects"});
    EXPECT_EQ(second.code, 0) << second.err;
    // The comparison starts at the first '<' because the lines before it differ, "done" in the
    // first run and "x" in this one.
    EXPECT_EQ(second.out.substr(second.out.find('<')), o.out.substr(o.out.find('<')));
}

// What a dump holds beyond plain values reads back as it was: a message nested in a message's
// parameter, and the states of a field that never held a value.
TEST(ScriptObjects, NestedMessagesAndFieldsWithoutValueReadBack) {
    modelRun m;
    // The inner text is filled first: "inner [Q]" becomes "inner deep", which then replaces [P] to
    // give "outer inner deep". The model has no field "ghost"; setting its label is what brings it
    // into the dump.
    const programRun o = m.eval(
        "{ objmsg_add(this, \"k\", \"error\", locstring(\"Msg_A\", \"outer [P]\", \"\", \"P\","
        "  locstring(\"Msg_B\", \"inner [Q]\", \"b.loc\", \"Q\", \"deep\")));"
        "  obj_setlabel(this, \"ghost\", \"Ghost\"); return(\"x\") }",
        true);
    // Stops here on failure, since the substr below throws when there is no dump to find.
    ASSERT_EQ(o.code, 0) << o.err;
    const std::string dumped = o.out.substr(o.out.find('<'));
    ASSERT_TRUE(has(dumped, "text=\"outer inner deep\"")) << dumped;
    ASSERT_TRUE(has(dumped, "<field name=\"ghost\" label=\"Ghost\" />")) << dumped;

    const std::string again = m.dir.write("again.xml", dumped);
    const programRun second = runCalvora({"script", "eval", "return(\"x\")", "--objects", again, "--dump-objects"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_EQ(second.out.substr(second.out.find('<')), dumped);
    // An equal dump does not show how the field behaves. Reading "ghost" from the second model
    // must still be an error, not an empty text, so the field has come back without a value.
    const programRun ghost = runCalvora({"script", "eval", "return(obj_get(this, \"ghost\"))", "--objects", again});
    EXPECT_EQ(ghost.code, 2) << ghost.out;
    EXPECT_TRUE(has(ghost.err, "field ghost")) << ghost.err;
}

// An empty value kept as transient data, alone or as an array item, is dumped without type and
// value, and reads back empty, not as an empty text.
TEST(ScriptObjects, EmptyTransientValuesReadBackEmpty) {
    modelRun m;
    // Used in both runs, so the same question is put to the live objects and to those read back.
    // Array positions count from zero here: the list holds "1" and then the empty value, so
    // arrayelement(l, "1") is the empty one.
    const char* const probe =
        "{ createvar(l, obj_gettransientdata(this, \"list\"));"
        "  return(strcat(isnull(obj_gettransientdata(this, \"none\")), \" \", isnull(arrayelement(l, \"1\")))) }";
    // createvar(e) without a second parameter makes the empty value, which is stored once alone
    // and once as the second item of an array. The probe is a block inside this block, and its
    // return gives the value of the whole run.
    const programRun o = m.eval(
        std::string("{ createvar(e); createvar(a, createarray()); addtoarray(a, \"1\"); addtoarray(a, e);"
                    "  obj_settransientdata(this, \"none\", e); obj_settransientdata(this, \"list\", a); ") +
            probe + " }",
        true);
    ASSERT_EQ(o.code, 0) << o.err;
    ASSERT_TRUE(has(o.out, "true true\n")) << o.out;
    const std::string dumped = o.out.substr(o.out.find('<'));
    ASSERT_TRUE(has(dumped, "<data name=\"none\" />")) << dumped;

    const std::string again = m.dir.write("again.xml", dumped);
    // Runs the probe alone, without the storing steps, so "true true" can come only from what the
    // file held.
    const programRun second = runCalvora({"script", "eval", probe, "--objects", again, "--dump-objects"});
    EXPECT_EQ(second.code, 0) << second.err;
    EXPECT_TRUE(has(second.out, "true true\n")) << second.out;
    EXPECT_EQ(second.out.substr(second.out.find('<')), dumped);
}

// A return value without a text form does not take the dump of the run's effect with it.
TEST(ScriptObjects, DumpFollowsAReturnValueWithoutText) {
    modelRun m;
    // Returning an object is no failure: the exit code stays 0, the notice goes to standard error
    // and the dump to standard output. The changed field shows that the dump was made after the
    // script ran.
    const programRun o = m.eval("{ obj_set<int>(this, \"i\", \"5\"); return(this) }", true);
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_TRUE(has(o.err, "the return value has no text form")) << o.err;
    EXPECT_TRUE(has(o.out, "<field name=\"i\" type=\"int\" value=\"5\" />")) << o.out;
}

// A script of blanks runs nothing; the dump still shows the objects, unchanged.
TEST(ScriptObjects, BlankScriptStillDumpsTheObjects) {
    modelRun m;
    // Supplies the dump to compare with, from a script that returns an empty text and changes
    // nothing. What is printed for the return value is cut off before the comparison.
    const programRun full = m.eval("return(\"\")", true);
    ASSERT_EQ(full.code, 0) << full.err;
    const std::string dumped = full.out.substr(full.out.find('<'));
    for (const char* blank : {"", " \n\t "}) {
        const programRun o = m.eval(blank, true);
        EXPECT_EQ(o.code, 0) << o.err;
        // Compares the whole output, so a blank script must print nothing ahead of the dump, not
        // even a line end.
        EXPECT_EQ(o.out, dumped);
    }
}

// A bad model ends with exit code 4 and a message of the form file:line: reason. A path that
// cannot be used as a model file gets other codes, checked after the loop.
TEST(ScriptObjects, BadModelFilesNameFileLineAndReason) {
    tempFolder dir;
    struct row {
        const char* xml;
        const char* reason;
        int line;
    };
    const row rows[] = {
        {"<objects start=\"a\">\n<object id=\"a\">\n<field name=\"x\" type=\"int\" value=\"seven\"/>\n</object></objects>",
         "\"seven\" is no int", 3},
        {"<objects start=\"a\">\n<object id=\"a\">\n<relation name=\"r\" to=\"zz\"/></object></objects>", "no object \"zz\"", 3},
        {"<objects start=\"b\">\n<object id=\"a\"/>\n</objects>", "no object \"b\" to start with", 1},
        {"<objects start=\"a\">\n<object id=\"a\" offers=\"fields wings\"/>\n</objects>", "unknown interface \"wings\"", 2},
        {"<objects start=\"a\">\n<object id=\"a\"/>\n<object id=\"a\"/></objects>", "a second object \"a\"", 3},
        {"<objects start=\"a\">\n<object id=\"a\">\n<field name=\"x\" type=\"complex\" value=\"1\"/></object></objects>",
         "unknown type \"complex\"", 3},
        {"<objects start=\"a\">\n<object id=\"a\">\n<field name=\"x\" value=\"1\" restriction=\"((\"/></object></objects>",
         "the restriction does not parse", 3},
        {"<objects start=\"a\">\n<object id=\"a\">\n<field name=\"x\" value=\"1\" disabled=\"yes\"/></object></objects>",
         "disabled: \"yes\" is not true or false", 3},
        {"<objects start=\"a\">\n<object id=\"a\">\n<field name=\"x\" value=\"1\" constant=\"TRUE\"/></object></objects>",
         "constant: \"TRUE\" is not true or false", 3},
        {"<objects start=\"a\">\n<object id=\"a\">\n<relation name=\"r\" many=\"2\"><to id=\"a\"/></relation>"
         "</object></objects>",
         "many: \"2\" is not true or false", 3},
        {"<objects start=\"a\">\n<object id=\"a\">\n</objects>", "", 3},
        {"<things/>", "the root element must be <objects>", 1},
    };
    for (const row& r : rows) {
        const std::string file = dir.write("bad.xml", r.xml);
        const programRun o = runCalvora({"script", "eval", "return(1)", "--objects", file});
        EXPECT_EQ(o.code, 4) << r.xml;
        EXPECT_TRUE(has(o.err, file + ":" + std::to_string(r.line) + ": " + r.reason)) << o.err;
    }
    // A model file that is not there is no bad model: the answer of every missing input.
    const programRun none = runCalvora({"script", "eval", "return(1)", "--objects", dir.at("none.xml")});
    EXPECT_EQ(none.code, 2);
    EXPECT_EQ(none.err, "calvora: File " + dir.at("none.xml") + " not found!\n");
    EXPECT_EQ(runCalvora({"script", "eval", "return(1)", "--objects", dir.path}).code, 64);  // not a regular file
    // Asking for a dump without giving a model is wrong usage, with the same code as a folder
    // given as the model.
    EXPECT_EQ(runCalvora({"script", "eval", "return(1)", "--dump-objects"}).code, 64);
}

TEST(ScriptObjects, SwitchesTakeTrueFalseOneAndZero) {
    tempFolder dir;
    // "on" uses 1 for both switches, while "off" uses 0 for one and false for the other. The
    // relation names the same object twice, to show that a repeated target is kept.
    const std::string model = dir.write("switches.xml", R"(<objects start="a">
  <object id="a">
    <field name="on" value="1" disabled="1" constant="1"/>
    <field name="off" value="1" disabled="0" constant="false"/>
    <relation name="kids" many="1"><to id="a"/><to id="a"/></relation>
  </object>
</objects>
)");
    // The loop adds 1 to n for each related object, so two entries for "a" give 2. strcat puts no
    // separator between its parts, hence the expected truetruefalsefalse2.
    const programRun o = runCalvora(
        {"script", "eval",
         "{ createvar(n, \"0\"); for_each(k, obj_getrelations(this, \"kids\"), setvar(n, add<int>(n, \"1\"))); "
         "return(strcat(obj_isdisabled(this, \"on\"), obj_isconstant(this, \"on\"), obj_isdisabled(this, \"off\"), "
         "obj_isconstant(this, \"off\"), n)) }",
         "--objects", model});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "truetruefalsefalse2\n");
}

// Objects that refer to each other through fields are let go at the end (a leak would fail
// the run under the leak checker).
TEST(ScriptObjects, CyclesThroughFieldsAreLetGo) {
    tempFolder dir;
    // There are two cycles: the array "me" refers to its own object as soon as the model is read,
    // and "self" starts without a target until the script points it at the same object.
    const std::string file = dir.write(
        "c.xml", "<objects start=\"a\"><object id=\"a\"><field name=\"me\" type=\"array\"><item type=\"ref\" to=\"a\"/>"
                 "</field><field name=\"self\" type=\"ref\"/></object></objects>");
    const programRun o = runCalvora({"script", "eval", "obj_set<ref>(this, \"self\", this)", "--objects", file});
    EXPECT_EQ(o.code, 0) << o.err;
    // Standard error must be empty as well, so a report written there fails the test even if the
    // exit code is 0.
    EXPECT_EQ(o.err, "");
}

// Found by the fuzz target: a failing name that is also a relation's name (or a second field
// of that name) made the setup itself throw. Failures are set after the setup.
TEST(ScriptObjects, FailingNamesDoNotStopTheSetup) {
    tempFolder dir;
    // The name x is used three times: by a field that fails, by a second field with a state to
    // set, and by a relation. Setting up the later two has to work although x is marked as
    // failing.
    const std::string file = dir.write(
        "f.xml", "<objects start=\"a\"><object id=\"a\"><field name=\"x\" value=\"1\" fails=\"no\"/>"
                 "<field name=\"x\" value=\"2\" disabled=\"true\"/><relation name=\"x\"/></object></objects>");
    const programRun o = runCalvora({"script", "eval", "return(obj_get(this, \"x\"))", "--objects", file});
    // Code 2 is a run error, where a model that could not be set up would give 4. The text "no" is
    // the field's own fails text, so the failure is in force once the script reads x.
    EXPECT_EQ(o.code, 2);
    EXPECT_TRUE(has(o.err, "Unexpected error: no")) << o.err;
}

// The start object can be a named global instead of "this".
TEST(ScriptObjects, StartObjectAsAGlobal) {
    tempFolder dir;
    // The model names the global "Part" and the script asks for part, so the name is found without
    // regard to letter case.
    const std::string file = dir.write(
        "g.xml", "<objects start=\"a\" global=\"Part\"><object id=\"a\"><field name=\"n\" value=\"v\"/></object></objects>");
    const programRun o = runCalvora({"script", "eval", "return(obj_get(part, \"n\"))", "--objects", file});
    EXPECT_EQ(o.code, 0) << o.err;
    EXPECT_EQ(o.out, "v\n");
}
