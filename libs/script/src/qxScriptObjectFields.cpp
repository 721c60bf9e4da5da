// Field statements: typed get and set, array and generic reads, and the field test.
#include "qxScriptObject.h"

namespace qx::script {

namespace {

using objectModule::objectInterface;

// The host's setter for each script type; int and long share the 32-bit one, and an object
// reference goes to the bool setter as "holds an object".
template <class T>
bool store(qx::intrface::fieldaccess& host, const qx::string& name, const T& value) {
    // Overload resolution on setValue picks the host's setter from T, so a type that needs another
    // setter gets its own specialisation, as the two below do.
    return host.setValue(name.c_str(), value);
}
template <>
bool store(qx::intrface::fieldaccess& host, const qx::string& name, const qx::long32& value) {
    // The cast settles the overload: without it the compiler would choose among the host's setters
    // by the type behind qx::long32.
    return host.setValue(name.c_str(), static_cast<int>(value));
}
template <>
bool store(qx::intrface::fieldaccess& host, const qx::string& name, const objectRef& value) {
    return host.setValue(name.c_str(), value.isValid());
}

// Shared creation road for the read statements that need just an object and a field name. The
// count is tested before parseObjectAndName works on the texts, and the report goes through "%s"
// so that it is not itself taken as a format.
template <class S>
statement* createReader(const char16_t* countReport, qx::formatString<const char16_t*> errorFormat,
                        const std::vector<qx::string>& params, int parseFlag) {
    if (params.size() < 2) creationFailure(u"%s", countReport);
    // The holder keeps the half-built statement while parsing can still fail; ownership passes to
    // the caller at release().
    builtin::building<S> s(new S);
    s->parseObjectAndName(errorFormat, params, parseFlag);
    return s.release();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// getFieldValue<T>

template <class T>
statement* getFieldValue<T>::parse(const std::vector<qx::string>& params, int parseFlag) {
    return createReader<getFieldValue<T>>(u"getFieldValue::parse: number of parameters < 2",
                                          u"getFieldValue::parse: error parsing %s", params, parseFlag);
}

// The result is first made to hold a T, then the host writes straight into that storage, so the
// value needs no conversion or copy afterwards.
template <class T>
void getFieldValue<T>::execute(codecontext& context, qx::genericValue& result) const {
    qx::intrface::interfaceptr<qx::intrface::fieldaccess> host = objectInterface<qx::intrface::fieldaccess>(*this, context);
    const qx::string name = this->getFieldName(context);
    // The true lets T replace whatever type the result held before. Without it an existing value
    // would keep its type and ptr<T>() below could come back null.
    result.setValue(T{}, true);
    T* target = result.ptr<T>();
    if (!target) statement::execError(this, u"internal error");
    // target points into result, so result must not be reassigned before this call. When the host
    // refuses, result has already lost its earlier value.
    if (!host->getValue(name.c_str(), target))
        statement::execError(this, u"error calling the objects get-method for field %s", name.c_str());
}

// ---------------------------------------------------------------------------------------------
// setFieldValue<T>

template <class T>
statement* setFieldValue<T>::parse(const std::vector<qx::string>& params, int parseFlag) {
    // Object, name and value are required, the go-ahead in params[3] is optional. The test also
    // covers the read of params[2] below.
    if (params.size() < 3) creationFailure(u"getFieldValue::parse: number of parameters < 3");
    builtin::building<setFieldValue<T>> s(new setFieldValue<T>);
    s->parseObjectAndName(u"getFieldValue::parse: error parsing %s", params, parseFlag);
    s->mpValue.reset(valueProvider::createFrom(params[2], parseFlag));
    if (!s->mpValue) creationFailure(u"setFieldValue::parse: error parsing %s", params[2].c_str());
    if (params.size() >= 4) s->mpGoAhead.reset(valueProvider::createFrom(params[3], parseFlag));
    return s.release();
}

// Object and name come first, then the field test, then the value. A field the host does not list
// is therefore reported before the value operand has run.
template <class T>
void setFieldValue<T>::execute(codecontext& context, qx::genericValue&) const {
    qx::intrface::interfaceptr<qx::intrface::fieldaccess> host = objectInterface<qx::intrface::fieldaccess>(*this, context);
    const qx::string name = this->getFieldName(context);

    if (!host->hasField(name.c_str())) {
        // The go-ahead operand lets a script write a field the host does not list.
        bool goAhead = false;
        qx::genericValue flag;
        // The flag is evaluated just for a field the host does not list. With no go-ahead operand,
        // or one that gives no value, goAhead stays false and the statement fails.
        if (mpGoAhead && mpGoAhead->getValue(context, flag)) flag.getValue(goAhead);
        if (!goAhead) statement::execError(this, u"field \"%s\" not found within object", name.c_str());
    }

    qx::genericValue value;
    if (!mpValue || !mpValue->getValue(context, value))
        statement::execError(this, u"unable to retrieve value for field \"%s\" (1)", name.c_str());

    // Declared outside the branch because toWrite may point at it until store has run; value has
    // to live that long for the same reason.
    T converted{};
    // A value that already is a T is written from its own storage, any other goes through getValue
    // into converted. In setFieldValue<objectRef>, a value holding a valid reference gives a
    // pointer into value, and store then passes true to the host.
    const T* toWrite = value.ptr<T>();
    if (!toWrite) {
        if (!value.getValue(converted)) statement::execError(this, u"unable to retrieve value for field \"%s\" (2)", name.c_str());
        toWrite = &converted;
    }
    if (!store(*host, name, *toWrite)) statement::execError(this, u"error calling the objects set-method");
}

// ---------------------------------------------------------------------------------------------
// getArrayFieldValue, getGenericFieldValue

statement* getArrayFieldValue::parse(const std::vector<qx::string>& params, int parseFlag) {
    return createReader<getArrayFieldValue>(u"getArrayFieldValue::parse: number of parameters < 2",
                                            u"getArrayFieldValue::parse: error parsing %s", params, parseFlag);
}


void getArrayFieldValue::execute(codecontext& context, qx::genericValue& result) const {
    // Arrays have their own host interface, arrayfieldaccess, separate from the fieldaccess used
    // for single values.
    qx::intrface::interfaceptr<qx::intrface::arrayfieldaccess> host =
        objectInterface<qx::intrface::arrayfieldaccess>(*this, context);
    const qx::string name = getFieldName(context);
    // The same pattern as getFieldValue: force the type, then let the host fill it in place. The
    // elements are generic values, so one array can mix types.
    result.setValue(std::vector<qx::genericValue>(), true);
    auto* target = result.ptr<std::vector<qx::genericValue>>();
    if (!target) execError(this, u"internal error");
    if (!host->getArrayValue(name.c_str(), target))
        execError(this, u"error calling the objects get-method for field %s", name.c_str());
}

statement* getGenericFieldValue::parse(const std::vector<qx::string>& params, int parseFlag) {
    return createReader<getGenericFieldValue>(u"getFieldValue::parse: number of parameters < 2",
                                              u"getFieldValue::parse: error parsing %s", params, parseFlag);
}


// Here the host chooses the type, so no T is forced on the result. Clearing it first keeps an old
// value from passing for the field's: if the host writes nothing, the result stays empty.
void getGenericFieldValue::execute(codecontext& context, qx::genericValue& result) const {
    qx::intrface::interfaceptr<qx::intrface::fieldaccess> host = objectInterface<qx::intrface::fieldaccess>(*this, context);
    result.clear();
    const qx::string name = getFieldName(context);
    host->getGenericValue(name.c_str(), result);
}

// ---------------------------------------------------------------------------------------------
// hasField

statement* hasField::createFrom(const std::vector<qx::string>& params, int parseFlag) {
    // The operands are given as pairs of name and flag, closed by nullptr. The names must match
    // those that execute asks for.
    builtin::building<hasField> s(new hasField);
    s->parse(u"has", params, parseFlag, u"this", true, u"fname", true, nullptr);
    return s.release();
}


void hasField::execute(codecontext& context, qx::genericValue& result) const {
    objectRef object;
    qx::genericValue v;
    // A missing operand or one that is no object leaves the reference empty. The validity test on
    // host then reports these cases with the same message as an object without the interface.
    if (getParamValue(u"this", context, v)) v.getValue(object);
    qx::intrface::interfaceptr<qx::intrface::fieldaccess> host(object);
    if (!host.isValid()) execError(this, u"Error retrieving object");

    qx::string name;
    if (!getParamValueAs(u"fname", context, name)) execError(this, u"Error retrieving fieldname");

    // The guard covers the host call and the storing of the answer. The errors raised above lie
    // outside it and leave unchanged.
    try {
        const bool has = host->hasField(name.c_str());
        result.setValue(has, true);
    } catch (const qx::exception& e) {
        // What execError throws here is not caught by the catch below, since handlers of one try
        // block do not guard each other.
        execError(this, &e, nullptr);
    } catch (...) {
        // The typed null selects the same execError overload as the handler above, with no
        // exception to quote.
        execError(this, static_cast<const qx::exception*>(nullptr), nullptr);
    }
}

// ---------------------------------------------------------------------------------------------

#define QXSCRIPT_FIELD_TEMPLATES(T) template class getFieldValue<T>; template class setFieldValue<T>;
// The template bodies live in this source file, so a type used elsewhere has to be instantiated
// here or the program will not link. objectRef gets the setter alone, in the line after the macro.
QXSCRIPT_OBJECT_FIELD_TYPES(QXSCRIPT_FIELD_TEMPLATES)
#undef QXSCRIPT_FIELD_TEMPLATES
template class setFieldValue<objectRef>;

} // namespace qx::script
