// The script engine's exception family: ids, English default texts and placeholders.
#include "qxScript/qxScript.h"

namespace qx::script {

namespace {
// Pairs a message id with its English default text. The constructors pass the result to their base
// and fill the bracketed placeholders afterwards in their bodies, since message() can be used only
// once the base exists. Each key given to set must be spelled as in the text.
qx::locString msg(const char16_t* id, const char16_t* text) { return qx::locString(id, text, nullptr, nullptr); }
}

// Takes no cause, unlike the parser exceptions below. With function "f" and a required count of 2
// the default text becomes "f: Number of parameters < 2".
numParamsException::numParamsException(const char16_t* function, unsigned requiredCount)
    : parserException(msg(u"ENumParams", u"[Fct]: Number of parameters < [NReq]")) {
    message().params().set(u"Fct", function);
    message().params().set(u"NReq", static_cast<long long>(requiredCount));
}

// The cause is handed on to the base, so the error that led to this one can travel with it. The
// other constructors with a cause parameter do the same.
errParsingException::errParsingException(const qx::string& text, const qx::exception* cause)
    : parserException(msg(u"EParsing", u"Error parsing [String]"), cause) {
    message().params().set(u"String", text);
}

errParsingParamTypeException::errParsingParamTypeException(const qx::string& type, const qx::exception* cause)
    : parserException(msg(u"EParsingParType", u"Error parsing parametertype \"[Type]\""), cause) {
    message().params().set(u"Type", type);
}

// Differs from the parameter type error in its id as well as its text, so the two can be
// translated separately although both use the placeholder Type.
errParsingDataTypeException::errParsingDataTypeException(const qx::string& type, const qx::exception* cause)
    : parserException(msg(u"EParsingDataType", u"Error parsing datatype \"[Type]\""), cause) {
    message().params().set(u"Type", type);
}

// Names both the default value and its parameter: "abc" for parameter "n" reads as Error parsing
// defaultvalue "abc" of parameter "n".
errParsingDefaultOfParamException::errParsingDefaultOfParamException(const qx::string& defaultValue,
                                                                     const qx::string& param,
                                                                     const qx::exception* cause)
    : parserException(msg(u"EParsingDefOfParam", u"Error parsing defaultvalue \"[Def]\" of parameter \"[Param]\""),
                      cause) {
    message().params().set(u"Def", defaultValue);
    message().params().set(u"Param", param);
}

missingBracketException::missingBracketException(char16_t bracket, const qx::string& text,
                                                 const qx::exception* cause)
    : parserException(msg(u"EMissCloseBracket", u"Missing closing bracket (\"[Br]\" for statement \"[Str]\""),
                      cause) {
    message().params().set(u"Br", bracket);
    message().params().set(u"Str", text);
}

// An id of its own: sharing the bracket error's id would let a translation table show the
// bracket text for an unterminated string.
missingStringEndException::missingStringEndException(const qx::string& text, const qx::exception* cause)
    : parserException(msg(u"EMissStringEnd", u"Missing end of string for statement \"[Str]\""), cause) {
    message().params().set(u"Str", text);
}

scriptFunctionNotFoundException::scriptFunctionNotFoundException(const qx::string& function, const qx::file& file,
                                                                 const qx::exception* cause)
    : parserException(msg(u"EFunNotFound", u"Function \"[Fun]\" not found in file \"[File]\""), cause) {
    message().params().set(u"Fun", function);
    // The full name is reported, not just the bare file name, so files of the same name in
    // different folders can be told apart.
    message().params().set(u"File", file.fullName());
}

// From here through scriptExecException the base is scriptException instead of parserException.
// The base decides which handlers catch the error, so keep it when changing a constructor.
parameterNotFoundException::parameterNotFoundException(const qx::string& name, const qx::exception* cause)
    : scriptException(msg(u"EParamNotFound", u"Parameter \"[Param]\" not found"), cause) {
    message().params().set(u"Param", name);
}

globalVarNotFoundException::globalVarNotFoundException(const qx::string& name, const qx::exception* cause)
    : scriptException(msg(u"EGlobNotFound", u"Global variable \"[Var]\" not found"), cause) {
    message().params().set(u"Var", name);
}

variableNotFoundException::variableNotFoundException(const qx::string& name, const qx::exception* cause)
    : scriptException(msg(u"EVarNotFound", u"Variable \"[Var]\" not found"), cause) {
    message().params().set(u"Var", name);
}

prepareParameterException::prepareParameterException(const qx::string& function, const qx::string& param,
                                                     const qx::exception* cause)
    : scriptException(msg(u"EPrepareparam", u"Error preparing parameter for function \"[Fun]\" ([Par])"), cause) {
    // The second placeholder is Par here, not Param as in parameterNotFoundException.
    message().params().set(u"Fun", function);
    message().params().set(u"Par", param);
}

inParameterNotFoundException::inParameterNotFoundException(const qx::string& name, const qx::exception* cause)
    : scriptException(msg(u"EInParamNotFound", u"Input parameter \"[Name]\" not found"), cause) {
    message().params().set(u"Name", name);
}

// detail may be null. Otherwise it is put in round brackets after the script name: script "a" with
// detail "stopped" gives Error executing script "a" (stopped).
scriptExecException::scriptExecException(const qx::string& script, const char16_t* detail,
                                         const qx::exception* cause)
    : scriptException(msg(u"EExecError", u"Error executing script \"[Script]\" [Det]"), cause) {
    message().params().set(u"Script", script);
    qx::string det;
    if (detail) {
        // The extra 2 is for the brackets: a detail of 7 units needs 9. The length is taken up to
        // the terminating zero, so detail must be zero-terminated.
        det.reserve(std::char_traits<char16_t>::length(detail) + 2);
        det += u'(';
        det += detail;
        det += u')';
    }
    // Set on both paths, so without a detail Det is replaced by nothing and the text just ends
    // after the script name and a space.
    message().params().set(u"Det", det);
}

// Builds directly on qx::exception and takes no cause. The detail is kept in mDetail and is not
// put into the message parameters, so a handler that wants it has to read it from there.
exceptionDetail::exceptionDetail(const qx::string& detail)
    : qx::exception(msg(u"", u"")), mDetail(detail) {}

} // namespace qx::script
