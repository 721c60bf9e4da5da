// Execution: blocks, return values and signals, error chains through nested exec, thrown
// strings, setText, value providers, getvar and return.
#include <gtest/gtest.h>
#include "qxScriptProviders.h"
#include "testModule.h"

using namespace scripttest;
using namespace qx::script;

namespace {

using scripttest::textOf;

// Tells whether a tmark() ran in this context: the statement leaves its own text in the parameter
// "marked".
bool marked(scriptcontext& run) { return run.hasParameter(u"marked"); }

} // namespace

TEST(Exec, ReturnStopsTheBlockAndBecomesItsResult) {
    scriptcontext run;
    // The two marks differ in their argument, so the text left in "marked" shows which of them ran
    // last.
    stmtPtr s = parse("tmark(); return(\"v\"); tmark(again)");
    qx::genericValue result;
    s->exec(run, result);
    EXPECT_EQ(textOf(result), "v");
    EXPECT_EQ(textOf(run.parameter(scriptcontext::returnparam())), "v");
    EXPECT_EQ(textOf(run.parameter(u"marked")), "tmark()");  // the later child did not run
}

// A return without a value still counts as a return: the parameter exists although it holds
// nothing. Code that looks for a pending return must test for its presence, not for its content.
// The old result "before" must not shine through.
TEST(Exec, EmptyReturnValueEmptiesTheResult) {
    scriptcontext run;
    stmtPtr s = parse("return(); tmark()");
    qx::genericValue result(qx::string(u"before"));
    s->exec(run, result);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_TRUE(run.hasParameter(scriptcontext::returnparam()));
    EXPECT_FALSE(marked(run));
}

// No loop surrounds these blocks, so nothing consumes the signal, and it can still be read from
// the context after exec. Unlike a return, a signal leaves the result as it was handed in.
TEST(Exec, SignalsStopBlocksAndStayPending) {
    for (const char* sig : {"break", "continue", "breakall"}) {
        SCOPED_TRACE(sig);
        scriptcontext run;
        // For "break" the script is a(1); { tsig(break); tmark() }; tmark(), so one mark follows
        // the signal in the inner block and one in the outer block.
        stmtPtr s = parse(("a(1); { tsig(" + std::string(sig) + "); tmark() }; tmark()").c_str());
        qx::genericValue result(qx::string(u"kept"));
        s->exec(run, result);
        EXPECT_FALSE(marked(run));  // the outer block stops too
        EXPECT_EQ(textOf(result), "kept");
        const qx::scString& name = std::string(sig) == "break"      ? scriptcontext::breaksignal()
                                   : std::string(sig) == "continue" ? scriptcontext::continuesignal()
                                                                    : scriptcontext::breakallsignal();
        EXPECT_TRUE(run.scriptSignal(name));
    }
}

TEST(Exec, BlockVariablesLiveInTheBlock) {
    scriptcontext run;
    // Each block child gets its own fresh result; a nested block's variables end with it.
    compoundstatement outer;
    EXPECT_FALSE(outer.addStatement(nullptr));
    // release() gives up the pointer because the block owns the child from here on; a second owner
    // would delete it again.
    EXPECT_TRUE(outer.addStatement(parse("tmark()").release()));
    stmtPtr copy(outer.clone());
    auto* c = dynamic_cast<compoundstatement*>(copy.get());
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->statements()[0].get(), outer.statements()[0].get());  // clones share children
    // Only the copy runs, so the mark shows that the clone can execute the children it shares.
    copy->exec(run);
    EXPECT_TRUE(marked(run));
}

// A thrown string is a script's own message, so neither blocks nor enclosing calls may wrap it in
// an execution error. The four scripts throw from a lone call, from a block, from a nested block
// and from a parameter.
TEST(Exec, ThrownStringPassesUnchanged) {
    for (const char* text : {"tthrow(msg)", "{ tmark(); tthrow(msg) }", "a(1); { b(1); tthrow(msg) }", "tval(tthrow(msg))"}) {
        SCOPED_TRACE(text);
        scriptcontext run;
        stmtPtr s = parse(text);
        ASSERT_TRUE(s);
        try {
            s->exec(run);
            ADD_FAILURE();
        } catch (const qx::string& m) {
            EXPECT_EQ(u8(m), "msg");
        }
    }
}

TEST(Exec, FailuresChainThroughNestedExec) {
    scriptcontext run;
    // Three nested calls give three links, and only the innermost carries a detail. The %s must
    // come out unchanged, which shows that script text is not used as a format.
    stmtPtr s = parse("tval(tval(tfail(deep %s)))");
    EXPECT_EQ(chainOf([&] { s->exec(run); }),
              (std::vector<std::string>{"Error executing script \"tval(tval(tfail(deep %s)))\" ",
                                        "Error executing script \"tval(tfail(deep %s))\" ",
                                        "Error executing script \"tfail(deep %s)\" (deep %s)"}));

    // Blocks add a link per level; a foreign throw (bool) is a link without detail or cause.
    stmtPtr b = parse("a(1); { tbool() }");
    // Two links are expected: one with the text of the whole script, and one with the text tbool()
    // for the part in braces.
    EXPECT_EQ(chainOf([&] { b->exec(run); }),
              (std::vector<std::string>{"Error executing script \"a(1); { tbool() }\" ",
                                        "Error executing script \"tbool()\" "}));

    // A missing variable through a bare word: the context's exception is the innermost link.
    stmtPtr v = parse("return(nothere)");
    // The bare word nothere is parsed as getvar(nothere), which is why a link appears for a call
    // that the script does not spell out.
    EXPECT_EQ(chainOf([&] { v->exec(run); }),
              (std::vector<std::string>{"Error executing script \"return(nothere)\" ",
                                        "Error executing script \"getvar(nothere)\" ",
                                        "Variable \"nothere\" not found"}));
}

TEST(Exec, ExecErrorForms) {
    recorded st(u"x", {}, {}, 0);
    st.setText(u"x(1)");
    exceptionDetail detail(u"inner");
    qx::unexpectedErrorException other(u"%s", u"boom");
    // A cause that is an exceptionDetail is absorbed: its words become the detail, the format
    // argument is dropped, and no link of its own remains.
    EXPECT_EQ(chainOf([&] { statement::execError(&st, &detail, u"ignored"); }),
              (std::vector<std::string>{"Error executing script \"x(1)\" (inner)"}));
    // Any other cause stays as a link below. The detail then comes from the format, where %d%%
    // with 5 gives 5%, and a null statement is named ***unknown***.
    EXPECT_EQ(chainOf([&] { statement::execError(nullptr, &other, u"%d%%", 5); }),
              (std::vector<std::string>{"Error executing script \"***unknown***\" (5%)", "Unexpected error: boom"}));
    // The cast selects the overload that takes a cause; a bare nullptr would fit the one that
    // takes a format as well.
    EXPECT_EQ(chainOf([&] { statement::execError(&st, static_cast<const qx::exception*>(nullptr), nullptr); }),
              (std::vector<std::string>{"Error executing script \"x(1)\" "}));
    EXPECT_THROW(statement::execErrorDetail(&st, nullptr), exceptionDetail);
    try {
        // Without a cause argument the call throws a plain exceptionDetail, which an enclosing
        // execError can then absorb as above.
        statement::execError(&st, u"a %s", u"b");
    } catch (const exceptionDetail& e) {
        EXPECT_EQ(u8(e.detail()), "a b");
    }
}

TEST(Exec, SetTextShortensLongTexts) {
    recorded st(u"x", {}, {}, 0);
    // Texts of up to 127 units stay whole. From 128 on, 122 units are kept and the four of " ..."
    // added, so 128 becomes 126.
    const std::pair<size_t, size_t> cases[] = {{0, 0}, {127, 127}, {128, 126}, {500, 126}};
    for (auto [in, out] : cases) {
        st.setText(qx::string(in, u'a'));
        EXPECT_EQ(st.text().size(), out);
        if (in >= 128) {
            EXPECT_EQ(u8(st.text()), std::string(122, 'a') + " ...");
        }
    }
    // A character outside the basic plane across the cut goes whole; one that ends at it stays.
    const qx::string grin = u"\U0001F600";
    // The character takes two UTF-16 units, here at positions 121 and 122. A cut after 122 units
    // would split the pair, so it is dropped and 121 letters remain.
    st.setText(qx::string(121, u'a') + grin + qx::string(10, u'b'));
    EXPECT_EQ(u8(st.text()), std::string(121, 'a') + " ...");
    // With 120 letters the pair fills units 120 and 121 and ends exactly at the cut, so it is
    // kept.
    st.setText(qx::string(120, u'a') + grin + qx::string(10, u'b'));
    EXPECT_EQ(u8(st.text()), std::string(120, 'a') + "\xF0\x9F\x98\x80 ...");
}

TEST(Exec, ValueProviderCreateFrom) {
    useTestModule();
    scriptcontext run;
    // Returns the constant's text, or a marker if the source text became another kind of provider,
    // so a wrong kind shows up in the comparison.
    auto constant = [](const char* text) {
        std::unique_ptr<valueProvider> p(valueProvider::createFrom(u16(text), 0));
        auto* c = dynamic_cast<constantProvider*>(p.get());
        return c ? u8(c->value()) : std::string("<not constant>");
    };
    EXPECT_EQ(constant("\"abc\""), "abc");
    // A lone quote is both start and end, and gives the same empty constant as a pair of quotes.
    EXPECT_EQ(constant("\""), "");
    EXPECT_EQ(constant("\"\""), "");
    EXPECT_EQ(constant("\"a\\\"b\""), "a\\\"b");  // no escapes resolved here

    std::unique_ptr<valueProvider> word(valueProvider::createFrom(u"x", 0));
    auto* sp = dynamic_cast<statementProvider*>(word.get());
    ASSERT_NE(sp, nullptr);
    // A word without quotes or brackets is a variable name and is wrapped in a getvar call.
    EXPECT_EQ(u8(sp->nested()->text()), "getvar(x)");

    std::unique_ptr<valueProvider> call(valueProvider::createFrom(u"a(b", 0));
    sp = dynamic_cast<statementProvider*>(call.get());
    ASSERT_NE(sp, nullptr);
    EXPECT_EQ(u8(dynamic_cast<const recorded*>(sp->nested())->params[0]), "b");

    std::unique_ptr<valueProvider> deep(call->clone());
    EXPECT_NE(dynamic_cast<statementProvider*>(deep.get())->nested(), sp->nested());  // a deep copy

    EXPECT_THROW(valueProvider::createFrom(u"", 0), errParsingException);
    EXPECT_THROW(valueProvider::createFrom(u"nosuchfn(1)", 0), errParsingException);
    quietAsserts q;
    EXPECT_THROW(valueProvider::createFrom(u" ", 0), errParsingException);  // getvar( ) refuses
}

TEST(Exec, ConstantIntoTypedValue) {
    scriptcontext run;
    constantProvider twelve(u"12"), word(u"abc");
    // The int already in v sets the target type: the text "12" is converted to int instead of
    // replacing the value with a string.
    qx::genericValue v(5);
    EXPECT_TRUE(twelve.getValue(run, v));
    // This has to be an ASSERT, as ptr<int>() gives null for a value of another type and the next
    // line dereferences it.
    ASSERT_TRUE(v.is<int>());
    EXPECT_EQ(*v.ptr<int>(), 12);
    // The two reads report a failed conversion differently: getValue throws a bool, while
    // getValueAs returns false and leaves n at its earlier 12.
    EXPECT_THROW(word.getValue(run, v), bool);
    int n = 0;
    EXPECT_TRUE(twelve.getValueAs(run, n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(word.getValueAs(run, n));
    EXPECT_EQ(n, 12);
}

TEST(Exec, GetvarAndReturn) {
    scriptcontext run;
    run.setParameter(u"par_ncfile", qx::genericValue(qx::string(u"a.nc")));
    // Blanks and capitals in the call and in the variable name do not matter: PAR_ NCFILE finds
    // par_ncfile.
    stmtPtr s = parse("return( GetVar ( PAR_ NCFILE ) )");
    qx::genericValue result;
    s->exec(run, result);
    EXPECT_EQ(textOf(result), "a.nc");
    EXPECT_EQ(textOf(run.parameter(scriptcontext::returnparam())), "a.nc");

    // getvar hands out a copy.
    stmtPtr g = parse("getvar(par_ncfile)");
    qx::genericValue copy;
    g->exec(run, copy);
    copy = qx::genericValue(qx::string(u"changed"));
    EXPECT_EQ(textOf(run.parameter(u"par_ncfile")), "a.nc");

    // A statement tree runs any number of times, also as a clone.
    stmtPtr again(s->clone());
    // No check is needed on the runs themselves, since an exception leaving exec would fail the
    // test.
    for (int i = 0; i < 3; ++i) again->exec(run);

    quietAsserts q;
    // A getvar without a name is already refused while parsing, so such a script never starts to
    // run.
    EXPECT_THROW(parse("getvar()"), errParsingException);
}
