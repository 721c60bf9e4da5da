// The operator factory's choices (statement, nullptr or failure) and the two operator
// templates: operand order, missing operands, storing, cloning, reading variables in place.
#include <typeinfo>
#include "qxScriptFactories.h"
#include "qxScriptOps.h"
#include "test_ops_util.h"

using namespace opstest;
using namespace qx::script;

namespace {

// One call of createScriptOperation with its outcome. A row sets made or failure, not both; with
// both null the factory must return nullptr without throwing.
struct factoryCase {
    const char16_t* name;
    std::vector<qx::string> types;
    // The count can choose the statement: "-" on int gives the unary minus for 1, subtraction for
    // 2 and nullptr for 0 or 3, while "subtract" gives its statement even for 1.
    size_t paramCount;
    const std::type_info* made;  // null: the factory answers nullptr (or fails, see failure)
    const char* failure;         // the diagnostic of a refused statement, else null
};

// Names the expected template instance without building one. The pointer may stay in a table
// because type_info objects live until the program ends.
template <class F> const std::type_info* bin() { return &typeid(binaryoperation<F>); }
template <class F> const std::type_info* un() { return &typeid(unaryoperation<F>); }

// Each operand is the text "1" with its quotes, which parses as a text literal, so the outcome
// hangs on name, types and count alone. With n = 0 the list is empty.
std::vector<qx::string> someParams(size_t n) {
    std::vector<qx::string> p;
    for (size_t i = 0; i < n; ++i) p.push_back(u"\"1\"");
    return p;
}

} // namespace

// Calls the factory directly, so names reach it that the parser would cut or lower-case first,
// such as "<" with a type argument or "ADD".
TEST(OpsFactory, PicksTheStatementOrNullOrFails) {
    // An unfit type ends in one of two ways, depending on the name: add on bool answers nullptr,
    // while bitand on float reports a diagnostic and throws. The functor's type can differ from
    // the script's: abs on short, int and long all use absfunc<qx::long32>.
    const factoryCase cases[] = {
        {u"add", {u"string"}, 2, bin<qx::addfunc<qx::string>>(), nullptr},
        {u"+", {u"double"}, 2, bin<qx::addfunc<double>>(), nullptr},
        {u"add", {u"long"}, 2, bin<qx::addfunc<qx::long32>>(), nullptr},
        {u"add", {u"bool"}, 2, nullptr, nullptr},
        {u"add", {u"nosuchtype"}, 2, nullptr, nullptr},
        {u"subtract", {u"string"}, 2, nullptr, nullptr},
        {u"-", {u"string"}, 2, nullptr, nullptr},
        {u"subtract", {u"int"}, 1, bin<qx::subtractfunc<int32_t>>(), nullptr},
        {u"-", {u"ushort"}, 2, bin<qx::subtractfunc<uint16_t>>(), nullptr},
        {u"-", {u"int"}, 1, un<qx::minusfunc<int32_t>>(), nullptr},
        {u"-", {u"int"}, 3, nullptr, nullptr},
        {u"-", {u"int"}, 0, nullptr, nullptr},
        {u"multiply", {u"date"}, 2, nullptr, nullptr},
        {u"*", {u"ulong"}, 2, bin<qx::multiplyfunc<qx::ulong32>>(), nullptr},
        {u"/", {u"float"}, 2, bin<qx::dividefunc<float>>(), nullptr},
        {u"divide", {u"string"}, 2, nullptr, nullptr},
        {u"maxof", {u"string"}, 2, nullptr, nullptr},
        {u"minof", {u"short"}, 2, bin<qx::minoffunc<int16_t>>(), nullptr},
        {u"bitand", {u"float"}, 2, nullptr, "createScriptOperation: invalid datatype float for bitand"},
        {u"bitor", {u"uint"}, 2, bin<qx::bitorfunc<uint32_t>>(), nullptr},
        {u"bitor", {u"nosuchtype"}, 2, nullptr, "createScriptOperation: invalid datatype nosuchtype for bitor"},
        {u"round", {u"int"}, 2, nullptr, "createScriptOperation: invalid datatype int for round"},
        {u"cutoff", {u"string"}, 2, nullptr, "createScriptOperation: invalid datatype string for cutoff"},
        {u"round", {u"float"}, 2, bin<qx::roundfunc<float, float>>(), nullptr},
        {u"isequal", {u"unknownptr"}, 2, bin<eqfuncIfPointer>(), nullptr},
        {u"==", {u"unknownptr"}, 2, bin<eqfuncIfPointer>(), nullptr},
        {u"!=", {u"unknownptr"}, 2, bin<neqfuncIfPointer>(), nullptr},
        {u"isequal", {u"bool"}, 2, bin<qx::eqfunc<bool, bool>>(), nullptr},
        {u"isequal", {u"binary"}, 2, nullptr, nullptr},
        {u"isequal", {u"array"}, 2, nullptr, nullptr},
        {u"isequal", {u"void"}, 2, nullptr, nullptr},
        {u"isequal", {}, 2, nullptr, "createScriptOperation: missing datatype for isequal"},
        {u"issmaller", {u"bool"}, 2, nullptr, nullptr},
        {u"issmaller", {u"unknownptr"}, 2, nullptr, nullptr},
        {u"<", {u"timestamp"}, 2, bin<qx::smfunc<qx::timestamp, qx::timestamp>>(), nullptr},
        {u">=", {u"string"}, 2, bin<qx::gteqfunc<qx::string, qx::string>>(), nullptr},
        {u"abs", {u"short"}, 1, un<qx::absfunc<qx::long32>>(), nullptr},
        {u"abs", {u"int"}, 1, un<qx::absfunc<qx::long32>>(), nullptr},
        {u"abs", {u"long"}, 1, un<qx::absfunc<qx::long32>>(), nullptr},
        {u"abs", {u"uint"}, 1, nullptr, nullptr},
        {u"minus", {u"ushort"}, 1, nullptr, nullptr},
        {u"minus", {u"uint"}, 1, nullptr, nullptr},
        {u"minus", {u"ulong"}, 1, nullptr, nullptr},
        {u"minus", {u"short"}, 1, un<qx::minusfunc<int16_t>>(), nullptr},
        {u"not", {}, 1, un<qx::notfunc>(), nullptr},
        {u"!", {u"nosuchtype"}, 0, un<qx::notfunc>(), nullptr},
        {u"and", {}, 2, &typeid(_and), nullptr},
        {u"&&", {}, 3, &typeid(_and), nullptr},
        {u"or", {u"int"}, 2, &typeid(_or), nullptr},
        {u"||", {}, 2, &typeid(_or), nullptr},
        {u"and", {}, 1, nullptr, "and::createFrom: invalid number of parameters"},
        {u"&&", {}, 0, nullptr, "and::createFrom: invalid number of parameters"},
        {u"or", {}, 1, nullptr, "or::createFrom: invalid number of parameters"},
        {u"ADD", {u"int"}, 2, nullptr, nullptr},  // the parser lower-cases; the factory folds nothing
        {u"addd", {u"int"}, 2, nullptr, nullptr},
        {u"getvar", {}, 1, nullptr, nullptr},
    };
    for (const factoryCase& c : cases) {
        SCOPED_TRACE(scripttest::u8(c.name) + " types " + std::to_string(c.types.size()) + " params " +
                     std::to_string(c.paramCount));
        // A new collector for each row, so that the count of one text below covers this row's
        // diagnostic only.
        scripttest::quietAsserts quiet;
        // Stays null when the factory throws, because the assignment is then never reached.
        statement* s = nullptr;
        bool threw = false;
        try {
            s = createScriptOperation(c.name, c.types, someParams(c.paramCount), 0);
        } catch (bool) {
            // A refusal is thrown as a plain bool that carries no text; its words are in the
            // collector. An exception of another type is not caught here and fails the test.
            threw = true;
        }
        // Takes ownership before the first ASSERT, since a failing ASSERT leaves the function at
        // once and would leak the statement.
        scripttest::stmtPtr owned(s);
        if (c.failure) {
            EXPECT_TRUE(threw);
            // Must hold before the first text is read on the next line.
            ASSERT_EQ(quiet.texts().size(), 1u);
            EXPECT_EQ(scripttest::u8(quiet.texts()[0]), c.failure);
        } else if (c.made) {
            // Stops here on null, because typeid of a dereferenced null pointer throws
            // std::bad_typeid.
            ASSERT_TRUE(s);
            // Compares the exact dynamic type; a class derived from the expected one would not
            // pass, as it would with dynamic_cast.
            EXPECT_EQ(typeid(*s), *c.made);
        } else {
            // The pointer is null after a throw too, so a quiet nullptr is proved only by both
            // checks together.
            EXPECT_FALSE(threw);
            EXPECT_FALSE(s);
        }
    }
}

// Dates are added and subtracted by the date calculation, with codes 1 and 2.
TEST(OpsFactory, DateRowsGoToTheDateCalculation) {
    // 2024 is a leap year: two days after February 28 come the 29th and then March 1. The
    // subtractions below walk the same two days back.
    EXPECT_EQ(showRun(R"(add<date, days>("2024-02-28", "2"))"), "date:2024-03-01");
    EXPECT_EQ(showRun(R"(+<date, days>("2024-02-28", "2"))"), "date:2024-03-01");
    EXPECT_EQ(showRun(R"(subtract<date, days>("2024-03-01", "2"))"), "date:2024-02-28");
    EXPECT_EQ(showRun(R"(-<date, days>("2024-03-01", "2"))"), "date:2024-02-28");
}

TEST(OpsFactory, ParseFailuresNameTheStatement) {
    // Keeps the diagnostics of both runs below off the output and holds them for the last check.
    scripttest::quietAsserts quiet;
    // An operand text that does not parse: the operator's parse error has the operand's as cause.
    const auto chain = chainOf([] { run(R"(add<int>("1", nosuchstatement(2)))"); });
    // The chain runs from the outermost error to the innermost, and both entries read below must
    // exist.
    ASSERT_GE(chain.size(), 2u);
    EXPECT_EQ(chain[0], R"(Error parsing add<int>("1", nosuchstatement(2)))");
    EXPECT_EQ(chain[1], "Error parsing nosuchstatement(2)");
    // A refused type: the parser reports the statement, the diagnostic says why.
    EXPECT_EQ(chainOf([] { run(R"(bitand<double>("1", "2"))"); }),
              std::vector<std::string>{R"(Error parsing bitand<double>("1", "2"))"});
    // The chain above has a single link without a reason; the reason went to the assertion
    // channel. The newest text is taken because the collector spans both runs.
    EXPECT_EQ(scripttest::u8(quiet.texts().back()), "createScriptOperation: invalid datatype double for bitand");
}

// ---------------------------------------------------------------------------------------------
// The templates

TEST(OpsTemplates, MissingOperandsFailBeforeAnythingRuns) {
    scriptcontext context;
    // Starts at 0 so that a run of setvar would show as 1.
    context.setParameter(u"n", qx::genericValue(int32_t(0)));
    // A single operand still parses; the missing one is noticed only when the statement is
    // executed.
    EXPECT_EQ(failureOf(R"(add<int>(setvar(n, "1")))", &context),
              execFailure(R"(add<int>(setvar(n, "1")))", "error retrieving second operand (1)"));
    // Still 0: the second operand is looked for before the first one is run, so a call with too
    // few operands has no side effects.
    EXPECT_EQ(show(context.parameter(u"n")), "int:0");
}

// The counterpart of the test above: with both operands present, "x" fails as an int only after
// setvar has run, so the side effect remains.
TEST(OpsTemplates, BothOperandsRunBeforeAConversionFails) {
    scriptcontext context;
    context.setParameter(u"n", qx::genericValue(int32_t(0)));
    const std::string text = R"(add<int>("x", setvar(n, "1")))";
    EXPECT_EQ(failureOf(text, &context), execFailure(text, ""));
    // setvar was given the text "1", yet n keeps the int type it held.
    EXPECT_EQ(show(context.parameter(u"n")), "int:1");
}

TEST(OpsTemplates, AnOperandsOwnErrorPassesThrough) {
    const auto chain = chainOf([] { run(R"(add<int>(nosuchvariable, "1"))"); });
    // Three links: the add statement, the read of the variable, and the reason. The bare name is
    // reported as getvar(nosuchvariable).
    ASSERT_EQ(chain.size(), 3u);
    // The ~ in the raw string's delimiter is needed because the message itself contains a bracket
    // followed by a quote, which would end the literal early.
    EXPECT_EQ(chain[0], R"~(Error executing script "add<int>(nosuchvariable, "1")" )~");
    EXPECT_EQ(chain[1], R"~(Error executing script "getvar(nosuchvariable)" )~");
    EXPECT_EQ(chain[2], R"(Variable "nosuchvariable" not found)");
    // The same for a parameter read and for the second operand.
    EXPECT_EQ(chainOf([] { run(R"(isequal<string>("a", getparameter(p)))"); }).back(), R"(Parameter "p" not found)");
}

TEST(OpsTemplates, ResultValueKeepsItsType) {
    // The value handed in decides the type of the answer: the int sum 3 is stored into a double
    // and its old 2.5 is lost.
    EXPECT_EQ(show(run(R"(add<int>("1", "2"))", nullptr, qx::genericValue(2.5))), "double:3");
    EXPECT_EQ(show(run(R"(add<int>("1", "2"))", nullptr, qx::genericValue(qx::string(u"x")))), "string:3");
    EXPECT_EQ(show(run(R"(minus<int>("1"))", nullptr, qx::genericValue(int16_t(9)))), "short:-1");
    const std::string text = R"(add<int>("1", "2"))";
    // A time cannot take the int 3, so storing the result fails and the whole statement fails with
    // it, with no text of its own.
    EXPECT_EQ(chainOf([&] { run(text, nullptr, qx::genericValue(qx::time(1, 2, 3))); }).back(), execFailure(text, ""));
    // The held type's range counts: 40000 is no short.
    EXPECT_EQ(chainOf([&] { run(R"(multiply<int>("200", "200"))", nullptr, qx::genericValue(int16_t(0))); }).back(),
              execFailure(R"(multiply<int>("200", "200"))", ""));
    // 400 lies within a short's range of -32768 to 32767, so the same kind of target takes it.
    EXPECT_EQ(show(run(R"(add<int>("200", "200"))", nullptr, qx::genericValue(int16_t(0)))), "short:400");
}

TEST(OpsTemplates, OperandsAreTakenWhenEvaluated) {
    // The steps share this context and build on each other: x goes 1, 10, 100 and s goes "a", "b",
    // "bb". Moving a line changes the answers after it.
    scriptcontext context;
    context.setParameter(u"x", qx::genericValue(int32_t(1)));
    context.setParameter(u"s", qx::genericValue(qx::string(u"a")));
    // The first operand's value is taken before the second operand changes the variable.
    EXPECT_EQ(showRun(R"(add<int>(x, setvar(x, "10")))", &context), "int:11");
    // Compares the old "a" with the new "b". If s were read only after setvar, "b" would meet "b"
    // and the answer would be true.
    EXPECT_EQ(showRun(R"(isequal<string>(s, setvar(s, "b")))", &context), "bool:false");
    // Both reads of s finish before setvar stores, so "b" is joined with "b" although the target
    // is also the source.
    EXPECT_EQ(showRun(R"(setvar(s, add<string>(s, s)))", &context), "string:bb");
    EXPECT_EQ(showRun(R"(setvar(x, multiply<int>(x, x)))", &context), "int:100");
    EXPECT_EQ(show(context.parameter(u"x")), "int:100");
    // A variable of another type is converted, not reinterpreted.
    context.setParameter(u"d", qx::genericValue(2.75));
    // 2.75 becomes 2 by cutting off the fraction, and 2 + 1 is 3; rounding would give 4.
    EXPECT_EQ(showRun(R"(add<int>(d, "1"))", &context), "int:3");
    // Both variables are turned into text first: "2.75" followed by "100".
    EXPECT_EQ(showRun(R"(add<string>(d, x))", &context), "string:2.75100");
}

TEST(OpsTemplates, ClonesRunAloneAndTreesRunAgain) {
    scripttest::stmtPtr original = scripttest::parse(R"(add<int>(x, "1"))");
    scripttest::stmtPtr copy(original->clone());
    // A statement without its second operand must be cloneable too.
    scripttest::stmtPtr oneOperand = scripttest::parse(R"(add<int>("1"))");
    scripttest::stmtPtr oneOperandCopy(oneOperand->clone());
    original.reset();  // the copy holds its own operands
    // The same copy runs twice, each time in a new context: 1 gives 2 and 41 gives 42, so no value
    // of the first run is kept in the tree.
    for (int value : {1, 41}) {
        scriptcontext context;
        context.setParameter(u"x", qx::genericValue(int32_t(value)));
        qx::genericValue result;
        copy->exec(context, result);
        EXPECT_EQ(show(result), "int:" + std::to_string(value + 1));
    }
    scriptcontext context;
    // The clone still lacks its second operand and still carries the statement's text for the
    // message.
    EXPECT_EQ(chainOf([&] { oneOperandCopy->exec(context); }).back(),
              execFailure(R"(add<int>("1"))", "error retrieving second operand (1)"));
    // One text for each of the other shapes: a logical statement, a unary operator and a
    // comparison.
    for (const char* text : {R"(and("true", x))", R"(minus<int>(x))", R"(isequal<string>(x, "5"))"}) {
        SCOPED_TRACE(text);
        scripttest::stmtPtr s = scripttest::parse(text);
        scripttest::stmtPtr c(s->clone());
        // The original goes before the clone runs, so an operand shared between them would show up
        // here.
        s.reset();
        // This local hides the helper function run within the loop body.
        scriptcontext run;
        run.setParameter(u"x", qx::genericValue(int32_t(5)));
        qx::genericValue r;
        c->exec(run, r);
        // The answers differ in type, so only the presence of a value is checked.
        EXPECT_FALSE(r.isEmpty());
    }
}
