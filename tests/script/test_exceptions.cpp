// Message ids, resolved texts and classes of the script exception family; causes keep their class.
#include <gtest/gtest.h>
#include <functional>
#include "testModule.h"

using namespace qx::script;
using scripttest::u8;

// Each row builds one exception, then compares its message id and its resolved text. A new class
// of the family needs a row here with both.
TEST(Exceptions, IdsAndTexts) {
    const qx::file scriptFile(qx::string(u"/s/lib.qxscr"));
    struct row {
        // The return type is the base class by value, so a row's exception is cut down to its
        // qx::exception part. Id and text must therefore be held by that part and not come from an
        // override in the derived class.
        std::function<qx::exception()> make;
        const char* id;
        const char* text;
    };
    const row rows[] = {
        {[] { return numParamsException(u"substr", 2); }, "ENumParams", "substr: Number of parameters < 2"},
        {[] { return errParsingException(u"a(1"); }, "EParsing", "Error parsing a(1"},
        {[] { return errParsingParamTypeException(u"foo"); }, "EParsingParType", "Error parsing parametertype \"foo\""},
        {[] { return errParsingDataTypeException(u"bar"); }, "EParsingDataType", "Error parsing datatype \"bar\""},
        {[] { return errParsingDefaultOfParamException(u"5x", u"n"); }, "EParsingDefOfParam",
         "Error parsing defaultvalue \"5x\" of parameter \"n\""},
        {[] { return missingBracketException(u')', u"f(a"); }, "EMissCloseBracket",
         "Missing closing bracket (\")\" for statement \"f(a\""},
        {[] { return missingBracketException(u'>', u"f<a(1)"); }, "EMissCloseBracket",
         "Missing closing bracket (\">\" for statement \"f<a(1)\""},
        {[] { return missingStringEndException(u"f(\"a"); }, "EMissStringEnd",
         "Missing end of string for statement \"f(\"a\""},
        {[&] { return scriptFunctionNotFoundException(u"fn", scriptFile); }, "EFunNotFound",
         "Function \"fn\" not found in file \"/s/lib.qxscr\""},
        {[] { return parameterNotFoundException(u"p"); }, "EParamNotFound", "Parameter \"p\" not found"},
        {[] { return globalVarNotFoundException(u"g"); }, "EGlobNotFound", "Global variable \"g\" not found"},
        {[] { return variableNotFoundException(u"v"); }, "EVarNotFound", "Variable \"v\" not found"},
        {[] { return prepareParameterException(u"fn", u"x+1"); }, "EPrepareparam",
         "Error preparing parameter for function \"fn\" (x+1)"},
        {[] { return inParameterNotFoundException(u"in"); }, "EInParamNotFound", "Input parameter \"in\" not found"},
        {[] { return scriptExecException(u"a(1)", u"x"); }, "EExecError", "Error executing script \"a(1)\" (x)"},
        {[] { return scriptExecException(u"a(1)", nullptr); }, "EExecError", "Error executing script \"a(1)\" "},
        {[] { return exceptionDetail(u"d"); }, "", ""},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.text);
        // For exceptionDetail both strings are empty here, because its words are kept apart from
        // the message and are read through detail().
        qx::exception e = r.make();
        EXPECT_EQ(u8(e.message().id()), r.id);
        EXPECT_EQ(u8(e.text()), r.text);
    }
}

TEST(Exceptions, PlaceholderValuesAndNullTexts) {
    // A null function name must give an empty placeholder value instead of failing, and the number
    // 3 is stored as the text "3".
    numParamsException e(nullptr, 3);
    EXPECT_EQ(u8(*e.message().params().find(u"NReq")), "3");
    EXPECT_EQ(u8(*e.message().params().find(u"Fct")), "");
    EXPECT_EQ(u8(exceptionDetail(u"why").detail()), "why");
}

TEST(Exceptions, FamilyAndChainsKeepClasses) {
    variableNotFoundException inner(u"v");
    scriptExecException mid(u"getvar(v)", nullptr, &inner);
    // The chain is built from the inside out, as each constructor takes a pointer to its cause:
    // outer leads to mid, and mid to inner.
    errParsingException outer(u"x", &mid);
    // Going through the base reference makes the casts below look at the class at run time, as a
    // handler for qx::exception would.
    const qx::exception& asBase = outer;

    EXPECT_NE(dynamic_cast<const parserException*>(&asBase), nullptr);
    EXPECT_NE(dynamic_cast<const scriptException*>(outer.cause()), nullptr);
    EXPECT_NE(dynamic_cast<const scriptExecException*>(outer.cause()), nullptr);
    EXPECT_NE(dynamic_cast<const variableNotFoundException*>(outer.cause()->cause()), nullptr);
    // An execution error below a parse error stays a script exception and must not pass for a
    // parser one.
    EXPECT_EQ(dynamic_cast<const parserException*>(outer.cause()), nullptr);

    // Copies (as thrown by value) keep class and chain.
    try {
        // The throw copies outer, and the handler takes a base class by reference, so class and
        // causes have to survive the copy without being cut down.
        throw outer;
    } catch (const parserException& caught) {
        std::vector<qx::string> chain = caught.chain();
        // The exception itself counts as the first entry, so two causes give three texts.
        ASSERT_EQ(chain.size(), 3u);
        EXPECT_EQ(u8(chain[0]), "Error parsing x");
        // The text ends in a blank because a null detail fills its placeholder with nothing, while
        // the blank before it stays.
        EXPECT_EQ(u8(chain[1]), "Error executing script \"getvar(v)\" ");
        EXPECT_EQ(u8(chain[2]), "Variable \"v\" not found");
    }
}
