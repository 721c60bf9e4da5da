// Control statements: if, while, for_each, break/continue/break-all, return, nullref,
// throwerror, throwmessage, assert, executablepath, messagebox, treatasfunction.
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>
#include "qx/file.h"
#include "qx/system.h"
#include "qxScriptControl.h"
#include "testModule.h"

using namespace qx::script;
using scripttest::parse;
using scripttest::quietAsserts;
using scripttest::u16;
using scripttest::u8;

namespace {

using scripttest::textOf;

// Runs a script in ctx; answers its result value.
qx::genericValue run(scriptcontext& ctx, const char* text) { return scripttest::runIn(ctx, text); }

// Reads the value that return() leaves in the context under the returnparam name. A null address
// gives a marker text, so that "no return ran" can be told from a return of an empty value.
std::string returned(scriptcontext& ctx) {
    auto r = ctx.parameterAddress(scriptcontext::returnparam());
    return r ? textOf(*r) : std::string("<no return>");
}

using scripttest::outcome;

// Each call gets a fresh context, so no variable or pending signal carries over. The answer is
// "ok", "message:" plus the text of a thrown message, or the text of the error chain.
std::string runOutcome(const char* text) {
    scriptcontext ctx;
    return outcome([&] { run(ctx, text); });
}

using scripttest::collection;
using scripttest::item;

// Whether a creation report of exactly this text was made (under quietAsserts).
bool reported(const char16_t* text) {
    const std::vector<qx::string>& texts = quietAsserts::texts();
    return std::any_of(texts.begin(), texts.end(), [&](const qx::string& t) { return t == text; });
}

qx::genericValue objectValue(qx::intrface::unknown* o) {
    return qx::genericValue(qx::intrface::interfaceptr<qx::intrface::unknown>(o));
}

} // namespace

TEST(ControlIf, ChoosesTheBranchByTheCondition) {
    struct row { const char* condition; const char* expected; };
    // The text is converted without regard to case, and "1" and "0" count as well. The row e names
    // a variable that was created without a value.
    for (const row& r : {row{"\"true\"", "then"}, row{"\"FALSE\"", "else"}, row{"\"1\"", "then"},
                         row{"\"0\"", "else"}, row{"e", "else"} /* empty value counts as false */}) {
        scriptcontext ctx;
        // The variable e is created in every row, although just the last one reads it, so that one
        // script pattern serves them all.
        run(ctx, (std::string("{ createvar(e); if(") + r.condition + ", return(\"then\"), return(\"else\")) }").c_str());
        EXPECT_EQ(returned(ctx), r.expected) << r.condition;
    }
}

TEST(ControlIf, ConditionErrorsAndBranchForms) {
    quietAsserts q;
    EXPECT_NE(runOutcome("if(\"abc\", return(1))").find("error converting \"abc\" to bool"), std::string::npos);
    // Both branches are empty, so this shows only that reading the object as a bool raises no
    // error, not which way it went.
    EXPECT_NE(runOutcome("if(nullref(), {}, {})").find("ok"), std::string::npos);  // an object reads as bool

    EXPECT_TRUE(parse("if(\"true\", {})"));
    EXPECT_TRUE(parse("if(\"true\", {}, {})"));
    // For a branch of if, "{}" is an empty block but "{ }" with a blank is refused. A loop body is
    // more lenient, as the table for loops below shows.
    EXPECT_THROW(parse("if(\"true\", { })"), errParsingException);
    EXPECT_THROW(parse("if(\"true\")"), errParsingException);
    EXPECT_TRUE(reported(u"_if::createFrom: number of parameters < 2"));
    EXPECT_TRUE(reported(u"_if::createFrom: error parsing \"{ }\""));
}

TEST(ControlLoops, BreakAndContinueNeedALoop) {
    quietAsserts q;
    EXPECT_THROW(parse("break()"), errParsingException);
    EXPECT_THROW(parse("continue()"), errParsingException);
    // An if gives no permission of its own: it passes on what surrounds it. The next script
    // therefore parses, because the while outside the if permits the break.
    EXPECT_THROW(parse("if(\"true\", break())"), errParsingException);
    EXPECT_TRUE(parse("while(\"false\", if(\"true\", { break() }))"));
    EXPECT_TRUE(parse("while(\"false\", { continue(); break() })"));
    // The flags alone decide.
    EXPECT_TRUE(parse("continue()", 1));
    // The second argument of parse says what the surrounding code permits: 1 allows continue but
    // not break, 2 allows break.
    EXPECT_THROW(parse("break()", 1), errParsingException);
    EXPECT_TRUE(parse("break()", 2));
}

TEST(ControlLoops, WhileWithBreakRunsOnceAndConsumesTheSignal) {
    scriptcontext ctx;
    // The condition is constant, so the break alone ends the loop. In the single pass n goes from
    // "0" to "1", and the assignment of "2" after the break is skipped.
    run(ctx, "{ createvar(n, \"0\"); while(\"true\", { tmark(); setvar(n, \"1\"); break(); setvar(n, \"2\") }) ;"
             "  return(n) }");
    EXPECT_EQ(returned(ctx), "1");
    // The loop has to clear the signal it reacted to; left pending, it would also end the next
    // loop further out.
    EXPECT_FALSE(ctx.scriptSignal(scriptcontext::breaksignal()));
}

TEST(ControlLoops, WhileRunsUntilTheConditionTurnsFalse) {
    scriptcontext ctx;
    // The condition is evaluated again before each pass: go is "true" at first, the body sets it
    // to "false", and the second check ends the loop.
    run(ctx, "{ createvar(go, \"true\"); createvar(seen, \"no\");"
             "  while(go, { setvar(go, \"false\"); setvar(seen, \"yes\") }); return(seen) }");
    EXPECT_EQ(returned(ctx), "yes");
    // An empty body only evaluates the condition.
    EXPECT_TRUE(parse("while(\"false\", {})"));
    // With an empty body the condition still has to convert to a bool, so "maybe" fails instead of
    // being skipped.
    EXPECT_NE(runOutcome("while(\"maybe\", {})").find("error retrieving condition-result"), std::string::npos);
}

// Only an empty block is an empty body. A body whose text gives no statement was dropped, so a
// loop whose body moves its condition ran for ever, and for_each skipped its statements.
TEST(ControlLoops, ABodyThatGivesNoStatementMustBeAnEmptyBlock) {
    quietAsserts q;
    struct row { const char* script; bool parses; };
    // Blanks and line breaks between the braces still make an empty block. A lone name such as i
    // is no statement, and a doubled semicolon spoils the whole body, even when it stands in a
    // nested block as in the sixth row.
    for (const row& r : {row{"while(\"false\", {})", true}, row{"while(\"false\", { \n })", true},
                         row{"for_each(x, a, {})", true}, row{"while(\"false\", i)", false},
                         row{"while(\"false\", {setvar(i, \"1\");;})", false},
                         row{"while(\"false\", {setvar(i, \"1\"); {createvar(j);;createvar(k)}})", false},
                         row{"for_each(x, a, i)", false}, row{"for_each(x, a, {setvar(i, \"1\");;})", false},
                         row{"while(issmaller<int>(i, \"3\"), { setvar(i, add<int>(i, \"1\"));; })", false}}) {
        if (r.parses) EXPECT_TRUE(parse(r.script)) << r.script;
        else EXPECT_THROW(parse(r.script), errParsingException) << r.script;
    }
    // The report quotes the text of the body alone, not of the whole loop.
    EXPECT_TRUE(reported(u"_while::createFrom: error parsing \"i\""));
    EXPECT_TRUE(reported(u"for_each::createFrom: error parsing \"{setvar(i, \"1\");;}\""));
}

TEST(ControlLoops, ContinueInTheInnerLoopLeavesTheOuterOne) {
    scriptcontext ctx;
    // The inner loop runs once and its continue skips the assignment of "inner". If the signal
    // were still pending after the inner loop, the outer body would stop there too and after would
    // remain "no".
    run(ctx, "{ createvar(outer, \"true\"); createvar(inner, \"true\"); createvar(after, \"no\");"
             "  while(outer, { setvar(outer, \"false\");"
             "     while(inner, { setvar(inner, \"false\"); continue(); setvar(after, \"inner\") });"
             "     setvar(after, \"outer\") });"
             "  return(after) }");
    EXPECT_EQ(returned(ctx), "outer");
}

TEST(ControlLoops, BreakAllEndsEveryLoopAndStaysPending) {
    scriptcontext ctx;
    // Created without braces, so the variable belongs to ctx itself and can be read once the loops
    // of the second run have ended.
    run(ctx, "createvar(after, \"no\")");
    run(ctx, "while(\"true\", { while(\"true\", tsig(breakall)); setvar(after, \"yes\") })");
    EXPECT_EQ(textOf(ctx.variable(u"after")), "no");
    // Unlike break, break-all isn't consumed by the loops it ends. The inner loop has to leave it
    // pending, or the outer one, whose condition is constant, would go on.
    EXPECT_TRUE(ctx.scriptSignal(scriptcontext::breakallsignal()));
    EXPECT_FALSE(ctx.scriptSignal(scriptcontext::continuesignal()));
    EXPECT_FALSE(ctx.scriptSignal(scriptcontext::breaksignal()));
}

TEST(ControlLoops, ReturnInsideALoopEndsItWithTheValue) {
    scriptcontext ctx;
    // The statement is executed directly here because the test needs the result argument as well
    // as the return parameter; both must carry "5". The tmark after the loop must not run, which
    // shows that the return ended the enclosing block too.
    auto s = parse("{ while(\"true\", { return(\"5\") }); tmark() }");
    qx::genericValue r;
    s->exec(ctx, r);
    EXPECT_EQ(textOf(r), "5");
    EXPECT_EQ(returned(ctx), "5");
    EXPECT_FALSE(ctx.hasParameter(u"marked"));
}

// A script's own message leaves a loop, or treatasfunction, as an error of that statement with
// no cause (its text shows the message); outside them it passes unchanged.
TEST(ControlLoops, AMessageBecomesAnErrorOfTheLoopWithoutCause) {
    // The statement's own error, and exec's link of the same statement over it: nothing below.
    const auto loopError = [](const std::string& text) {
        // Both links quote the same script, so the expected text is one link written twice. The
        // thrown message shows up only because it is part of that quoted script.
        const std::string link = "Error executing script \"" + text + "\" ";
        return link + " | " + link;
    };
    for (const char* script : {"while(\"true\", { throwmessage(\"stop here\") })", "for_each(x, a, { throwmessage(x) })",
                               "treatasfunction({ throwmessage(\"m\") })"}) {
        scriptcontext ctx;
        // The array needs one element so that the body of for_each runs and throws; the other two
        // scripts don't use it.
        run(ctx, "createvar(a, createarray())");
        run(ctx, "addtoarray(a, \"1\")");
        EXPECT_EQ(outcome([&] { run(ctx, script); }), loopError(script));
    }
    // The loop over an empty array has ended when the message is thrown, so the message passes as
    // it is. The block around it doesn't turn it into an error.
    EXPECT_EQ(runOutcome("{ createarray(); for_each(x, createarray(), {}) ; throwmessage(\"top\") }"), "message:top");
    // In contrast to a message, a real error from the body keeps its own text in the chain, below
    // the link of the loop.
    const std::string err = runOutcome("while(\"true\", { tfail(\"deep\") })");
    EXPECT_NE(err.find("Error executing script \"while"), std::string::npos) << err;
    EXPECT_NE(err.find("(\"deep\")"), std::string::npos) << err;
}

TEST(ControlForEach, WalksACopyOfTheArray) {
    scriptcontext ctx;
    // Each pass appends "more" to the array being walked, so a walk over the array itself would
    // never reach its end. The copy has three elements, hence three passes. Changing e afterwards
    // must not alter what was already added to seen.
    run(ctx, "{ createvar(a, createarray()); addtoarray(a, \"x\"); addtoarray(a, \"y\"); addtoarray(a, \"z\");"
             "  createvar(seen, createarray());"
             "  for_each(e, a, { addtoarray(seen, e); setvar(e, \"changed\"); addtoarray(a, \"more\") });"
             "  return(seen) }");
    auto r = ctx.parameterAddress(scriptcontext::returnparam());
    ASSERT_TRUE(r);
    const auto* seen = r->ptr<std::vector<qx::genericValue>>();
    ASSERT_NE(seen, nullptr);
    ASSERT_EQ(seen->size(), 3u);
    EXPECT_EQ(textOf((*seen)[0]), "x");
    EXPECT_EQ(textOf((*seen)[2]), "z");
}

TEST(ControlForEach, WalksHostIteratorsAndGivesEveryReferenceBack) {
    struct row { int count; bool iterable; const char* body; int iterations; int firstCalls; };
    // Each row gives the number of items, whether the object can be iterated, the body, the
    // expected passes of the body and the expected value of the collection's own passes counter.
    // An object that can't be iterated gives no passes and no error. With a break, one of three
    // items is seen but the walk has still been started once.
    for (const row& r : {row{3, true, "{ tmark(); addtoarray(seen, it) }", 3, 1},
                         row{0, true, "{ addtoarray(seen, it) }", 0, 1},
                         row{3, false, "{ addtoarray(seen, it) }", 0, 0},
                         row{3, true, "{}", 0, 0},  // no body: no walk at all
                         row{3, true, "{ addtoarray(seen, it); break() }", 1, 1}}) {
        // Counted before the collection exists, so items still alive at the end of the row show up
        // as a difference.
        const int before = item::alive();
        qx::refPtr<collection> coll(new collection(r.count, r.iterable));
        {
            scriptcontext ctx;
            ctx.setParameter(u"coll", objectValue(coll.get()));
            run(ctx, (std::string("{ createvar(seen, createarray()); for_each(it, coll, ") + r.body +
                      "); return(seen) }").c_str());
            // The context sits in its own scope because its parameters and the array seen hold
            // references too; they must be gone before the counts below are compared.
            const auto* seen = ctx.parameterAddress(scriptcontext::returnparam())->ptr<std::vector<qx::genericValue>>();
            ASSERT_NE(seen, nullptr);
            EXPECT_EQ(static_cast<int>(seen->size()), r.iterations) << r.body;
            for (const auto& v : *seen) EXPECT_TRUE(v.is<qx::intrface::interfaceptr<qx::intrface::unknown>>());
        }
        EXPECT_EQ(coll->passes, r.firstCalls) << r.body;
        EXPECT_EQ(item::alive(), before) << r.body;
        // Just the reference held by coll itself may be left, so neither the parameter nor the
        // walk has kept one.
        EXPECT_EQ(coll->refCount(), 1);
    }
}

TEST(ControlForEach, CollectionErrorsAndNames) {
    // A text and an empty variable are both refused, with different messages: the first quotes the
    // text, the second has none to quote.
    EXPECT_NE(runOutcome("for_each(x, \"abc\", {tmark()})").find("error converting \"abc\" to an iterator - object"),
              std::string::npos);
    EXPECT_NE(runOutcome("{ createvar(e); for_each(x, e, {tmark()}) }").find(
                  "error converting variable to an iterator - object"),
              std::string::npos);
    // The loop variable keeps its name as written: Item is not item.
    EXPECT_NE(runOutcome("{ createvar(a, createarray()); addtoarray(a, \"1\"); for_each(Item, a, { getvar(item) }) }")
                  .find("Variable \"item\" not found"),
              std::string::npos);
    EXPECT_EQ(runOutcome("{ createvar(a, createarray()); addtoarray(a, \"1\"); for_each(item, a, { getvar(item) }) }"),
              "ok");
    quietAsserts q;
    EXPECT_THROW(parse("for_each(x, a)"), errParsingException);
}

TEST(ControlMessages, ThrowErrorAndThrowMessage) {
    // The text isn't used as a format, so a percent sign in a message or error comes through
    // unchanged.
    EXPECT_EQ(runOutcome("throwmessage(\"hello %s\")"), "message:hello %s");
    EXPECT_EQ(runOutcome("{ tmark(); { throwmessage(\"nested\"); tmark() } }"), "message:nested");
    const std::string e = runOutcome("throwerror(\"disk %s full\")");
    EXPECT_NE(e.find("disk %s full"), std::string::npos) << e;
    // An empty text counts as a message that couldn't be retrieved. For throwmessage too the
    // outcome is then an error and not a message.
    EXPECT_NE(runOutcome("throwerror(\"\")").find("(Error retrieving throwerror-Message)"), std::string::npos);
    EXPECT_NE(runOutcome("throwmessage(\"\")").find("(Error retrieving throwerror-Message)"), std::string::npos);
    EXPECT_THROW(parse("throwerror()"), errParsingException);
}

namespace {
struct boxCall {
    qx::string text, caption;
    // Starts at -1 because 0 is a style that a real call can pass.
    int style = -1;
    int calls = 0;
};
// The handler is a plain function without a context of its own, so the last call is recorded in
// this one shared object.
boxCall& lastBox() { static boxCall b; return b; }
int answerWith = qx::IDOK;
int fakeBox(void*, const qx::string& text, const qx::string& caption, int style) {
    lastBox().text = text;
    lastBox().caption = caption;
    lastBox().style = style;
    ++lastBox().calls;
    return answerWith;
}
// Installs the fake box and clears the recording, then puts the previous handler back when the
// test ends, also when a failed ASSERT leaves it early. It doesn't reset answerWith.
struct boxHandler {
    boxHandler() { previous = qx::setMessageBoxHandler(&fakeBox); lastBox() = boxCall(); }
    ~boxHandler() { qx::setMessageBoxHandler(previous); }
    qx::messageBoxHandler previous;
};
} // namespace

TEST(ControlMessages, MessageBoxStylesAndAnswers) {
    boxHandler h;
    struct row { const char* call; int answer; int style; const char* result; };
    // The style is the sum of a button kind and an icon: okcancel is 0x01 and warning 0x30, which
    // gives 0x31. Case doesn't matter in these names. Unknown names add nothing, and an answer
    // that is no known button gives an empty text.
    for (const row& r : {row{"messagebox(\"Hi\")", qx::IDOK, 0, "ok"},
                         row{"messagebox(\"Hi\", \"YesNo\", \"Question\")", qx::IDNO, 0x24, "no"},
                         row{"messagebox(\"Hi\", \"okcancel\", \"warning\")", qx::IDCANCEL, 0x31, "cancel"},
                         row{"messagebox(\"Hi\", \"retrycancel\", \"hand\")", qx::IDRETRY, 0x15, "retry"},
                         row{"messagebox(\"Hi\", \"yesnocancel\", \"asterisk\")", qx::IDYES, 0x43, "yes"},
                         row{"messagebox(\"Hi\", \"many\", \"odd\")", 0, 0, ""}}) {
        answerWith = r.answer;
        scriptcontext ctx;
        EXPECT_EQ(textOf(run(ctx, r.call)), r.result) << r.call;
        EXPECT_EQ(lastBox().style, r.style) << r.call;
    }
    // The last call in the table passed no caption, so this is the default one.
    EXPECT_EQ(u8(lastBox().caption), "Calvora");
    scriptcontext ctx;
    run(ctx, "messagebox(\"100% sure\", \"ok\", \"\", \"My Title\")");
    EXPECT_EQ(u8(lastBox().text), "100% sure");
    EXPECT_EQ(u8(lastBox().caption), "My Title");
    // The variable is shared by the tests in this file, and the table left 0 in it.
    answerWith = qx::IDOK;
}

TEST(ControlMessages, BoxesAndAssertsOffByGlobalVariable) {
    boxHandler h;
    quietAsserts q;
    // Both spellings of the name must switch the boxes and asserts off.
    for (const char16_t* name : {u"scriptMessagebox", u"scriptmessagebox"}) {
        scriptcontext ctx;
        ctx.setGlobalContextVariable(name, qx::genericValue(qx::string(u"false")));
        // The name missing is defined nowhere, so evaluating it would raise an error. Reaching the
        // return shows that the arguments aren't even evaluated when the output is off.
        EXPECT_EQ(textOf(run(ctx, "{ messagebox(missing); assert(missing); return(\"done\") }")), "done");
    }
    EXPECT_EQ(lastBox().calls, 0);
    EXPECT_TRUE(quietAsserts::texts().empty());

    scriptcontext ctx;
    run(ctx, "assert(\"50% done\")");
    ASSERT_EQ(quietAsserts::texts().size(), 1u);
    EXPECT_EQ(u8(quietAsserts::texts()[0]), "50% done");
    // Without the global variable the argument is evaluated, and the unknown name fails.
    EXPECT_NE(runOutcome("messagebox(missing)").find("Variable \"missing\" not found"), std::string::npos);
}

TEST(ControlValues, NullRefAndExecutablePath) {
    scriptcontext ctx;
    qx::genericValue n = run(ctx, "nullref()");
    // The value isn't empty: it holds an interface pointer, and it is that pointer which refers to
    // nothing. Code that tests only isEmpty() won't notice a null reference.
    ASSERT_FALSE(n.isEmpty());
    const auto* p = n.ptr<qx::intrface::interfaceptr<qx::intrface::unknown>>();
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(p->isValid());

    // The argument has no effect on the answer, which is a directory object and not a text.
    qx::genericValue d = run(ctx, "executablepath(\"ignored\")");
    const auto* dir = d.ptr<qx::directory>();
    ASSERT_NE(dir, nullptr);
    qx::directory expected;
    ASSERT_TRUE(qx::getModulePath(qx::string(), expected));
    EXPECT_EQ(u8(dir->fullName()), u8(expected.fullName()));
}

TEST(ControlTreatAsFunction, ReturnStaysInsideAndSignalsAreCleared) {
    scriptcontext ctx;
    // The return comes first, so the inner block ends before tsig is reached. The signal case is
    // checked on its own at the end of this test.
    run(ctx, "{ createvar(v, treatasfunction({ return(\"7\"); tsig(break) })); tmark() }");
    // The return ended the inner block only; the enclosing block went on.
    EXPECT_TRUE(ctx.hasParameter(u"marked"));
    // The return parameter has to be removed from the context, or the enclosing block would take
    // it for its own return and stop.
    EXPECT_FALSE(ctx.hasParameter(scriptcontext::returnparam()));

    scriptcontext ctx2;
    // Here the inner value "7" becomes the value of v, and the outer return then hands it on.
    run(ctx2, "{ createvar(v, treatasfunction({ return(\"7\") })); tmark(); return(v) }");
    EXPECT_TRUE(ctx2.hasParameter(u"marked"));
    EXPECT_EQ(returned(ctx2), "7");

    scriptcontext ctx3;
    // Without a return the result is empty when the last statement gives no value; a plain value,
    // as on the next line, is passed through.
    EXPECT_TRUE(run(ctx3, "treatasfunction({ tmark() })").isEmpty());
    EXPECT_EQ(textOf(run(ctx3, "treatasfunction(\"plain\")")), "plain");
    // Signals raised inside are consumed.
    run(ctx3, "treatasfunction(tsig(breakall))");
    EXPECT_FALSE(ctx3.scriptSignal(scriptcontext::breakallsignal()));
}

TEST(ControlTreatAsFunction, ErrorsBecomeItsOwn) {
    // The chain must name treatasfunction as the failing statement and still contain the text of
    // the error raised inside.
    const std::string e = runOutcome("treatasfunction(tfail(\"x\"))");
    EXPECT_NE(e.find("treatasfunction"), std::string::npos) << e;
    EXPECT_NE(e.find("(\"x\")"), std::string::npos) << e;
}

TEST(ControlClone, ClonesShareBodiesAndRunAlike) {
    auto s = parse("{ createvar(a, createarray()); addtoarray(a, \"1\"); addtoarray(a, \"2\");"
                   "  createvar(n, \"0\"); for_each(e, a, { setvar(n, e) });"
                   "  if(\"true\", { while(\"true\", { break() }) }); return(n) }");
    ASSERT_TRUE(s);
    // The cast gives access to the single statements of the block, so each one can be cloned by
    // itself and its text compared.
    const auto* block = dynamic_cast<const compoundstatement*>(s.get());
    ASSERT_NE(block, nullptr);
    for (const auto& child : block->statements()) {
        scripttest::stmtPtr c(child->clone());
        EXPECT_EQ(u8(c->text()), u8(child->text()));
    }
    // The whole block is cloned and only the clone is executed. The loop leaves the last element
    // in n, so "2" shows that the nested bodies work in the clone, including the break inside the
    // while.
    scripttest::stmtPtr copy(s->clone());
    scriptcontext ctx;
    qx::genericValue r;
    copy->exec(ctx, r);
    EXPECT_EQ(textOf(r), "2");
}

// Values of the wrong kind: a loop's condition that is empty or no bool, a message that is no
// text; a failing operand keeps its own error as the cause.
TEST(ControlValues, ValuesOfTheWrongKind) {
    // The second text is looked for inside the error chain, with its parentheses. In the rows with
    // tfail(cause) the operand's own failure must appear, not merely the general message of the
    // statement around it.
    const std::pair<const char*, const char*> rows[] = {
        {"while(\"abc\", {})", "(error retrieving condition-result)"},
        {"while(createarray(), {})", "(error retrieving condition-result)"},
        {"{ createvar(e); while(e, {}) }", "(error retrieving condition-result)"},
        {"if(createarray(), {})", "(error converting variable to bool)"},
        {"throwerror(createarray())", "(Error retrieving throwerror-Message)"},
        {"throwmessage(createarray())", "(Error retrieving throwerror-Message)"},
        {"assert(createarray())", "(Error retrieving assert-Message)"},
        {"messagebox(createarray())", "(Error retrieving messagebox-Message)"},
        {"while(tfail(cause), {})", "\"tfail(cause)\" (cause)"},
        {"for_each(x, tfail(cause), {})", "\"tfail(cause)\" (cause)"},
        {"return(tfail(cause))", "\"tfail(cause)\" (cause)"},
    };
    for (auto [text, failure] : rows) {
        const std::string got = runOutcome(text);
        EXPECT_NE(got.find(failure), std::string::npos) << text << ": " << got;
    }
    // A null reference is accepted as a collection. The empty body doesn't hide errors in the
    // collection: the row with tfail(cause) above has one too and still fails, so the expression
    // is evaluated in any case.
    EXPECT_EQ(runOutcome("for_each(x, nullref(), {})"), "ok");
}
