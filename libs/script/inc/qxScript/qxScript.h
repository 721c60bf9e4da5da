// qxScript: parsing and running the product's script language.
// Contexts, statements, value providers, the statement parser and its modules, exceptions.
#pragma once
#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <typeinfo>
#include <vector>
#include "qx/exception.h"
#include "qx/file.h"
#include "qx/genericValue.h"
#include "qx/intrface.h"
#include "qx/refcount.h"
#include "qx/scString.h"
#include "qx/string.h"
#include "qxScript/qxScriptApi.h"

namespace qx::script {

class codecontext;
class scriptcontext;
class statement;
class valueProvider;

// ---------------------------------------------------------------------------------------------
// Exceptions. Each class sets its message id, English default text and [Placeholders];
// copies keep their class (clone), so causes survive as what was thrown.

class QXSCRIPT_API scriptException : public qx::exception {
public:
    QX_EXCEPTION_CLONE(scriptException)
protected:
    explicit scriptException(const qx::locString& message, const qx::exception* cause = nullptr)
        : qx::exception(message, cause) {}
};

class QXSCRIPT_API parserException : public scriptException {
public:
    QX_EXCEPTION_CLONE(parserException)
protected:
    explicit parserException(const qx::locString& message, const qx::exception* cause = nullptr)
        : scriptException(message, cause) {}
};

class QXSCRIPT_API numParamsException : public parserException {
public:
    numParamsException(const char16_t* function, unsigned requiredCount);
    QX_EXCEPTION_CLONE(numParamsException)
};

class QXSCRIPT_API errParsingException : public parserException {
public:
    explicit errParsingException(const qx::string& text, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(errParsingException)
};

class QXSCRIPT_API errParsingParamTypeException : public parserException {
public:
    explicit errParsingParamTypeException(const qx::string& type, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(errParsingParamTypeException)
};

class QXSCRIPT_API errParsingDataTypeException : public parserException {
public:
    explicit errParsingDataTypeException(const qx::string& type, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(errParsingDataTypeException)
};

class QXSCRIPT_API errParsingDefaultOfParamException : public parserException {
public:
    errParsingDefaultOfParamException(const qx::string& defaultValue, const qx::string& param,
                                      const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(errParsingDefaultOfParamException)
};

class QXSCRIPT_API missingBracketException : public parserException {
public:
    missingBracketException(char16_t bracket, const qx::string& text, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(missingBracketException)
};

class QXSCRIPT_API missingStringEndException : public parserException {
public:
    explicit missingStringEndException(const qx::string& text, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(missingStringEndException)
};

class QXSCRIPT_API scriptFunctionNotFoundException : public parserException {
public:
    scriptFunctionNotFoundException(const qx::string& function, const qx::file& file,
                                    const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(scriptFunctionNotFoundException)
};

class QXSCRIPT_API parameterNotFoundException : public scriptException {
public:
    explicit parameterNotFoundException(const qx::string& name, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(parameterNotFoundException)
};

class QXSCRIPT_API globalVarNotFoundException : public scriptException {
public:
    explicit globalVarNotFoundException(const qx::string& name, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(globalVarNotFoundException)
};

class QXSCRIPT_API variableNotFoundException : public scriptException {
public:
    explicit variableNotFoundException(const qx::string& name, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(variableNotFoundException)
};

class QXSCRIPT_API prepareParameterException : public scriptException {
public:
    prepareParameterException(const qx::string& function, const qx::string& param,
                              const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(prepareParameterException)
};

class QXSCRIPT_API inParameterNotFoundException : public scriptException {
public:
    explicit inParameterNotFoundException(const qx::string& name, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(inParameterNotFoundException)
};

class QXSCRIPT_API scriptExecException : public scriptException {
public:
    // detail may be null: then the message carries no "(detail)" part.
    scriptExecException(const qx::string& script, const char16_t* detail, const qx::exception* cause = nullptr);
    QX_EXCEPTION_CLONE(scriptExecException)
};

// Carries a run-time error text from a statement to the exec that runs it; never leaves exec.
class QXSCRIPT_API exceptionDetail : public qx::exception {
public:
    explicit exceptionDetail(const qx::string& detail);
    const qx::string& detail() const { return mDetail; }
    QX_EXCEPTION_CLONE(exceptionDetail)
private:
    qx::string mDetail;
};

// ---------------------------------------------------------------------------------------------
// Contexts. Member order and the order of the virtual operations are part of the interface:
// callers outside the library construct scriptcontexts from this header.

class QXSCRIPT_API codecontext {
public:
    // Inline, as is the destructor: a block makes one for every run of its body.
    explicit codecontext(codecontext* outer) : mpOuterBlock(outer) {
        if (!mpOuterBlock) noOuterBlock();
    }
    codecontext(const codecontext&) = delete;
    codecontext& operator=(const codecontext&) = delete;

    virtual ~codecontext() = default;
    // A variable's or parameter's name as statements spell it: without blanks and tabs, in
    // lower case. A caller setting one from outside spells it so, or no script can read it.
    static qx::string variableName(const qx::string& raw);
    virtual bool hasVariable(const qx::scString& name) const {
        return const_cast<codecontext*>(this)->variableAddress(name).isValid();
    }
    virtual bool hasGlobalContextVariable(const qx::scString& name) const;
    virtual bool setGlobalContextVariable(const qx::scString& name, const qx::genericValue& value);
    virtual qx::genericValue& globalContextVariable(const qx::scString& name);
    virtual const qx::genericValue& globalContextVariable(const qx::scString& name) const;
    virtual qx::sharedPtr<qx::genericValue> globalContextVariableAddress(const qx::scString& name);
    virtual bool hasParameter(const qx::scString& name) const;
    virtual bool setParameter(const qx::scString& name, const qx::genericValue& value);
    virtual bool deleteParameter(const qx::scString& name);
    virtual qx::genericValue& parameter(const qx::scString& name);
    virtual const qx::genericValue& parameter(const qx::scString& name) const;
    virtual qx::sharedPtr<qx::genericValue> parameterAddress(const qx::scString& name);
    virtual bool setScriptSignal(const qx::scString& name, const qx::genericValue& value);
    virtual qx::sharedPtr<qx::genericValue> scriptSignal(const qx::scString& name);
    virtual void clearScriptSignal(const qx::scString& name);

    bool createVariable(const qx::scString& name, const qx::genericValue& value);
    bool setVariable(const qx::scString& name, const qx::genericValue& value);
    qx::genericValue& variable(const qx::scString& name);
    const qx::genericValue& variable(const qx::scString& name) const;
    qx::sharedPtr<qx::genericValue> variableAddress(const qx::scString& name);
    // Lends this run's global context variables to a fresh context (a script function call).
    void initScriptContext(scriptcontext& target);

    // Lookups for the interpreter's hot paths: the same order and answers as variableAddress
    // and parameterAddress, without sharing ownership; valid while the entry exists.
    // Inline: they run for every variable operand.
    qx::genericValue* variablePtr(const qx::scString& name) {
        codecontext* c = this;
        for (;;) {
            if (qx::genericValue* v = c->mVariables.find(name)) return v;
            if (!c->mpOuterBlock) return c->outermostVariablePtr(name);
            c = c->mpOuterBlock;
        }
    }
    // Only the variables of this and the enclosing blocks.
    qx::genericValue* blockVariablePtr(const qx::scString& name) {
        for (codecontext* c = this; c; c = c->mpOuterBlock)
            if (qx::genericValue* v = c->mVariables.find(name)) return v;
        return nullptr;
    }
    // Forgets this context's own variables, as if it were made anew (a loop's context between
    // passes, when no context made inside it is alive).
    void clearVariables() { mVariables.clear(); }
    qx::genericValue* parameterPtr(const qx::scString& name);
    // The run's script context when it is a plain scriptcontext, whose sets can be read
    // directly; null when the chain ends in a derived one.
    scriptcontext* plainRunContext();

protected:
    // The base part of a scriptcontext: no outer context.
    codecontext() : mpOuterBlock(nullptr) {}

    codecontext* mpOuterBlock;
    qx::genericSet mVariables;

private:
    [[noreturn]] static void noOuterBlock();
    virtual qx::genericSet* getGlobalContextVariables();
    // variablePtr past the blocks: this is the outermost context.
    qx::genericValue* outermostVariablePtr(const qx::scString& name);
};

class QXSCRIPT_API scriptcontext : public codecontext {
public:
    scriptcontext() : codecontext(), mpGlobalVariables(nullptr), mbOwnsGlobalVariables(true) {}
    ~scriptcontext() override;

    bool hasGlobalContextVariable(const qx::scString& name) const override {
        return const_cast<scriptcontext*>(this)->globalContextVariableAddress(name).isValid();
    }
    bool setGlobalContextVariable(const qx::scString& name, const qx::genericValue& value) override;
    qx::genericValue& globalContextVariable(const qx::scString& name) override;
    const qx::genericValue& globalContextVariable(const qx::scString& name) const override;
    qx::sharedPtr<qx::genericValue> globalContextVariableAddress(const qx::scString& name) override;
    bool hasParameter(const qx::scString& name) const override {
        return const_cast<scriptcontext*>(this)->parameterAddress(name).isValid();
    }
    bool setParameter(const qx::scString& name, const qx::genericValue& value) override;
    bool deleteParameter(const qx::scString& name) override;
    qx::genericValue& parameter(const qx::scString& name) override;
    const qx::genericValue& parameter(const qx::scString& name) const override;
    qx::sharedPtr<qx::genericValue> parameterAddress(const qx::scString& name) override;
    bool setScriptSignal(const qx::scString& name, const qx::genericValue& value) override;
    qx::sharedPtr<qx::genericValue> scriptSignal(const qx::scString& name) override;
    void clearScriptSignal(const qx::scString& name) override;

    // "#return#": the return value of a run or script function.
    static const qx::scString& returnparam();
    static const qx::scString& breaksignal();     // "#breaksignal#"
    static const qx::scString& continuesignal();  // "#continuesignal#"
    static const qx::scString& breakallsignal();  // "#breakallsignal#"

    // Direct reads for the interpreter's hot paths.
    qx::genericValue* findParameter(const qx::scString& name) { return mParameters.find(name); }
    bool anySignalPending() const { return !mScriptSignals.empty(); }

private:
    friend class codecontext;
    qx::genericSet* getGlobalContextVariables() override;
    void setGlobalVariables(qx::genericSet* set);

    qx::genericSet mParameters;
    qx::genericSet mScriptSignals;
    qx::genericSet* mpGlobalVariables;
    bool mbOwnsGlobalVariables;
};

inline scriptcontext* codecontext::plainRunContext() {
    codecontext* c = this;
    while (c->mpOuterBlock) c = c->mpOuterBlock;
    return typeid(*c) == typeid(scriptcontext) ? static_cast<scriptcontext*>(c) : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Statements.

class QXSCRIPT_API statement {
public:
    virtual ~statement();
    virtual statement* clone() const = 0;
    virtual void destroy() = 0;
    virtual void execute(codecontext& context, qx::genericValue& result) const = 0;

    // A new statement owned by the caller, or null when the text holds no statement.
    static statement* createFrom(const qx::string& text, int parseFlag);

    // Runs execute; every failure leaves as scriptExecException (one link per level) or,
    // for a script's own message, as the thrown qx::string.
    void exec(codecontext& context, qx::genericValue& result) const;
    void exec(codecontext& context) const;

    // Throws scriptExecException naming stmt's text at once. Outside text goes in "%s".
    template <class... A>
    [[noreturn]] static void execError(const statement* stmt, const qx::exception* cause,
                                       qx::formatString<A...> format, const A&... args) {
        const qx::string detail = qx::string::sformat(format, args...);
        throwExecError(stmt, cause, &detail);
    }
    // The same without a detail text.
    [[noreturn]] static void execError(const statement* stmt, const qx::exception* cause, std::nullptr_t) {
        throwExecError(stmt, cause, nullptr);
    }
    // Throw exceptionDetail; the exec around the failing statement adds its text.
    template <class... A>
    [[noreturn]] static void execError(const statement*, qx::formatString<A...> format, const A&... args) {
        throwDetail(qx::string::sformat(format, args...));
    }
    template <class... A>
    [[noreturn]] static void execErrorDetail(const statement*, qx::formatString<A...> format, const A&... args) {
        throwDetail(qx::string::sformat(format, args...));
    }
    [[noreturn]] static void execErrorDetail(const statement*, std::nullptr_t) { throwDetail(qx::string()); }

    // Texts of 128 characters or more are kept as their first 122 and " ...".
    void setText(const qx::string& text);
    static qx::string shortText(const qx::string& text);
    const qx::string& text() const { return mText; }

protected:
    statement() = default;
    statement(const statement&) = default;
    statement& operator=(const statement&) = default;

    qx::string mText;

private:
    friend class statementParser;  // sets the parsed text without another copy
    [[noreturn]] static void throwExecError(const statement* stmt, const qx::exception* cause,
                                            const qx::string* detail);
    [[noreturn]] static void throwDetail(const qx::string& detail);
    // exec with its two trace lines.
    void execTracedBody(codecontext& context, qx::genericValue& result) const;
};

// Base of the built-in statements that hold their operands themselves.
class QXSCRIPT_API scriptbasestatement : public statement {
public:
    void destroy() override;
protected:
    scriptbasestatement() = default;
    scriptbasestatement(const scriptbasestatement&) = default;
};

// A block: runs its children in a context of its own.
class QXSCRIPT_API compoundstatement : public scriptbasestatement {
public:
    compoundstatement() = default;
    compoundstatement(const compoundstatement& other);
    ~compoundstatement() override;

    statement* clone() const override;
    void execute(codecontext& context, qx::genericValue& result) const override;
    // Takes ownership; a null child is refused.
    bool addStatement(statement* child);
    const std::vector<std::shared_ptr<statement>>& statements() const { return mStatements; }

protected:
    std::vector<std::shared_ptr<statement>> mStatements;

private:
    // Break, continue or break-all is set.
    static bool signalPending(codecontext& context);
};

// ---------------------------------------------------------------------------------------------
// Value providers: the operands and parameters of statements.

class QXSCRIPT_API valueProvider {
public:
    virtual ~valueProvider();
    // False when no value was produced; exceptions of a nested statement pass through.
    virtual bool getValue(codecontext& context, qx::genericValue& value) const = 0;
    virtual valueProvider* clone() const = 0;

    // A quoted literal, a nested statement, or a bare word read as a variable. Owned by the caller.
    static valueProvider* createFrom(const qx::string& text, int parseFlag);

    // Typed read into a fresh value; out is written only on true.
    template <class T>
    bool getValueAs(codecontext& context, T& out) const {
        qx::genericValue tmp;
        if (!getValue(context, tmp) || tmp.isEmpty()) return false;
        return tmp.getValue(out);
    }

protected:
    valueProvider() = default;
    valueProvider(const valueProvider&) = default;
};

// A statement with parameters bound by name.
class QXSCRIPT_API singlefunction : public statement {
public:
    struct paramDecl {
        const char16_t* name;
        bool required;
    };

protected:
    singlefunction();
    ~singlefunction() override;

    // parse(u"fn", params, flag, u"a", true, u"b", false, nullptr): binds the parameter texts
    // by position to the declared names. Every failure is an errParsingException "fn(...)".
    template <class... More>
    bool parse(const char16_t* function, const std::vector<qx::string>& params, int parseFlag,
               const char16_t* name1, bool required1, More... more) {
        std::vector<paramDecl> declared;
        collectDecl(declared, name1, required1, more...);
        return parseDeclared(function, params, parseFlag, declared);
    }
    bool parseDeclared(const char16_t* function, const std::vector<qx::string>& params, int parseFlag,
                       const std::vector<paramDecl>& declared);

    // False when the name is not bound; else the provider's answer.
    bool getParamValue(const char16_t* name, codecontext& context, qx::genericValue& value) const;

    template <class T>
    bool getParamValueAs(const char16_t* name, codecontext& context, T& out) const {
        qx::genericValue tmp;
        if (!getParamValue(name, context, tmp) || tmp.isEmpty()) return false;
        return tmp.getValue(out);
    }

    std::map<qx::string, qx::autoPtr<valueProvider>> mParams;

private:
    static void collectDecl(std::vector<paramDecl>&) {}
    static void collectDecl(std::vector<paramDecl>&, std::nullptr_t) {}
    static void collectDecl(std::vector<paramDecl>&, const char16_t*) {}
    template <class... R>
    static void collectDecl(std::vector<paramDecl>& d, const char16_t* name, bool required, R... rest) {
        if (!name) return;
        d.push_back({name, required});
        collectDecl(d, rest...);
    }
};

// Base of the built-in functions with named parameters.
class QXSCRIPT_API scriptbasesinglefunction : public singlefunction {
public:
    void destroy() override;
protected:
    scriptbasesinglefunction() = default;
    // Copies the text and gives each parameter a clone of its provider.
    scriptbasesinglefunction(const scriptbasesinglefunction& other);
    ~scriptbasesinglefunction() override;
};

// Base of the object-access statements: holds the provider of the object operand.
class QXSCRIPT_API methodstatement : public scriptbasestatement {
public:
    // False when the text gives no provider; else the target's object provider is replaced.
    static bool parseObject(const qx::string& text, methodstatement& target, int parseFlag);
    // The object operand's interface; empty without an operand or for a value of another type.
    qx::intrface::interfaceptr<qx::intrface::unknown> getObject(codecontext& context) const;

protected:
    methodstatement() = default;
    methodstatement(const methodstatement& other);
    ~methodstatement() override;

    qx::autoPtr<valueProvider> mpObject;
};

// ---------------------------------------------------------------------------------------------
// The parser and its modules.

// Returns a new statement for a name the module knows, else null.
using scriptModuleFactory = statement* (*)(const qx::string& name, const std::vector<qx::string>& types,
                                           const std::vector<qx::string>& params, int parseFlag);

class QXSCRIPT_API scriptModule {
public:
    // A null factory is refused by throwing false.
    explicit scriptModule(scriptModuleFactory create);
    // Adds this module to the parser's registry (once); modules registered from outside the
    // library are asked after the built-in ones.
    void registerModule();
    scriptModuleFactory factory() const { return mFactory; }
private:
    scriptModuleFactory mFactory;
};

class QXSCRIPT_API statementParser {
public:
    // The process-wide parser; the first call registers the built-in modules.
    static statementParser* instance();
    // A new statement owned by the caller, or null when the text holds no statement.
    statement* createStatementFrom(const qx::string& text, int parseFlag) const;

    statementParser(const statementParser&) = delete;
    statementParser& operator=(const statementParser&) = delete;

private:
    friend class scriptModule;
    friend statement* parseStatement(std::u16string_view text, int parseFlag);
    statementParser();
    void add(scriptModule* module);
    std::shared_ptr<const std::vector<scriptModule*>> modules() const;
    // The parse itself works on views into the caller's text, so no level copies it.
    statement* parse(std::u16string_view text, int parseFlag) const;
    statement* parseBlock(const std::vector<std::u16string_view>& pieces, std::u16string_view text,
                          int parseFlag) const;
    statement* parseCall(std::u16string_view text, std::u16string_view trimmed, int parseFlag) const;

    // Registration swaps in a new list, so a parse never holds the lock while factories run.
    mutable std::mutex mLock;
    std::shared_ptr<const std::vector<scriptModule*>> mModules;
};

// Where a text that does not parse goes wrong, for whoever wrote it: found after the failure by
// walking the text again, and told beside the parse error, never as a link of its chain.
struct parsePlace {
    unsigned line = 0;    // from 1; 0 when no place was found (the text parses)
    unsigned column = 0;  // from 1, in characters (a tab is one)
    qx::string source;    // the file the text is from, when it is one's
    qx::string text;      // what could not be taken there: its first line, shortened
    qx::string reason;    // what was expected in its place
    bool found() const { return line != 0; }
    // Line 3, column 5, "hello": expected ... (after "FILE, " with a source; without the text
    // for a place between characters)
    QXSCRIPT_API qx::string describe() const;
};

// The place in a statement text, parsed with parseFlag as statement::createFrom parses it;
// also the place of a text that holds no statement.
QXSCRIPT_API parsePlace findParsePlace(const qx::string& text, int parseFlag = 0);
// The place where the script function of a callfunction in failure's chain could not be loaded
// (its body or a declaration does not parse), in its script file as the code manager finds it
// from basePath, with the file's own line. Not found when no call of the chain failed so.
QXSCRIPT_API parsePlace findParsePlace(const qx::exception& failure, const qx::string& basePath);

// ---------------------------------------------------------------------------------------------
// Script functions. Of the code manager only instance, parseCodeCall and executeFunction are
// exported; the file search and the cache behind them are the library's own.

class codeManager {
public:
    enum eCodeType { scriptCode = 0, dllCode = 1 };

    // The process-wide manager, made on the first call.
    QXSCRIPT_API static codeManager* instance();

    // Splits "type$module$function": true for the type "script", "dll" or none and non-empty
    // module and function names; the names come back in lower case.
    QXSCRIPT_API bool parseCodeCall(const qx::string& code, eCodeType& type, qx::string& module,
                                    qx::string& function) const;

    // Runs the script function that code names, with context as its run context and the
    // arguments bound by position (an empty one takes its default, which it then keeps); the
    // return value goes to result. The module's file is looked for in basePath, beside the
    // program and in the current folder. False for a dll code call and for a function without
    // statement; every other failure is an exception.
    QXSCRIPT_API bool executeFunction(const qx::string& basePath, const qx::string& code, scriptcontext& context,
                                      std::vector<qx::genericValue>& arguments, qx::genericValue& result);

    codeManager(const codeManager&) = delete;
    codeManager& operator=(const codeManager&) = delete;

    // Defined in the library's sources.
    struct impl;

private:
    friend struct codeManagerHolder;
    codeManager();
    ~codeManager();
    impl* mpImpl;
};

// The script data type numbers.
enum scriptType : int {
    typeVoid = 0, typeBool = 1, typeShort = 2, typeInt = 3, typeLong = 4, typeUshort = 5, typeUint = 6,
    typeUlong = 7, typeFloat = 8, typeDouble = 9, typeString = 10, typeDate = 11, typeTime = 12,
    typeTimestamp = 13, typeBinary = 14, typeUnknownptr = 15, typeArray = 16,
};
// The number of a type name (any case); every other name is void.
QXSCRIPT_API scriptType parseScriptType(const qx::string& name);

// Transient data as the script statements store it: a host object that holds a copy of a
// value; and the value read back from such an object (false for any other object).
QXSCRIPT_API qx::intrface::interfaceptr<qx::intrface::unknown> objectHoldingValue(const qx::genericValue& value);
QXSCRIPT_API bool valueOfObject(const qx::intrface::unknown* object, qx::genericValue& value);

// Parse flags: a loop parses its body with both, so break and continue exist only there.
enum parseFlags : int {
    parseAllowsContinue = 1,
    parseAllowsBreak = 2,
    parseLoopBody = parseAllowsContinue | parseAllowsBreak,
};

} // namespace qx::script
