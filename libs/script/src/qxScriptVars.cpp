// The variables module: reads, writes and tests of block variables, parameters and global
// context variables, and the type tests.
#include "qxScriptVars.h"
#include <typeinfo>
#include <vector>
#include "qx/datetime.h"
#include "qxScriptFactories.h"
#include "qxScriptModuleBase.h"
#include "qxScriptProviders.h"

namespace qx::script {

namespace {

// Names are not evaluated: blanks and tabs go, case does not matter.
qx::scString nameFrom(const qx::string& raw, qx::formatString<const char16_t*> emptyFormat) {
    // The check comes after the cleaning, so a parameter made only of blanks fails like an empty
    // one. The message shows the parameter as it was written.
    const qx::string name = codecontext::variableName(raw);
    if (name.empty()) {
        creationFailure(emptyFormat, raw.c_str());
    }
    return qx::scString::createFrom(name);
}


// The holder of a stored value in the given scope; the result can be empty, and callers that go on
// to use the value must test it. A block variable leaves the switch and is looked up by the last
// line.
qx::sharedPtr<qx::genericValue> addressOf(codecontext& context, eVarScope scope, const qx::scString& name) {
    switch (scope) {
    case scopeParameter: return context.parameterAddress(name);
    case scopeGlobalContext: return context.globalContextVariableAddress(name);
    case scopeVariable: break;
    }
    return context.variableAddress(name);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// variableExists

statement* variableExists::createFrom(eVarScope scope, const std::vector<qx::string>&,
                                      const std::vector<qx::string>& params, int) {
    // Only the first parameter is used, as a name and not as an expression; further ones and the
    // type arguments are ignored.
    if (params.empty()) creationFailure(u"variableExists::createFrom: number of parameters < 1");
    return new variableExists(
        scope, nameFrom(params[0], u"variableExists::createFrom: error setting variablename \"%s\""));
}

void variableExists::execute(codecontext& context, qx::genericValue& result) const {
    // Every scope other than the global context is looked up by hasVariable. The table offers this
    // test for block and global variables only, so a row with the parameter scope would need a
    // branch here first.
    const bool exists =
        mScope == scopeGlobalContext ? context.hasGlobalContextVariable(mName) : context.hasVariable(mName);
    result.set(exists);
}

// ---------------------------------------------------------------------------------------------
// createVariable

statement* createVariable::createFrom(eVarScope scope, const std::vector<qx::string>&,
                                      const std::vector<qx::string>& params, int parseFlag) {
    if (params.empty()) creationFailure(u"createVariable::createFrom: number of parameters < 1");
    // The holder owns the statement while the value's text is parsed. If that parse throws, the
    // unfinished statement is freed; release hands it to the caller only when it is complete.
    qx::autoPtr<createVariable> s(new createVariable(
        scope, nameFrom(params[0], u"createVariable::createFrom: error setting variablename \"%s\"")));
    // The value is optional: with a name alone, mpValue stays empty and execute skips the
    // evaluation.
    if (params.size() >= 2) s->mpValue.reset(valueProvider::createFrom(params[1], parseFlag));
    return s.release();
}

void createVariable::execute(codecontext& context, qx::genericValue& result) const {
    // The value is evaluated straight into result, and result is then stored, so the statement
    // also yields the new variable's value. Without a provider, whatever result held on entry is
    // what gets stored.
    if (mpValue && !mpValue->getValue(context, result)) execError(this, u"error retrieving value");
    // An existing name, or a run without global context variables of its own, is no error.
    if (mScope == scopeGlobalContext) context.setGlobalContextVariable(mName, result);
    else context.createVariable(mName, result);
}

// ---------------------------------------------------------------------------------------------
// setVariable

statement* setVariable::createFrom(eVarScope scope, const std::vector<qx::string>&,
                                   const std::vector<qx::string>& params, int parseFlag) {
    if (params.empty()) creationFailure(u"setVariable::createFrom: number of parameters < 1");
    // The holder frees the statement if parsing the value throws, as in createVariable. A missing
    // second parameter is accepted here and leaves mpValue without a provider.
    qx::autoPtr<setVariable> s(new setVariable(
        scope, nameFrom(params[0], u"setVariable::createFrom: error setting variablename \"%s\"")));
    if (params.size() >= 2) s->mpValue.reset(valueProvider::createFrom(params[1], parseFlag));
    return s.release();
}

// Assigns and returns the stored value itself, not a copy. For a value found through assignHeld,
// the reference is good only while the caller's keep lives, so keep must be declared outside the
// use of the reference.
const qx::genericValue& setVariable::assign(codecontext& context, qx::sharedPtr<qx::genericValue>& keep,
                                            bool untraced) const {
    // A block variable outlives anything its new value's provider runs (blocks nest strictly).
    if (qx::genericValue* own = assignBlockVariable(context, untraced)) return *own;
    return assignHeld(context, keep, untraced);
}

// The path for whatever assignBlockVariable did not handle. The caller's pointer takes a share in
// the value before the provider runs, so the value survives even if its entry is erased meanwhile.
const qx::genericValue& setVariable::assignHeld(codecontext& context, qx::sharedPtr<qx::genericValue>& keep,
                                                bool untraced) const {
    // Parameters and global context variables are held, since a provider may erase them.
    keep = addressOf(context, mScope, mName);
    // execError must not return here: the next step dereferences keep. An unknown name is thus an
    // error and does not create a variable.
    if (!keep) execError(this, u"Error retrieving variable %s", mName.c_str());
    // The provider writes into the stored value itself, so it keeps its type.
    if (!fetchValue(context, *keep, untraced))
        execError(this, u"Error retrieving value for variable \"%s\"", mName.c_str());
    return *keep;
}

// An assignment whose value nobody reads, so the copy into a result is spared. It passes true for
// untraced where execute asks execTraced(), so it belongs to runs known to be untraced. The local
// keep may end here, as no reference leaves the method.
void setVariable::assignDropped(codecontext& context) const {
    if (assignBlockVariable(context, true)) return;
    qx::sharedPtr<qx::genericValue> keep;
    assignHeld(context, keep, true);
}

void setVariable::execute(codecontext& context, qx::genericValue& result) const {
    // Declared before the reference so that the value is still held when it is copied below.
    qx::sharedPtr<qx::genericValue> keep;
    const qx::genericValue& stored = assign(context, keep, !execTraced());
    // The caller may have passed the variable's own value as result; then it already holds the new
    // value and no copy is made.
    if (&stored != &result) result = stored;
}

// Gives a plan step for the assignment, or null when it has none. Three things must hold: the
// target is a block variable, the value's nested statement can plan an assignment, and the builder
// has a cell for the name.
const plan::step* setVariable::planStep(plan::builder& b) const {
    if (mScope != scopeVariable) return nullptr;
    // A null from nested() also ends here, since dynamic_cast of a null pointer gives null.
    const auto* value = dynamic_cast<const plan::plansAssign*>(mpValue.nested());
    if (!value) return nullptr;
    // Cell numbers start at 0, so only a negative one means that the name has no cell.
    const int target = b.cell(mName);
    return target < 0 ? nullptr : value->planAssign(b, target);
}

// The short form asks for tracing itself and passes the answer to the overload with three
// arguments. A caller that already knows the answer can use that one directly.
void execDropped(const statement& s, codecontext& context) { execDropped(s, context, !execTraced()); }

// ---------------------------------------------------------------------------------------------
// getVariable

statement* getVariable::createFrom(eVarScope scope, const std::vector<qx::string>&,
                                   const std::vector<qx::string>& params, int) {
    if (params.empty()) creationFailure(u"getVariable::createFrom: number of parameters < 1");
    // The name is cleaned once at creation, so execute looks it up without touching its text
    // again.
    return new getVariable(nameFrom(params[0], u"getVariable::parse: error setting variablename %s"), scope);
}

// Finds the value by reference first and copies it once at the end, whatever the scope.
void getVariable::execute(codecontext& context, qx::genericValue& result) const {
    const qx::genericValue* value = nullptr;
    switch (mScope) {
    case scopeParameter: value = &context.parameter(mName); break;
    case scopeGlobalContext: value = &context.globalContextVariable(mName); break;
    case scopeVariable: value = &context.variable(mName); break;
    }
    // The test on &result covers a caller that passes the variable itself as the target; copying a
    // value onto itself is skipped.
    if (value && value != &result) result = *value;
}

// Gives the address of the stored value without a copy, or null when addressOf finds nothing. The
// address carries no ownership: code that might erase the entry must not run between this call and
// the last use.
const qx::genericValue* getVariable::findOutsideBlocks(codecontext& context) const {
    if (mScope == scopeParameter) return context.parameterPtr(mName);
    // The set keeps its own reference, so the address stays valid while the entry exists.
    return addressOf(context, mScope, mName).get();
}

// ---------------------------------------------------------------------------------------------
// getVariableAddress

statement* getVariableAddress::createFrom(eVarScope scope, const std::vector<qx::string>& types,
                                          const std::vector<qx::string>& params, int) {
    // Exactly one type argument is demanded, as in getvarptr<int>(x). Only the count is checked;
    // the type's text is not read here and does not reach the statement.
    if (types.size() != 1) creationFailure(u"getVariableAddress::createFrom: number of types != 1");
    if (params.empty()) creationFailure(u"getVariableAddress::createFrom: number of parameters < 1");
    return new getVariableAddress(nameFrom(params[0], u"getVariablePointer::parse: error setting variablename %s"),
                                  scope);
}

// Hands out the shared pointer to the stored value, where getVariable copies the value. The scope
// decides the lookup through addressOf, as it does for assignments.
void getVariableAddress::execute(codecontext& context, qx::genericValue& result) const {
    // A missing name gives an empty pointer, which is no error.
    if (!result.setValue(addressOf(context, mScope, mName), false)) throw false;
}

// ---------------------------------------------------------------------------------------------
// isnull

statement* isnull::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params,
                              int parseFlag) {
    if (params.empty()) creationFailure(u"isnull::createFrom: number of parameters < 1");
    // Held until the operand is parsed, so that a throw from the parse does not leak the
    // statement.
    qx::autoPtr<isnull> s(new isnull);
    s->mpOperand.reset(valueProvider::createFrom(params[0], parseFlag));
    return s.release();
}

void isnull::execute(codecontext& context, qx::genericValue& result) const {
    qx::genericValue value;
    // The outcome of the read is deliberately left unchecked: the answer depends only on whether
    // value is empty afterwards. The fresh local keeps an earlier content of result from
    // influencing it.
    mpOperand->getValue(context, value);
    result.set(value.isEmpty());
}

// ---------------------------------------------------------------------------------------------
// isoftype

template <class T>
statement* isoftype<T>::createFrom(const std::vector<qx::string>& params, int parseFlag) {
    // Relies on createIsoftype having checked that there is a parameter; at(0) would otherwise
    // throw the standard library's out_of_range in place of a creation failure.
    qx::autoPtr<isoftype> s(new isoftype);
    s->mpOperand.reset(valueProvider::createFrom(params.at(0), parseFlag));
    return s.release();
}

// Tells whether the operand can be read as a T by trying it; the value read into probe is dropped.
// The answer is as strict or as lenient about conversions as getValueAs, and a failed read is the
// result false, not an error.
template <class T>
void isoftype<T>::execute(codecontext& context, qx::genericValue& result) const {
    T probe{};
    const bool is = mpOperand->getValueAs(context, probe);
    result.set(is);
}

// Picks the instance of isoftype for the first type argument; further ones are ignored. A missing
// parameter or type is a creation failure, while a type without a case gives null.
statement* createIsoftype(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                          int parseFlag) {
    if (params.empty()) creationFailure(u"isoftype::createFrom: number of parameters < 1");
    if (types.empty()) creationFailure(u"isoftype: missing datatype for \"isoftype\"");
    // Each case ties a script type to the C++ type that the probe will have. The template's
    // members are defined in this file, so a further type needs its case here to be instantiated.
    switch (parseScriptType(types[0])) {
    case typeBool: return isoftype<bool>::createFrom(params, parseFlag);
    case typeShort: return isoftype<int16_t>::createFrom(params, parseFlag);
    case typeInt: return isoftype<int32_t>::createFrom(params, parseFlag);
    case typeLong: return isoftype<qx::long32>::createFrom(params, parseFlag);
    case typeUshort: return isoftype<uint16_t>::createFrom(params, parseFlag);
    case typeUint: return isoftype<uint32_t>::createFrom(params, parseFlag);
    case typeUlong: return isoftype<qx::ulong32>::createFrom(params, parseFlag);
    case typeFloat: return isoftype<float>::createFrom(params, parseFlag);
    case typeDouble: return isoftype<double>::createFrom(params, parseFlag);
    case typeDate: return isoftype<qx::date>::createFrom(params, parseFlag);
    case typeTime: return isoftype<qx::time>::createFrom(params, parseFlag);
    case typeTimestamp: return isoftype<qx::timestamp>::createFrom(params, parseFlag);
    case typeArray: return isoftype<qx::genericArray>::createFrom(params, parseFlag);
    default: return nullptr;  // string, binary, unknownptr, void: another module may know it
    }
}

// ---------------------------------------------------------------------------------------------
// The module factory

namespace {

// The statement S for the scope in the entry's variant.
template <class S>
statement* scoped(const builtin::moduleName& e, const std::vector<qx::string>& types,
                  const std::vector<qx::string>& params, int parseFlag) {
    // One template serves the five statement classes because their createFrom share this parameter
    // list. The cast is unchecked, so the variant of each row using it must be an eVarScope value.
    return S::createFrom(static_cast<eVarScope>(e.variant), types, params, parseFlag);
}

// Fits isnull to the table's signature; the row is not passed on because the test works on a value
// and has no scope.
statement* makeIsnull(const builtin::moduleName&, const std::vector<qx::string>& types,
                      const std::vector<qx::string>& params, int parseFlag) {
    return isnull::createFrom(types, params, parseFlag);
}

// As makeIsnull, but it can return null: a type that createIsoftype leaves to others passes
// through here to createByName.
statement* makeIsoftype(const builtin::moduleName&, const std::vector<qx::string>& types,
                        const std::vector<qx::string>& params, int parseFlag) {
    return createIsoftype(types, params, parseFlag);
}

// The module's names, the factory of each and the scope it works on.
constexpr builtin::moduleName kNames[] = {
    {u"getvar", &scoped<getVariable>, nullptr, {}, scopeVariable},  // the most frequent: every bare word
    {u"varexists", &scoped<variableExists>, nullptr, {}, scopeVariable},
    {u"globalvarexists", &scoped<variableExists>, nullptr, {}, scopeGlobalContext},
    {u"createvar", &scoped<createVariable>, nullptr, {}, scopeVariable},
    {u"createglobalvar", &scoped<createVariable>, nullptr, {}, scopeGlobalContext},
    {u"setvar", &scoped<setVariable>, nullptr, {}, scopeVariable},
    {u"setparameter", &scoped<setVariable>, nullptr, {}, scopeParameter},
    {u"setglobalvar", &scoped<setVariable>, nullptr, {}, scopeGlobalContext},
    {u"getparameter", &scoped<getVariable>, nullptr, {}, scopeParameter},
    {u"getglobalvar", &scoped<getVariable>, nullptr, {}, scopeGlobalContext},
    {u"getvarptr", &scoped<getVariableAddress>, nullptr, {}, scopeVariable},
    {u"&getvar", &scoped<getVariableAddress>, nullptr, {}, scopeVariable},
    {u"getparameterptr", &scoped<getVariableAddress>, nullptr, {}, scopeParameter},
    {u"&getparameter", &scoped<getVariableAddress>, nullptr, {}, scopeParameter},
    {u"getglobalvarptr", &scoped<getVariableAddress>, nullptr, {}, scopeGlobalContext},
    {u"isnull", &makeIsnull},
    {u"isoftype", &makeIsoftype},
};

} // namespace

// The module's entry point. Several names may share a statement class and differ only in the scope
// of their row, so a new alias is one more row in kNames.
statement* createScriptVars(const qx::string& name, const std::vector<qx::string>& types,
                            const std::vector<qx::string>& params, int parseFlag) {
    return builtin::createByName(kNames, name, types, params, parseFlag);
}

} // namespace qx::script
