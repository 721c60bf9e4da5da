// Block variables, parameters, global context variables (own and lent) and signals.
#include <gtest/gtest.h>
#include "testModule.h"

using namespace qx::script;
using scripttest::u8;

namespace {
qx::genericValue str(const char16_t* s) { return qx::genericValue(qx::string(s)); }
using scripttest::textOf;
const qx::scString X(u"x"), P(u"par_ncfile"), G(u"g");
} // namespace

// A block finds its own names and those of the contexts around it, and takes its variables with it
// when it is destroyed. The braces in this test therefore set the lifetimes being checked.
TEST(Contexts, BlockVariablesEndWithTheirBlock) {
    scriptcontext run;
    EXPECT_TRUE(run.createVariable(u"top", str(u"t")));
    {
        codecontext block(&run);
        EXPECT_TRUE(block.createVariable(X, str(u"1")));
        EXPECT_EQ(textOf(block.variable(X)), "1");
        EXPECT_EQ(textOf(block.variable(u"top")), "t");
        {
            codecontext inner(&block);
            // The refused create leaves the value at "1". The assignment then reaches outwards to
            // the enclosing block, which is why "3" is still there after the inner block has
            // ended.
            EXPECT_FALSE(inner.createVariable(X, str(u"2")));  // no shadowing
            EXPECT_TRUE(inner.setVariable(X, str(u"3")));        // assigns the enclosing block's
        }
        EXPECT_EQ(textOf(block.variable(X)), "3");
    }
    EXPECT_FALSE(run.hasVariable(X));
    EXPECT_THROW(run.variable(X), variableNotFoundException);
    EXPECT_TRUE(run.hasVariable(u"top"));
}

// The shared pointer keeps the value alive on its own, so an address taken from a block stays
// readable after the block is destroyed.
TEST(Contexts, AddressOutlivesTheBlock) {
    scriptcontext run;
    qx::sharedPtr<qx::genericValue> p;
    {
        codecontext block(&run);
        block.createVariable(X, str(u"1"));
        p = block.variableAddress(X);
        *p = str(u"2");  // writing through the address changes the variable
        EXPECT_EQ(textOf(block.variable(X)), "2");
    }
    ASSERT_TRUE(p);
    EXPECT_EQ(textOf(*p), "2");
}

TEST(Contexts, ParametersAndGlobalsAreVisibleButNotAssignable) {
    scriptcontext run;
    run.setParameter(P, str(u"nc"));
    run.setGlobalContextVariable(G, str(u"glob"));
    codecontext block(&run);
    EXPECT_EQ(textOf(block.variable(P)), "nc");
    EXPECT_EQ(textOf(block.variable(G)), "glob");
    EXPECT_TRUE(block.hasVariable(P));
    // A name that is already visible as a parameter or a global context variable can't be created
    // as a block variable, so a script can't hide either by accident.
    EXPECT_FALSE(block.createVariable(P, str(u"x")));
    EXPECT_FALSE(block.createVariable(G, str(u"x")));
    // Assignment looks for block variables and answers false for a parameter. The parameter must
    // still read "nc" afterwards, so the refusal has no side effect.
    EXPECT_FALSE(block.setVariable(P, str(u"changed")));
    EXPECT_EQ(textOf(run.parameter(P)), "nc");
    EXPECT_TRUE(block.hasParameter(P));
    EXPECT_TRUE(block.hasGlobalContextVariable(G));
    // The two kinds are kept apart: a global context variable is readable through variable(), but
    // it doesn't count as a parameter.
    EXPECT_FALSE(block.hasParameter(G));
}

TEST(Contexts, BlockVariableHidesParameter) {
    scriptcontext run;
    codecontext block(&run);
    // The order matters. The variable has to exist before the parameter and the global get the
    // same name, because createVariable refuses a name that is already visible as one of them.
    block.createVariable(X, str(u"var"));
    run.setParameter(X, str(u"par"));
    run.setGlobalContextVariable(X, str(u"glob"));
    EXPECT_EQ(textOf(block.variable(X)), "var");
    // At the outermost level parameters come before global context variables.
    run.setParameter(u"pg", str(u"par"));
    run.setGlobalContextVariable(u"pg", str(u"glob"));
    EXPECT_EQ(textOf(block.variable(u"pg")), "par");
}

TEST(Contexts, ParametersSetReplaceDelete) {
    scriptcontext run;
    // The const reference selects the const overload, which has to throw and find values in the
    // same way as the other one.
    const scriptcontext& constRun = run;
    EXPECT_THROW(run.parameter(P), parameterNotFoundException);
    EXPECT_THROW(constRun.parameter(P), parameterNotFoundException);
    EXPECT_TRUE(run.setParameter(P, str(u"a")));
    // This address is taken before the second set. Reading "b" through it shows that the value
    // object was kept and only its content changed.
    qx::sharedPtr<qx::genericValue> before = run.parameterAddress(P);
    EXPECT_TRUE(run.setParameter(P, str(u"b")));
    EXPECT_EQ(textOf(constRun.parameter(P)), "b");
    EXPECT_EQ(textOf(*before), "b");  // replaced in place
    EXPECT_TRUE(run.deleteParameter(P));
    EXPECT_TRUE(run.deleteParameter(P));  // a missing name is no error
    EXPECT_FALSE(run.hasParameter(P));
    // After a delete the address is null, whereas parameter() throws for a missing name. Callers
    // who only want to look can use the address.
    EXPECT_FALSE(run.parameterAddress(P));
}

TEST(Contexts, FreshContextHasNoGlobals) {
    scriptcontext run;
    const codecontext& asConst = run;
    EXPECT_THROW(run.globalContextVariable(G), globalVarNotFoundException);
    EXPECT_THROW(asConst.globalContextVariable(G), globalVarNotFoundException);
    EXPECT_FALSE(run.globalContextVariableAddress(G));
    EXPECT_FALSE(run.hasGlobalContextVariable(G));
    // The first set succeeds although the context had no globals. Asking for another name
    // afterwards still throws the same exception as before, so callers needn't tell "no set" from
    // "no such name".
    EXPECT_TRUE(run.setGlobalContextVariable(G, str(u"1")));
    EXPECT_THROW(run.globalContextVariable(u"other"), globalVarNotFoundException);
    EXPECT_EQ(textOf(asConst.globalContextVariable(G)), "1");
}

TEST(Contexts, LentGlobals) {
    // A lender without a set lends none, and the borrower cannot make one later.
    {
        scriptcontext lender;
        scriptcontext borrower;
        // The context passed as argument is the borrower. As the lender has nothing to lend yet,
        // the borrower is left unable to store globals, and the lender's later set doesn't reach
        // it.
        lender.initScriptContext(borrower);
        EXPECT_FALSE(borrower.setGlobalContextVariable(G, str(u"1")));
        lender.setGlobalContextVariable(G, str(u"1"));
        EXPECT_FALSE(borrower.hasGlobalContextVariable(G));
        EXPECT_FALSE(borrower.setGlobalContextVariable(G, str(u"2")));
    }
    // A set lent through a block is shared; the borrower's end leaves it alone.
    scriptcontext lender;
    // The set must exist before it is lent, in contrast to the case above.
    lender.setGlobalContextVariable(G, str(u"1"));
    {
        codecontext block(&lender);
        scriptcontext borrower;
        block.initScriptContext(borrower);
        EXPECT_EQ(textOf(borrower.globalContextVariable(G)), "1");
        EXPECT_TRUE(borrower.setGlobalContextVariable(G, str(u"2")));
        // A context takes a set once. A second call is an error even when it comes from the same
        // lender.
        EXPECT_THROW(block.initScriptContext(borrower), qx::unexpectedErrorException);  // already has a set
    }
    // The borrower is destroyed by now. Reading "2" here shows both that its write went into the
    // lender's set and that its end didn't delete that set.
    EXPECT_EQ(textOf(lender.globalContextVariable(G)), "2");
}

TEST(Contexts, Signals) {
    scriptcontext run;
    codecontext block(&run);
    const qx::scString& brk = scriptcontext::breaksignal();
    EXPECT_FALSE(block.scriptSignal(brk));
    EXPECT_TRUE(block.setScriptSignal(brk, qx::genericValue()));
    // The signal was set through the block but is seen in the outer context, and the block's clear
    // removes it there too. This lets a statement deep inside end a loop further out.
    EXPECT_TRUE(run.scriptSignal(brk));
    block.clearScriptSignal(brk);
    EXPECT_FALSE(run.scriptSignal(brk));
    block.clearScriptSignal(brk);  // clearing a signal that is not pending is harmless

    EXPECT_EQ(u8(scriptcontext::returnparam().string()), "#return#");
    EXPECT_EQ(u8(scriptcontext::breaksignal().string()), "#breaksignal#");
    EXPECT_EQ(u8(scriptcontext::continuesignal().string()), "#continuesignal#");
    EXPECT_EQ(u8(scriptcontext::breakallsignal().string()), "#breakallsignal#");
    // Each call gives the same object, so a reference to a signal name, such as brk above, can be
    // kept.
    EXPECT_EQ(&scriptcontext::returnparam(), &scriptcontext::returnparam());
}

TEST(Contexts, NullOuterContextIsRefused) {
    scripttest::quietAsserts q;
    // The constructor reports an assert and then throws a bool. The quietAsserts object must
    // already be alive so that the text is collected and can be checked below.
    EXPECT_THROW(codecontext(nullptr), bool);
    ASSERT_EQ(q.texts().size(), 1u);
    EXPECT_NE(q.texts()[0].find(u"mpOuterBlock!=NULL"), qx::string::npos);
}
