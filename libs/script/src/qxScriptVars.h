// Variable statements: existence tests, creation, assignment, reads by value and by address,
// and the null and type tests.
#pragma once
#include <cstdint>
#include <typeinfo>
#include "qxScript/qxScript.h"
#include "qxScriptPlan.h"
#include "qxScriptProviders.h"

namespace qx::script {

enum eVarScope : int32_t {
    scopeVariable = 0,       // blocks outwards, then parameters, then global context variables
    scopeParameter = 1,      // the run's parameters
    scopeGlobalContext = 2,  // the run's global context variables
};

// What statement::exec does when execTraced() answered false, without asking again.
// Always inline, also in unoptimised builds: every level of a script's nesting passes here,
// and a frame less per level keeps deep scripts within sanitizers' call-stack bounds.
__attribute__((always_inline)) inline void execUntraced(const statement& s, codecontext& context, qx::genericValue& result) {
    try {
        s.execute(context, result);
    } catch (...) {
        rethrowFromExec(s.text());
    }
}

// varexists, globalvarexists
class variableExists : public cloneable<variableExists> {
public:
    static statement* createFrom(eVarScope scope, const std::vector<qx::string>& types,
                                 const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;

private:
    variableExists(eVarScope scope, const qx::scString& name) : mScope(scope), mName(name) {}

    eVarScope mScope;
    qx::scString mName;
};

// createvar, createglobalvar
class createVariable : public cloneable<createVariable> {
public:
    static statement* createFrom(eVarScope scope, const std::vector<qx::string>& types,
                                 const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;

private:
    createVariable(eVarScope scope, const qx::scString& name) : mScope(scope), mName(name) {}

    eVarScope mScope;
    qx::scString mName;
    operand mpValue;
};

// setvar, setparameter, setglobalvar
class setVariable : public cloneable<setVariable>, public plan::plansStep {
public:
    static statement* createFrom(eVarScope scope, const std::vector<qx::string>& types,
                                 const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    // A block variable given a value that a plan computes.
    const plan::step* planStep(plan::builder& b) const override;
    // The assignment alone; answers the value now stored. keep holds it when it is not a
    // block variable (a provider may erase a parameter or global context variable).
    // untraced: execTraced() answered false.
    const qx::genericValue& assign(codecontext& context, qx::sharedPtr<qx::genericValue>& keep, bool untraced) const;
    // The same for a caller that drops the result, untraced.
    void assignDropped(codecontext& context) const;

private:
    setVariable(eVarScope scope, const qx::scString& name) : mScope(scope), mName(name) {}
    // The assignment to a block variable; null when the name is none (or the scope another).
    __attribute__((always_inline)) qx::genericValue* assignBlockVariable(codecontext& context, bool untraced) const {
        if (mScope != scopeVariable) return nullptr;
        qx::genericValue* own = context.blockVariablePtr(mName);
        if (own && !fetchValue(context, *own, untraced))
            execError(this, u"Error retrieving value for variable \"%s\"", mName.c_str());
        return own;
    }
    // The assignment to a parameter or global context variable (or a missing name's error).
    const qx::genericValue& assignHeld(codecontext& context, qx::sharedPtr<qx::genericValue>& keep, bool untraced) const;
    // Runs the value's provider into target; false when it gave no value.
    bool fetchValue(codecontext& context, qx::genericValue& target, bool untraced) const {
        if (const statement* nested = mpValue.nested()) {
            if (untraced) execUntraced(*nested, context, target);
            else nested->exec(context, target);
            return true;
        }
        return !mpValue || mpValue->getValue(context, target);
    }

    eVarScope mScope;
    qx::scString mName;
    operand mpValue;
};

// What execDropped does once execTraced() was asked (once for a block's run). Always inline,
// as execUntraced.
__attribute__((always_inline)) inline void execDropped(const statement& s, codecontext& context, bool untraced) {
    // Traced runs take the ordinary road, which writes the trace lines.
    if (!untraced) {
        qx::genericValue dropped;
        s.exec(context, dropped);
        return;
    }
    // An assignment's result is a copy of the stored value (a whole array or map for a
    // container); dropped at once, it need not be made. The type's address is compared: no
    // name compare on a miss.
    if (&typeid(s) != &typeid(setVariable)) {
        qx::genericValue dropped;
        execUntraced(s, context, dropped);
        return;
    }
    try {
        static_cast<const setVariable&>(s).assignDropped(context);
    } catch (...) {
        rethrowFromExec(s.text());
    }
}

// getvar, getparameter, getglobalvar; also the reader of bare words.
class getVariable : public cloneable<getVariable> {
public:
    static statement* createFrom(eVarScope scope, const std::vector<qx::string>& types,
                                 const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;

    // The stored value this statement would copy, or null when the name is not there.
    // Lets operators read a variable in place; a miss goes through exec for its error.
    __attribute__((always_inline)) const qx::genericValue* find(codecontext& context) const {
        return mScope == scopeVariable ? context.variablePtr(mName) : findOutsideBlocks(context);
    }
    const qx::scString& name() const { return mName; }
    // Blocks are searched first (getvar and bare words).
    bool searchesBlocks() const { return mScope == scopeVariable; }

private:
    const qx::genericValue* findOutsideBlocks(codecontext& context) const;
    getVariable(const qx::scString& name, eVarScope scope) : mName(name), mScope(scope) {}

    qx::scString mName;
    eVarScope mScope;
};

// Nested statements that can hand their value over without a generic value in between. Only
// untraced runs use them, in place of exec; the caller adds exec's link to a failure
// (rethrowFromExec with the statement's text), so errors read as through exec.
// An operator whose value is always an R.
template <class R>
class computesAs {
public:
    virtual void computeInto(codecontext& context, R& out) const = 0;
protected:
    ~computesAs() = default;
};

// A statement whose value is a copy of one stored elsewhere (a map's element); null when it
// has none, where exec would leave the result as it was handed in.
class readsStored {
public:
    virtual const qx::genericValue* storedValue(codecontext& context) const = 0;
protected:
    ~readsStored() = default;
};

// An operand's value into a fresh value, as its provider gives it. A nested statement runs
// without the provider's call; a bare variable is copied straight from its storage while exec
// writes no trace lines (its nested exec would write them), and a missing one goes through
// that exec for its error.
inline bool operandValue(const operand& op, codecontext& context, qx::genericValue& value) {
    const statement* nested = op.nested();
    if (!nested) return op && op->getValue(context, value);
    if (&typeid(*nested) == &typeid(getVariable) && !execTraced()) {
        if (const qx::genericValue* stored = static_cast<const getVariable*>(nested)->find(context)) {
            value = *stored;
            return true;
        }
    }
    nested->exec(context, value);
    return true;
}

// The same read as T, as valueProvider::getValueAs reads: false for no value, an empty one or
// one that does not convert; out is written only on true.
template <class T>
bool operandValueAs(const operand& op, codecontext& context, T& out) {
    qx::genericValue v;
    if (!operandValue(op, context, v) || v.isEmpty()) return false;
    return v.getValue(out);
}

// getvarptr, &getvar, getparameterptr, &getparameter, getglobalvarptr
class getVariableAddress : public cloneable<getVariableAddress> {
public:
    static statement* createFrom(eVarScope scope, const std::vector<qx::string>& types,
                                 const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;

private:
    getVariableAddress(const qx::scString& name, eVarScope scope) : mName(name), mScope(scope) {}

    qx::scString mName;
    eVarScope mScope;
};

class isnull : public cloneable<isnull> {
public:
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                                 int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;

private:
    isnull() = default;

    operand mpOperand;
};

// isoftype<T>: whether the operand's value reads as T.
template <class T>
class isoftype : public cloneable<isoftype<T>> {
public:
    // The operand from the first parameter text.
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;

private:
    isoftype() = default;

    operand mpOperand;
};

// isoftype: the instance named by the first type text; null for a type that has none.
statement* createIsoftype(const std::vector<qx::string>& types, const std::vector<qx::string>& params,
                          int parseFlag);

} // namespace qx::script
