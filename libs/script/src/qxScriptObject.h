// The host-object module: field, relation and transient-data statements, the field-state
// functions, the wrapper that hands a script value to the host as an object, and the
// value-type words of the module.
#pragma once
#include <atomic>
#include <memory>
#include <utility>
#include <vector>
#include "qx/intrfaceHost.h"
#include "qxScript/qxScript.h"
#include "qxScriptModuleBase.h"

// ---------------------------------------------------------------------------------------------
// A script value as a host object (what transient data stores).

namespace qx::ifimpl {

class unknownImpl {
public:
    virtual ~unknownImpl() = default;
protected:
    unknownImpl() = default;
    mutable std::atomic<int32_t> mRefs{0};
};

// Offers only qx::intrface::unknown; holds its own copy of the value.
class gvObjectImpl : public qx::intrface::unknown, public unknownImpl {
public:
    const qx::genericValue& value() const { return mValue; }
    qx::intrface::unknown* queryInterfaceImpl(const char* name);
protected:
    explicit gvObjectImpl(const qx::genericValue& value) : mValue(value) {}
    ~gvObjectImpl() override;
private:
    qx::genericValue mValue;
};

// The counting and the public query of an implementation class T.
template <class T>
class intrfaceImpl final : public T {
public:
    template <class... A>
    explicit intrfaceImpl(A&&... a) : T(std::forward<A>(a)...) {}

    int32_t refCount() const override { return this->mRefs.load(std::memory_order_acquire); }
    int32_t addRef() const override { return this->mRefs.fetch_add(1, std::memory_order_relaxed) + 1; }
    int32_t release() const override {
        const int32_t n = this->mRefs.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (n == 0) delete static_cast<const unknownImpl*>(this);
        return n;
    }
    qx::intrface::unknown* queryInterface(const char* name) override { return T::queryInterfaceImpl(name); }
};

} // namespace qx::ifimpl

namespace qx::script {

using objectRef = qx::intrface::interfaceptr<qx::intrface::unknown>;

// The module's value-type words: bool 1, short 2, int 3, long 4, ushort 5, uint 6, ulong 7,
// float 8, double 9, string 10, date 11, time 12, timestamp 13, ref 14, array 15; else 0.
int objectTypeFromName(const qx::string& word);

// A new wrapper object holding a copy of value, with the returned reference as its only one.
objectRef wrapValue(const qx::genericValue& value);

// Takes over the reference that a host operation handed out through an out-parameter.
objectRef adoptObject(qx::intrface::unknown* object);

// The statement's execution error without any detail text.
[[noreturn]] void failWithoutDetail(const statement* stmt);

namespace objectModule {

// The object operand's interface I, or the statement's error.
template <class I>
qx::intrface::interfaceptr<I> objectInterface(const methodstatement& s, codecontext& context) {
    qx::intrface::interfaceptr<I> p(s.getObject(context));
    if (!p.isValid()) statement::execError(&s, u"unable to retrieve object");
    return p;
}

} // namespace objectModule

// ---------------------------------------------------------------------------------------------
// Fields

// An object operand and a field-name operand.
class fieldstatement : public methodstatement {
public:
    // Never fails: an operand that fails, throws or does not give text gives the empty name.
    qx::string getFieldName(codecontext& context) const;

    // Creation: object operand from the first text, field name from the second. A text that
    // gives no operand is reported with errorFormat (its "%s" is the text) and ends creation.
    void parseObjectAndName(qx::formatString<const char16_t*> errorFormat, const std::vector<qx::string>& params, int parseFlag);

protected:
    fieldstatement() = default;
    fieldstatement(const fieldstatement& other);
    ~fieldstatement() override;

    operand mpFieldName;
};

template <class T>
class getFieldValue : public cloneable<getFieldValue<T>, fieldstatement> {
public:
    static statement* parse(const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    getFieldValue() = default;
};

template <class T>
class setFieldValue : public cloneable<setFieldValue<T>, fieldstatement> {
public:
    static statement* parse(const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    setFieldValue() = default;
private:
    operand mpValue;
    operand mpGoAhead;
};

class getArrayFieldValue : public cloneable<getArrayFieldValue, fieldstatement> {
public:
    static statement* parse(const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    getArrayFieldValue() = default;
};

class getGenericFieldValue : public cloneable<getGenericFieldValue, fieldstatement> {
public:
    static statement* parse(const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    getGenericFieldValue() = default;
};

// has(this, fname): whether the object has the field.
class hasField : public cloneable<hasField, scriptbasesinglefunction> {
public:
    static statement* createFrom(const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    hasField() = default;
};

#define QXSCRIPT_OBJECT_FIELD_TYPES(X)                                                           \
    X(bool) X(short) X(int) X(qx::long32) X(unsigned short) X(unsigned int) X(qx::ulong32)    \
    X(float) X(double) X(qx::string) X(qx::date) X(qx::time) X(qx::timestamp)

#define QXSCRIPT_EXTERN_FIELD_TEMPLATES(T) extern template class getFieldValue<T>; extern template class setFieldValue<T>;
QXSCRIPT_OBJECT_FIELD_TYPES(QXSCRIPT_EXTERN_FIELD_TEMPLATES)
#undef QXSCRIPT_EXTERN_FIELD_TEMPLATES
extern template class setFieldValue<objectRef>;

// ---------------------------------------------------------------------------------------------
// Relations and transient data

class getRelation : public cloneable<getRelation, fieldstatement> {
public:
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    getRelation() = default;
private:
    operand mpDeletionStatus;
};

class getRelations : public cloneable<getRelations, fieldstatement> {
public:
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    getRelations() = default;
};

class setRelation : public cloneable<setRelation, fieldstatement> {
public:
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    setRelation() = default;
private:
    operand mpRelated;
};

// The object operand and a data name shared by the transient-data statements.
class transientDataStatement : public methodstatement {
protected:
    transientDataStatement() = default;
    transientDataStatement(const transientDataStatement& other);
    ~transientDataStatement() override;

    // The interface and the name, or the statement's errors.
    qx::intrface::interfaceptr<qx::intrface::transientdataaccess> dataAccess(codecontext& context, qx::string& name) const;
    // Creation: object operand from the first text (reported with errorFormat when it gives
    // none), data name from the second.
    void parseOperands(qx::formatString<const char16_t*> errorFormat, const std::vector<qx::string>& params, int parseFlag);

    operand mpName;
};

class hasTransientData : public cloneable<hasTransientData, transientDataStatement> {
public:
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    hasTransientData() = default;
};

class getTransientData : public cloneable<getTransientData, transientDataStatement> {
public:
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    getTransientData() = default;
};

class setTransientData : public cloneable<setTransientData, transientDataStatement> {
public:
    static statement* createFrom(const std::vector<qx::string>& types, const std::vector<qx::string>& params, int parseFlag);
    void execute(codecontext& context, qx::genericValue& result) const override;
    setTransientData() = default;
private:
    operand mpValue;
};

// ---------------------------------------------------------------------------------------------
// Field-state functions

namespace objectModule {

// "this" and "fn", the first steps of every field-state function.
class fieldStateFunction : public scriptbasesinglefunction {
protected:
    fieldStateFunction() = default;

    // "this" as an object reference (which may be empty).
    objectRef thisObject(codecontext& context) const {
        qx::genericValue v;
        objectRef object;
        if (!getParamValue(u"this", context, v) || !v.getValue(object))
            execError(this, u"Error retrieving this-pointer (1)");
        return object;
    }
    template <class I>
    qx::intrface::interfaceptr<I> require(const objectRef& object, const char16_t* missingInterface) const {
        qx::intrface::interfaceptr<I> p(object);
        if (!p.isValid()) execError(this, u"%s", missingInterface);
        return p;
    }
    template <class I>
    qx::intrface::interfaceptr<I> thisAs(codecontext& context, const char16_t* missingInterface) const {
        return require<I>(thisObject(context), missingInterface);
    }
    qx::string fieldName(codecontext& context) const;
};

} // namespace objectModule

#define QXSCRIPT_FIELD_STATE_FUNCTION(cls)                                                           \
    class cls : public builtin::namedFunction<cls, objectModule::fieldStateFunction> {               \
    public:                                                                                          \
        static statement* createFrom(const std::vector<qx::string>& types,                          \
                                     const std::vector<qx::string>& params, int parseFlag);         \
        void execute(codecontext& context, qx::genericValue& result) const override;                \
    };

QXSCRIPT_FIELD_STATE_FUNCTION(obj_setrestriction)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_isfieldvalid)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_setenabled)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_isenabled)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_setdisabled)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_isdisabled)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_setconstant)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_isconstant)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_setlabel)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_setlabelswitch)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_label)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_triggerfieldchange)
QXSCRIPT_FIELD_STATE_FUNCTION(obj_triggerfieldinfochange)

#undef QXSCRIPT_FIELD_STATE_FUNCTION

} // namespace qx::script
