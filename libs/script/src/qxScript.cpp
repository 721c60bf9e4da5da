// Contexts, statement execution and error wrapping, the statement parser and its registry.
#include "qxScript/qxScript.h"
#include <algorithm>
#include <cstdarg>
#include <typeinfo>
#include "qx/log.h"
#include "qxScriptFactories.h"
#include "qxScriptProviders.h"
#include "qxScriptSplit.h"

namespace qx::script {

// ---------------------------------------------------------------------------------------------
// codecontext

void codecontext::noOuterBlock() {
    // The file and line in the message are fixed literals that point at the public header, not at
    // this function.
    creationFailure(u"Assertion failed:\n%s\n\nFile: %s\nLine: %d", u"mpOuterBlock!=NULL",
                    u"libs/script/inc/qxScript", 32);
}

// A plain block keeps no global variables. The call goes outwards from block to block until a
// class with its own version answers, such as scriptcontext. The parameter and signal methods
// below work the same way, so a context without an override must have an outer block.
bool codecontext::hasGlobalContextVariable(const qx::scString& name) const {
    return mpOuterBlock->hasGlobalContextVariable(name);
}
// Works on a copy, so raw stays as it was. Lower-casing makes names that differ in case alone the
// same name: "Total" and "TOTAL" both become "total".
qx::string codecontext::variableName(const qx::string& raw) {
    qx::string name(raw);
    name.deleteAll(u" \t");
    name.toLower();
    return name;
}

bool codecontext::setGlobalContextVariable(const qx::scString& name, const qx::genericValue& value) {
    return mpOuterBlock->setGlobalContextVariable(name, value);
}
qx::genericValue& codecontext::globalContextVariable(const qx::scString& name) {
    return mpOuterBlock->globalContextVariable(name);
}
const qx::genericValue& codecontext::globalContextVariable(const qx::scString& name) const {
    return mpOuterBlock->globalContextVariable(name);
}
// Unlike globalContextVariable, which throws for an unknown name in a scriptcontext, this form
// answers with an empty pointer there.
qx::sharedPtr<qx::genericValue> codecontext::globalContextVariableAddress(const qx::scString& name) {
    return mpOuterBlock->globalContextVariableAddress(name);
}
bool codecontext::hasParameter(const qx::scString& name) const { return mpOuterBlock->hasParameter(name); }
bool codecontext::setParameter(const qx::scString& name, const qx::genericValue& value) {
    return mpOuterBlock->setParameter(name, value);
}
bool codecontext::deleteParameter(const qx::scString& name) { return mpOuterBlock->deleteParameter(name); }
qx::genericValue& codecontext::parameter(const qx::scString& name) { return mpOuterBlock->parameter(name); }
const qx::genericValue& codecontext::parameter(const qx::scString& name) const {
    return mpOuterBlock->parameter(name);
}
qx::sharedPtr<qx::genericValue> codecontext::parameterAddress(const qx::scString& name) {
    return mpOuterBlock->parameterAddress(name);
}
bool codecontext::setScriptSignal(const qx::scString& name, const qx::genericValue& value) {
    return mpOuterBlock->setScriptSignal(name, value);
}
qx::sharedPtr<qx::genericValue> codecontext::scriptSignal(const qx::scString& name) {
    return mpOuterBlock->scriptSignal(name);
}
void codecontext::clearScriptSignal(const qx::scString& name) { mpOuterBlock->clearScriptSignal(name); }
qx::genericSet* codecontext::getGlobalContextVariables() { return mpOuterBlock->getGlobalContextVariables(); }

// Refuses a name that hasVariable already reports, so an existing value is not overwritten here;
// changing one is the job of setVariable.
bool codecontext::createVariable(const qx::scString& name, const qx::genericValue& value) {
    if (hasVariable(name)) return false;
    return mVariables.setGenericValue(name, value, true);
}

// Changes an existing variable and never creates one. The innermost block that holds the name
// wins: if this block and an outer one both have x, just the x of this block changes. Parameters
// and global context variables are not searched, although reading through variableAddress does
// reach them, so for those names the result is false.
bool codecontext::setVariable(const qx::scString& name, const qx::genericValue& value) {
    for (codecontext* c = this; c; c = c->mpOuterBlock)
        if (c->mVariables.contains(name)) return c->mVariables.setGenericValue(name, value, true);
    return false;
}

qx::genericValue& codecontext::variable(const qx::scString& name) {
    // The set (or a block) keeps its own reference; the reference stays valid while the entry exists.
    qx::genericValue* p = variablePtr(name);
    // A failed lookup has to end here, because a reference cannot stand for "not found"; callers
    // that expect a missing name use variableAddress.
    if (!p) throw variableNotFoundException(name.string());
    return *p;
}

// The cast lets both forms share one lookup, which throws the same exception for an unknown name.
const qx::genericValue& codecontext::variable(const qx::scString& name) const {
    return const_cast<codecontext*>(this)->variable(name);
}

qx::sharedPtr<qx::genericValue> codecontext::variableAddress(const qx::scString& name) {
    // Own block first, then the enclosing blocks outwards; at the outermost level the
    // parameters and then the global context variables.
    codecontext* c = this;
    for (;;) {
        if (qx::sharedPtr<qx::genericValue> p = c->mVariables.genericValue(name)) return p;
        // Leaves the loop while c still points at the outermost block, since the two lookups after
        // it are asked of that block.
        if (!c->mpOuterBlock) break;
        c = c->mpOuterBlock;
    }
    // Parameters come before globals, so a parameter hides a global context variable of the same
    // name. If neither exists, the result is an empty pointer.
    if (qx::sharedPtr<qx::genericValue> p = c->parameterAddress(name)) return p;
    return c->globalContextVariableAddress(name);
}

qx::genericValue* codecontext::outermostVariablePtr(const qx::scString& name) {
    // typeid compares the exact dynamic type. A class derived from scriptcontext may override the
    // lookups, so it takes the general path; a plain scriptcontext can be read directly, without
    // creating a shared pointer. The direct path looks at the parameters and then the globals, not
    // at the context's own mVariables.
    if (typeid(*this) != typeid(scriptcontext)) return variableAddress(name).get();
    auto* root = static_cast<scriptcontext*>(this);
    if (qx::genericValue* v = root->mParameters.find(name)) return v;
    return root->mpGlobalVariables ? root->mpGlobalVariables->find(name) : nullptr;
}

qx::genericValue* codecontext::parameterPtr(const qx::scString& name) {
    // When plainRunContext yields a context, its parameter set is searched directly and no shared
    // pointer is made. Otherwise the overridable parameterAddress decides. A missing parameter
    // gives null either way in a scriptcontext.
    if (scriptcontext* root = plainRunContext()) return root->mParameters.find(name);
    return parameterAddress(name).get();
}

void codecontext::initScriptContext(scriptcontext& target) {
    // Hands over the set itself, not a copy, so a global changed in one context is seen in the
    // other. The target does not own the set, which therefore has to outlive it. The call throws
    // if the target already has a set.
    target.setGlobalVariables(getGlobalContextVariables());
}

// ---------------------------------------------------------------------------------------------
// scriptcontext

scriptcontext::~scriptcontext() {
    // A set received through setGlobalVariables belongs to someone else and must survive this
    // context; deleting it here would free it twice.
    if (mbOwnsGlobalVariables) delete mpGlobalVariables;
    mpGlobalVariables = nullptr;
}

bool scriptcontext::setGlobalContextVariable(const qx::scString& name, const qx::genericValue& value) {
    if (!mpGlobalVariables) {
        // The set is created on first use, but only by a context that owns its globals. One that
        // was handed a null set counts as a borrower and gets false instead of a private set that
        // the lender would never see.
        if (!mbOwnsGlobalVariables) return false;
        mpGlobalVariables = new qx::genericSet;
    }
    return mpGlobalVariables->setGenericValue(name, value, true);
}

qx::genericValue& scriptcontext::globalContextVariable(const qx::scString& name) {
    qx::genericValue* v = mpGlobalVariables ? mpGlobalVariables->find(name) : nullptr;
    // Having no set at all and having a set without this name are the same failure to the caller.
    if (!v) throw globalVarNotFoundException(name.string());
    return *v;
}

const qx::genericValue& scriptcontext::globalContextVariable(const qx::scString& name) const {
    return const_cast<scriptcontext*>(this)->globalContextVariable(name);
}

qx::sharedPtr<qx::genericValue> scriptcontext::globalContextVariableAddress(const qx::scString& name) {
    if (!mpGlobalVariables) return {};
    return mpGlobalVariables->genericValue(name);
}

bool scriptcontext::setParameter(const qx::scString& name, const qx::genericValue& value) {
    return mParameters.setGenericValue(name, value, true);
}

// True even when there was no such parameter: the result says that the name is absent now, not
// that something was removed.
bool scriptcontext::deleteParameter(const qx::scString& name) {
    mParameters.erase(name);
    return true;
}

qx::genericValue& scriptcontext::parameter(const qx::scString& name) {
    qx::genericValue* v = mParameters.find(name);
    // Throws for an unknown name, where parameterAddress returns an empty pointer.
    if (!v) throw parameterNotFoundException(name.string());
    return *v;
}

const qx::genericValue& scriptcontext::parameter(const qx::scString& name) const {
    const qx::genericValue* v = mParameters.find(name);
    if (!v) throw parameterNotFoundException(name.string());
    return *v;
}

qx::sharedPtr<qx::genericValue> scriptcontext::parameterAddress(const qx::scString& name) {
    return mParameters.genericValue(name);
}

bool scriptcontext::setScriptSignal(const qx::scString& name, const qx::genericValue& value) {
    return mScriptSignals.setGenericValue(name, value, false);
}

// An empty pointer means that the signal is not set.
qx::sharedPtr<qx::genericValue> scriptcontext::scriptSignal(const qx::scString& name) {
    return mScriptSignals.genericValue(name);
}

void scriptcontext::clearScriptSignal(const qx::scString& name) { mScriptSignals.erase(name); }

// Null until a first global is set or a set is handed in, so callers have to allow for that.
qx::genericSet* scriptcontext::getGlobalContextVariables() { return mpGlobalVariables; }

void scriptcontext::setGlobalVariables(qx::genericSet* set) {
    // Must come before the first global is set: setGlobalContextVariable may already have created
    // an owned set, and replacing that would lose its values and its memory.
    if (mpGlobalVariables)
        throw qx::unexpectedErrorException(u"scriptcontext::setGlobalVariables: the context already has global context variables");
    mpGlobalVariables = set;
    // Set for a null pointer too, which stops setGlobalContextVariable from creating a set later.
    mbOwnsGlobalVariables = false;
}

// Built at the first call, so it can be used while other static objects are still being
// initialised, and the returned reference stays valid afterwards. The three names below are made
// the same way.
const qx::scString& scriptcontext::returnparam() {
    static const qx::scString s(u"#return#");
    return s;
}
const qx::scString& scriptcontext::breaksignal() {
    static const qx::scString s(u"#breaksignal#");
    return s;
}
const qx::scString& scriptcontext::continuesignal() {
    static const qx::scString s(u"#continuesignal#");
    return s;
}
const qx::scString& scriptcontext::breakallsignal() {
    static const qx::scString s(u"#breakallsignal#");
    return s;
}

// ---------------------------------------------------------------------------------------------
// statement

// Loggers live for the process, so the pointer never goes stale.
std::atomic<qxlog::logger*> gExecLogger{nullptr};

qxlog::logger* execLoggerSlow() {
    qxlog::logger* l = qxlog::logManager::getLogger(u"qx::script::statement::exec");
    if (!l) qx::failPointerCheck("qx::script::statement::exec logger");
    gExecLogger.store(l, std::memory_order_release);  // publishes the logger to other threads
    return l;
}

statement::~statement() = default;

// The result can be null without an exception, for instance when the statement part is empty or
// has no "(".
statement* statement::createFrom(const qx::string& text, int parseFlag) {
    return statementParser::instance()->createStatementFrom(text, parseFlag);
}

// Called from inside a catch handler: turns the failure in flight into exec's exception for
// the statement with this text.
void rethrowFromExec(const qx::string& text) {
    try {
        // Needs an exception in flight; outside a handler this line would end the process.
        throw;
    } catch (const exceptionDetail& e) {
        // The detail becomes part of the message and is not chained as a cause. Handlers are tried
        // in order, so this one stands before the general qx::exception.
        throw scriptExecException(text, e.detail().c_str(), nullptr);
    } catch (const qx::exception& e) {
        // Passes the exception on unchanged once its chain is full, so enclosing statements stop
        // adding a link each.
        if (chainIsFull(e)) throw;
        throw scriptExecException(text, nullptr, &e);
    } catch (const qx::string&) {
        // A thrown string is left unwrapped, so code further out can still catch it as a string.
        throw;
    } catch (...) {
        // Nothing is known about other types, so the statement's text is all that can be reported.
        throw scriptExecException(text, nullptr, nullptr);
    }
}

void statement::exec(codecontext& context, qx::genericValue& result) const {
    // The untraced path stays small: it runs for every statement of every loop iteration.
    if (execTraced()) {
        execTracedBody(context, result);
        return;
    }
    try {
        execute(context, result);
    } catch (...) {
        rethrowFromExec(mText);
    }
}

// Fails in the same way as the untraced path. The "OK" line appears only if execute returned, so a
// "trying" line without it marks the statement that threw.
void statement::execTracedBody(codecontext& context, qx::genericValue& result) const {
    try {
        qxlog::logger* const l = execLogger();
        qxlog::log_trace(l, u"trying to exec (%s)", mText.c_str());
        execute(context, result);
        qxlog::log_trace(l, u"exec (%s) OK", mText.c_str());
    } catch (...) {
        rethrowFromExec(mText);
    }
}

void statement::exec(codecontext& context) const { execDropped(*this, context); }

void statement::throwExecError(const statement* stmt, const qx::exception* cause, const qx::string* detail) {
    static const qx::string unknown(u"***unknown***");
    // stmt may be null; the message then carries a placeholder instead of the statement's text.
    const qx::string& text = stmt ? stmt->mText : unknown;
    // dynamic_cast of a null cause gives null, so a call without a cause falls through to the
    // general form. If the cause is an exceptionDetail, its own text takes precedence over the
    // detail argument and the cause is not chained.
    if (const auto* d = dynamic_cast<const exceptionDetail*>(cause))
        throw scriptExecException(text, d->detail().c_str(), nullptr);
    throw scriptExecException(text, detail ? detail->c_str() : nullptr, cause);
}

// For use inside execute: rethrowFromExec catches this type and puts the detail into the exception
// for the running statement.
void statement::throwDetail(const qx::string& detail) { throw exceptionDetail(detail); }

namespace {

// The text a statement keeps: 128 characters or more become their first 122 and " ...".
// A pair of surrogates is not cut in half: its first half alone is no character.
qx::string keptText(std::u16string_view text) {
    if (text.size() < 128) return qx::string(text);
    size_t kept = 122;
    // Both indexes are in range because the text has at least 128 characters here. If character
    // 121 is the first half of a pair and 122 the second, 121 characters are kept and the result
    // is 125 long instead of 126.
    if (text[kept - 1] >= 0xD800 && text[kept - 1] <= 0xDBFF && text[kept] >= 0xDC00 && text[kept] <= 0xDFFF) --kept;
    qx::string out;
    out.reserve(126);
    out.append(text.substr(0, kept));
    out += u" ...";
    return out;
}

} // namespace

qx::string statement::shortText(const qx::string& text) { return keptText(text); }

void statement::setText(const qx::string& text) { mText = shortText(text); }

// ---------------------------------------------------------------------------------------------
// singlefunction

singlefunction::singlefunction() = default;
singlefunction::~singlefunction() = default;

// Matches texts to declarations by position. With three declared and two required, one text is an
// error, two leave the third name unset, and a fourth text would be ignored. Whatever goes wrong,
// the caller gets an errParsingException for "function(...)".
bool singlefunction::parseDeclared(const char16_t* function, const std::vector<qx::string>& params,
                                   int parseFlag, const std::vector<paramDecl>& declared) {
    const char16_t* fn = function ? function : u"";
    try {
        unsigned required = 0;
        for (const paramDecl& d : declared)
            if (d.required) ++required;
        // Compares just the counts, so a required parameter is certain to be filled only if it is
        // declared ahead of the optional ones.
        if (params.size() < required) throw numParamsException(fn, required);
        for (size_t i = 0; i < declared.size() && i < params.size(); ++i) {
            // vp holds the provider until mParams takes it over, so the throws in between do not
            // leak it.
            qx::autoPtr<valueProvider> vp(valueProvider::createFrom(params[i], parseFlag));
            if (!vp) throw errParsingException(params[i]);
            qx::string name(declared[i].name);
            // Checked first because emplace would silently keep the earlier entry when two
            // declarations share a name.
            if (mParams.count(name))
                throw qx::unexpectedErrorException(u"singlefunction::parse: Error inserting parameter %s", name.c_str());
            mParams.emplace(std::move(name), std::move(vp));
        }
    } catch (const qx::exception& e) {
        throw errParsingException(qx::string(fn) + u"(...)", &e);
    } catch (...) {
        throw errParsingException(qx::string(fn) + u"(...)");
    }
    return true;
}

// False covers several cases: a null name, a name that was not declared, an optional parameter
// that was left out, and a provider that yields no value. In the first three, value is not
// touched.
bool singlefunction::getParamValue(const char16_t* name, codecontext& context, qx::genericValue& value) const {
    if (!name) return false;
    auto it = mParams.find(qx::string(name));
    if (it == mParams.end()) return false;
    return it->second->getValue(context, value);
}

// ---------------------------------------------------------------------------------------------
// statementParser and scriptModule

namespace {

using split::text16;
using split::trimmed;

// The parser's pieces: each parameter text as the split hands it on, trimmed; a quoted one has
// \" resolved.
struct paramTexts : split::noBrackets {
    std::vector<qx::string>& out;
    explicit paramTexts(std::vector<qx::string>& o) : out(o) {}
    void param(text16 piece) {
        qx::string p(trimmed(piece));
        // Runs after trimming, so that the quotes are really the first and last characters. They
        // stay in place: "a\"b" becomes "a"b" with its outer quotes. Unquoted text keeps its
        // backslashes.
        if (!p.empty() && p.front() == u'"' && p.back() == u'"') p.replace(u"\\\"", u"\"");
        out.push_back(std::move(p));
    }
};

// Statements are released through their own destroy, not delete; as a plain function this also
// serves as the deleter in parseBlock.
void destroyStatement(statement* s) {
    if (s) s->destroy();
}

using split::kMaxNesting;
// Counted per thread, so parses running side by side do not use up each other's depth.
thread_local int tNesting = 0;

// The destructor takes the level back even when a parse throws. Copying is forbidden because a
// copy would count down without having counted up.
struct nestingGuard {
    nestingGuard() { ++tNesting; }
    ~nestingGuard() { --tNesting; }
    nestingGuard(const nestingGuard&) = delete;
    nestingGuard& operator=(const nestingGuard&) = delete;
};

// The parameter list of the current nesting level, emptied. Each level keeps its vector for
// the thread, so a parse allocates no list (only the parameter texts); the factories copy
// what they keep.
std::vector<qx::string>& paramsOfLevel() {
    // The outer vector is never resized, so a reference to one level's list stays valid while
    // nested parses fill theirs. parse refuses levels above kMaxNesting before coming here, which
    // keeps the index in range.
    thread_local std::vector<std::vector<qx::string>> levels(kMaxNesting + 2);
    std::vector<qx::string>& params = levels[static_cast<size_t>(tNesting)];
    params.clear();
    return params;
}

// The statement part of a text; a block whose "{" is not closed by a "}" at its end is an error.
text16 statementPart(text16 text, qx::string& spare) {
    bool braceOpen = false;
    const text16 t = split::statementPart(text, spare, braceOpen);
    // The error carries the whole text, since the missing "}" can belong anywhere in it.
    if (braceOpen) throw errParsingException(qx::string(text));
    return t;
}

} // namespace

// Makes the parses in this object's scope count from the given level: with 5, the next parse runs
// at level 6. Clamping keeps the counter usable as an index, so a negative level becomes 0.
nestingLevel::nestingLevel(int level) : mOuter(tNesting) { tNesting = std::clamp(level, 0, kMaxNesting); }
// Puts back the saved value, so these objects must end in the reverse order of their creation, as
// locals do.
nestingLevel::~nestingLevel() { tNesting = mOuter; }

statement* parseStatement(std::u16string_view text, int parseFlag) {
    return statementParser::instance()->parse(text, parseFlag);
}

scriptModule::scriptModule(scriptModuleFactory create) : mFactory(create) {
    // Refused here because parseCall calls the factory without testing it. What is thrown is a
    // plain bool, which a handler for qx::exception does not catch.
    if (!mFactory) throw false;
}

// The parser stores this pointer, not a copy, so the module has to stay alive for as long as
// anything is parsed.
void scriptModule::registerModule() { statementParser::instance()->add(this); }

// Starts with an empty list instead of a null pointer, so add and parseCall can dereference it
// unchecked.
statementParser::statementParser() : mModules(std::make_shared<const std::vector<scriptModule*>>()) {}

statementParser* statementParser::instance() {
    // Made once even when two threads parse for the first time together; the built-in
    // modules are registered inside that one-time creation.
    static statementParser* const parser = [] {
        // Function-local, so they exist however the library's static objects are ordered.
        static scriptModule builtIns[] = {
            scriptModule(&createScriptColor),     scriptModule(&createScriptCondition),
            scriptModule(&createScriptCrc),       scriptModule(&createScriptDate),
            scriptModule(&createScriptDirectory), scriptModule(&createScriptExternalCode),
            scriptModule(&createScriptFile),      scriptModule(&createScriptMath),
            scriptModule(&createScriptObject),    scriptModule(&createScriptLocString),
            scriptModule(&createScriptOperation), scriptModule(&createScriptControl),
            scriptModule(&createScriptSet),       scriptModule(&createScriptString),
            scriptModule(&createScriptTime),      scriptModule(&createScriptVars),
        };
        auto* p = new statementParser;
        // Registration order is the order of asking, so a module added later gets a statement only
        // if the built-in ones before it declined.
        for (scriptModule& m : builtIns) p->add(&m);
        return p;
    }();
    return parser;
}

void statementParser::add(scriptModule* module) {
    if (!module) return;
    std::lock_guard g(mLock);
    for (scriptModule* m : *mModules)
        if (m == module) return;
    // The current list is never changed in place. A parse that already fetched it goes on with the
    // old list, and later parses see the new module.
    auto next = std::make_shared<std::vector<scriptModule*>>(*mModules);
    next->push_back(module);
    mModules = std::move(next);
}

std::shared_ptr<const std::vector<scriptModule*>> statementParser::modules() const {
    // The lock covers just the copying of the pointer; the list behind it is immutable and can be
    // read without it.
    std::lock_guard g(mLock);
    return mModules;
}

statement* statementParser::createStatementFrom(const qx::string& text, int parseFlag) const {
    return parse(text, parseFlag);
}

statement* statementParser::parse(std::u16string_view text, int parseFlag) const {
    nestingGuard nesting;
    // The guard has already counted this level, so exactly kMaxNesting levels are allowed. The
    // check comes before any splitting, which bounds the recursion on the stack.
    if (tNesting > kMaxNesting) {
        qx::unexpectedErrorException tooDeep(u"statements nested deeper than %d levels", kMaxNesting);
        throw errParsingException(qx::string(text), &tooDeep);
    }
    // Declared ahead of the views and kept to the end of the parse, because t may refer to text
    // stored in it.
    qx::string spare;
    const text16 t = statementPart(text, spare);
    // Empty text is no error at this level, but parseBlock treats an empty piece as one.
    if (t.empty()) return nullptr;
    const std::vector<text16> pieces = split::blockPieces(t);
    if (!pieces.empty()) return parseBlock(pieces, t, parseFlag);
    // Both forms are passed on: t is what gets parsed, while text goes into the error messages.
    return parseCall(text, t, parseFlag);
}

statement* statementParser::parseBlock(const std::vector<std::u16string_view>& pieces, std::u16string_view text,
                                       int parseFlag) const {
    // If a piece fails or throws, the deleter destroys the block; release hands it to the caller
    // only once all pieces have been parsed.
    std::unique_ptr<compoundstatement, void (*)(statement*)> block(new compoundstatement, &destroyStatement);
    for (const text16 piece : pieces) {
        statement* s = parse(piece, parseFlag);
        // One piece without a statement drops the whole block: the caller gets null plus a
        // diagnostic, not an exception.
        if (!s) {
            parseDiagnostic(u"statement::createFrom: error parsing \"%s\"", qx::string(piece).c_str());
            return nullptr;
        }
        block->addStatement(s);
    }
    block->mText = keptText(text);
    return block.release();
}

// name(parameter, ...): the registered modules are asked in turn for the statement.
statement* statementParser::parseCall(std::u16string_view text, std::u16string_view t, int parseFlag) const {
    const size_t open = t.find(u'(');
    // Text without "(" is no call, and null leaves it to the caller to decide whether that is an
    // error.
    if (open == text16::npos) return nullptr;
    std::vector<qx::string> types;
    const qx::string name = split::statementName(t.substr(0, open), types);
    text16 rest = t.substr(open + 1);
    // The last ")" is taken so that inner calls stay whole: for "f(a, g(b))" the rest becomes "a,
    // g(b)". Anything after that bracket is dropped.
    const size_t close = rest.rfind(u')');
    if (close != text16::npos) rest = rest.substr(0, close);

    statement* result = nullptr;
    try {
        std::vector<qx::string>& params = paramsOfLevel();
        std::ptrdiff_t depth = 0;
        paramTexts texts(params);
        // The exceptions for unclosed brackets and strings are thrown inside the try, so they too
        // reach the caller wrapped with the statement's text.
        switch (split::splitParams(rest, texts, depth)) {
        case split::splitEnd::openParen: throw missingBracketException(u')', qx::string(t));
        case split::splitEnd::openAngle: throw missingBracketException(u'>', qx::string(t));
        case split::splitEnd::openString: throw missingStringEndException(qx::string(t));
        case split::splitEnd::ok: break;
        }
        // Tests the depth that the parameters will need before a factory starts on them. At level
        // 3, parameters nested 4 deep need level 7; if that is over the limit, the call fails at
        // once instead of after parsing most of the way down.
        if (tNesting + depth > kMaxNesting)
            throw qx::unexpectedErrorException(u"statements nested deeper than %d levels", kMaxNesting);
        // A snapshot, so that mLock is not held while factories run: they can parse nested
        // statements, which fetch the list again.
        const auto mods = modules();
        for (scriptModule* m : *mods) {
            // The first module that returns a statement wins, and the rest are not asked. Null
            // means that the module does not know the name.
            result = m->factory()(name, types, params, parseFlag);
            if (result) break;
        }
    } catch (const errParsingException& e) {
        // A nested parse error holds the failing text in full; the levels around it add only
        // the head of theirs, so a deep failure costs neither memory nor output per level.
        throw errParsingException(keptText(text), &e);
    } catch (const qx::exception& e) {
        throw errParsingException(qx::string(text), &e);
    } catch (...) {
        throw errParsingException(qx::string(text));
    }
    // Stands outside the try, so that this exception is not wrapped a second time by the handlers
    // above.
    if (!result) throw errParsingException(qx::string(text));
    // Set after the factory has returned, so it replaces any text the factory gave the statement.
    // Execution errors and traces quote it.
    result->mText = keptText(t);
    return result;
}

} // namespace qx::script
