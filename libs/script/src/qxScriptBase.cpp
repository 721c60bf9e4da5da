// Value providers, blocks, the statement bases, script data types and the converter this
// library adds to the utility layer.
#include <algorithm>
#include <array>
#include <iterator>
#include <string>
#include <string_view>
#include "qx/log.h"
#include "qxScript/qxScript.h"
#include "qxScriptProviders.h"
#include "qxScriptVars.h"

namespace qx::script {

namespace {

// A shared_ptr calls its deleter even for a null pointer it was given, hence the check. Statements
// go through destroy() rather than a plain delete here, so each class decides how it is freed.
void destroyStatement(statement* s) {
    if (s) s->destroy();
}

std::shared_ptr<statement> own(statement* s) { return std::shared_ptr<statement>(s, &destroyStatement); }

// A host-object reference reads as bool: true when it holds an object.
bool interfaceToBool(bool& target, const qx::intrface::interfaceptr<qx::intrface::unknown>& source) {
    target = source.isValid();
    // The conversion itself succeeds for an empty reference too: that reads as false, not as a
    // failure.
    return true;
}

// The manager is given the address of the member, so the object must stay where it is while
// registered. The destructor body runs before its members go, so the converter is taken out while
// it still exists.
struct interfaceBoolConverter {
    qx::typeconvert::typeConverter<qx::intrface::interfaceptr<qx::intrface::unknown>, bool> converter{&interfaceToBool};
    interfaceBoolConverter() { qx::typeconvert::typeConversionManager::instance()->add(&converter); }
    ~interfaceBoolConverter() { qx::typeconvert::typeConversionManager::instance()->remove(&converter); }
};

// Added at load, removed at unload.
interfaceBoolConverter gInterfaceBoolConverter;

} // namespace

// ---------------------------------------------------------------------------------------------
// Statement bases

void scriptbasestatement::destroy() { delete this; }

// Copies the vector of shared pointers, so a clone shares its children with the original instead
// of cloning them.
compoundstatement::compoundstatement(const compoundstatement& other)
    : scriptbasestatement(other), mStatements(other.mStatements) {}

compoundstatement::~compoundstatement() = default;

statement* compoundstatement::clone() const { return new compoundstatement(*this); }

// Takes over the child. It is wrapped before the vector grows, so a push_back that throws still
// frees it. Null is refused and stays out of the list.
bool compoundstatement::addStatement(statement* child) {
    if (!child) return false;
    std::shared_ptr<statement> p = own(child);
    mStatements.push_back(std::move(p));
    return true;
}

namespace {
// Taken once: blocks ask for it after every child.
const qx::scString& kReturnParam = scriptcontext::returnparam();
} // namespace

namespace {
// Break, continue or break-all is set.
bool anySignal(codecontext& context) {
    return context.scriptSignal(scriptcontext::breaksignal()) || context.scriptSignal(scriptcontext::continuesignal()) ||
           context.scriptSignal(scriptcontext::breakallsignal());
}
} // namespace

// Runs the children in order until one sets the return parameter or a signal. True means that at
// least one child ran and none stopped the block; an empty block gives false. If the second of
// three children returns, the third is not run and the answer is false.
bool runBlock(const compoundstatement& b, codecontext& block, codecontext& outer, scriptcontext* run,
              qx::genericValue* result, bool untraced) {
    const qx::scString& ret = kReturnParam;
    bool settled = false;
    for (const std::shared_ptr<statement>& child : b.statements()) {
        if (!child) continue;
        execDropped(*child, block, untraced);
        qx::genericValue* r = run ? run->findParameter(ret) : outer.parameterAddress(ret).get();
        if (r) {
            // The return parameter may be the caller's result object itself, which needs no copy;
            // a null result means that the value is not wanted.
            if (result && r != result) *result = *r;
            return false;
        }
        // The pending test on the run context spares three signal lookups per child. A signal
        // found is left set, so that enclosing statements see it too.
        if ((!run || run->anySignalPending()) && anySignal(outer)) return false;
        settled = true;
    }
    return settled;
}

// Children run in a context of their own below the caller's. Without a return, result is left as
// it came.
void compoundstatement::execute(codecontext& context, qx::genericValue& result) const {
    codecontext block(&context);
    // The chain of contexts is fixed while the block runs; traces are asked for once.
    runBlock(*this, block, context, context.plainRunContext(), &result, !execTraced());
}

bool compoundstatement::signalPending(codecontext& context) { return anySignal(context); }

void scriptbasesinglefunction::destroy() { delete this; }

// The base is default-made, not copied: only the text and the parameters carry over, each provider
// cloned so that the copies don't share them.
scriptbasesinglefunction::scriptbasesinglefunction(const scriptbasesinglefunction& other) : singlefunction() {
    mText = other.mText;
    for (const auto& [name, provider] : other.mParams)
        mParams.emplace(name, qx::autoPtr<valueProvider>(cloneOf(provider)));
}

scriptbasesinglefunction::~scriptbasesinglefunction() = default;

methodstatement::methodstatement(const methodstatement& other)
    : scriptbasestatement(other), mpObject(cloneOf(other.mpObject)) {}

methodstatement::~methodstatement() = default;

// Text that cannot be parsed makes createFrom throw before the reset, so the target keeps the
// object it had.
bool methodstatement::parseObject(const qx::string& text, methodstatement& target, int parseFlag) {
    valueProvider* p = valueProvider::createFrom(text, parseFlag);
    if (!p) return false;
    target.mpObject.reset(p);
    return true;
}

// Gives an empty reference when there is no provider or when the value holds no object reference,
// so callers must test what they get.
qx::intrface::interfaceptr<qx::intrface::unknown> methodstatement::getObject(codecontext& context) const {
    using objectPtr = qx::intrface::interfaceptr<qx::intrface::unknown>;
    if (!mpObject) return objectPtr();
    qx::genericValue v;
    if (!mpObject->getValue(context, v)) execError(this, u"");
    if (const objectPtr* p = v.ptr<objectPtr>()) return *p;
    return objectPtr();
}

// ---------------------------------------------------------------------------------------------
// Value providers

valueProvider::~valueProvider() = default;

// The failure is thrown as a bare bool: it passes handlers for qx::exception and ends in a catch
// (...), such as the one around callfunction's arguments.
bool constantProvider::getValue(codecontext&, qx::genericValue& value) const {
    if (!value.setValue(mValue, false)) throw false;
    return true;
}

statementProvider::statementProvider(statement* stmt) : mpStatement(stmt) {}
statementProvider::~statementProvider() = default;

// A provider may be built without a statement; that shows only here, when it is read. Failures
// leave as exceptions, so a normal return is true.
bool statementProvider::getValue(codecontext& context, qx::genericValue& value) const {
    if (!mpStatement) throw qx::unexpectedErrorException(u"statementProvider::getValue: no statement given");
    mpStatement->exec(context, value);
    return true;
}

valueProvider* statementProvider::clone() const {
    return new statementProvider(mpStatement ? mpStatement->clone() : nullptr);
}

// A bare name reads the variable: the text "getvar(name)" is parsed, built on the stack
// when it is short.
statement* variableRead(std::u16string_view name, int parseFlag) {
    static constexpr std::u16string_view head = u"getvar(";
    char16_t local[64];
    const size_t size = head.size() + name.size() + 1;
    // The head takes 7 characters and the bracket one, so names of up to 56 characters fit the 64
    // of the buffer; a name of 57 needs 65 and goes to a string.
    if (size > std::size(local)) {
        std::u16string text;
        text.reserve(size);
        text.append(head).append(name).push_back(u')');
        return parseStatement(text, parseFlag);
    }
    std::copy(head.begin(), head.end(), local);
    std::copy(name.begin(), name.end(), local + head.size());
    local[size - 1] = u')';
    return parseStatement(std::u16string_view(local, size), parseFlag);
}

valueProvider* valueProvider::createFrom(const qx::string& text, int parseFlag) {
    // Must come first: front() and back() need at least one character.
    if (text.empty()) throw errParsingException(text);
    // Only the first and last characters count, so brackets or quotes between them are plain text:
    // "f(x)" in quotes is a constant. A lone quote is both first and last; the size test makes it
    // an empty constant, where size - 2 would wrap around.
    if (text.front() == u'"' && text.back() == u'"')
        return new constantProvider(text.size() >= 2 ? qx::string(text, 1, text.size() - 2) : qx::string());
    statement* s = text.find(u'(') != qx::string::npos ? parseStatement(text, parseFlag) : variableRead(text, parseFlag);
    // Callers get a provider or an exception, not null.
    if (!s) throw errParsingException(text);
    return new statementProvider(s);
}

// ---------------------------------------------------------------------------------------------
// Script data types

scriptType parseScriptType(const qx::string& name) {
    static qxlog::logger* const l = qxlog::logManager::getLogger(u"qx::script::parseScriptType");
    if (!l) qx::failPointerCheck("qx::script::parseScriptType logger");
    qxlog::log_debug(l, u"qx::script::parseScriptType entered with typestring %s", name.c_str());

    // The index is cast straight to scriptType, so the order must be that of the enum: "INT" is
    // lowered to "int", found at 3 and becomes value 3. The count must fit too, as a spare slot
    // would be an empty view that an empty name matches.
    static constexpr std::array<std::u16string_view, 17> names = {
        u"void", u"bool", u"short",  u"int",       u"long",   u"ushort",     u"uint",  u"ulong", u"float",
        u"double", u"string", u"date", u"time", u"timestamp", u"binary", u"unknownptr", u"array",
    };
    const qx::string lower = name.lower();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == lower) return static_cast<scriptType>(i);
    // An unknown name gives the same answer as "void"; callers cannot tell them apart.
    return typeVoid;
}

} // namespace qx::script
