// The host-object module's name table and the pieces its statements share: value-type
// words, the value wrapper, the field-name operand.
#include "qxScriptObject.h"
#include <array>
#include <cstring>
#include <string_view>
#include "qxScriptFactories.h"

namespace qx::ifimpl {

// Protected in the class: objects go away through release(), which deletes by way of the virtual
// destructor of unknownImpl when the count reaches zero.
gvObjectImpl::~gvObjectImpl() = default;

// The name is compared by content, not by address. A null or different name gives null and leaves
// the count alone; a match hands out a counted reference that the receiver must release.
qx::intrface::unknown* gvObjectImpl::queryInterfaceImpl(const char* name) {
    if (!name || std::strcmp(name, qx::intrface::unknown::interfaceName) != 0) return nullptr;
    qx::intrface::unknown* self = this;
    self->addRef();
    return self;
}

} // namespace qx::ifimpl

namespace qx::script {

// The result is the position in the list plus one, which keeps 0 free for "no such word": "bool"
// at index 0 gives 1 and "timestamp" at index 12 gives 13. Reordering the list would change the
// codes that makeGet and makeSet switch on.
int objectTypeFromName(const qx::string& word) {
    static constexpr std::array<std::u16string_view, 15> words = {
        u"bool",   u"short", u"int",  u"long", u"ushort",    u"uint", u"ulong", u"float",
        u"double", u"string", u"date", u"time", u"timestamp", u"ref", u"array",
    };
    const qx::string lower = word.lower();
    for (size_t i = 0; i < words.size(); ++i)
        if (words[i] == lower) return static_cast<int>(i) + 1;
    return 0;
}

// The object starts with a count of zero and the returned reference raises it to one, so dropping
// the last reference deletes it.
objectRef wrapValue(const qx::genericValue& value) {
    return objectRef(static_cast<qx::intrface::unknown*>(new qx::ifimpl::intrfaceImpl<qx::ifimpl::gvObjectImpl>(value)));
}

objectRef objectHoldingValue(const qx::genericValue& value) { return wrapValue(value); }

// Recognises only the exact wrapper class made by wrapValue. A null pointer or any other host
// object gives false and leaves value untouched; no reference is taken or released.
bool valueOfObject(const qx::intrface::unknown* object, qx::genericValue& value) {
    const auto* held = dynamic_cast<const qx::ifimpl::intrfaceImpl<qx::ifimpl::gvObjectImpl>*>(object);
    if (!held) return false;
    value = held->value();
    return true;
}

// The smart pointer adds its own reference before the handed-out one is released. For an object
// with a count of 1 that means 2 and then 1; releasing first would delete it. Null gives an empty
// reference.
objectRef adoptObject(qx::intrface::unknown* object) {
    objectRef held(object);
    if (object) object->release();
    return held;
}

void failWithoutDetail(const statement* stmt) {
    // The cast gives the null a type, which selects the execError form taking an exception rather
    // than a message format.
    statement::execError(stmt, static_cast<const qx::exception*>(nullptr), nullptr);
}

// ---------------------------------------------------------------------------------------------
// fieldstatement

// Copies of object statements start without a text: it names the statement as parsed.
fieldstatement::fieldstatement(const fieldstatement& other)
    : methodstatement(other), mpFieldName(other.mpFieldName) {
    mText.clear();
}

fieldstatement::~fieldstatement() = default;

// A failure leaves by exception and does not destroy the statement, so the caller must own it
// through a guard. With fewer than two texts, at() throws std::out_of_range instead of using
// errorFormat; the plain indexing in the reports is reached only after at() has succeeded.
void fieldstatement::parseObjectAndName(qx::formatString<const char16_t*> errorFormat, const std::vector<qx::string>& params, int parseFlag) {
    if (!parseObject(params.at(0), *this, parseFlag)) creationFailure(errorFormat, params[0].c_str());
    mpFieldName.reset(valueProvider::createFrom(params.at(1), parseFlag));
    if (!mpFieldName) creationFailure(errorFormat, params[1].c_str());
}

// The value is fetched in its generic form first and then converted to text. Clearing the name in
// the handler discards anything written before the exception.
qx::string fieldstatement::getFieldName(codecontext& context) const {
    qx::string name;
    if (!mpFieldName) return name;
    try {
        qx::genericValue v;
        if (mpFieldName->getValue(context, v)) v.getValue(name);
    } catch (...) {
        // A name that cannot be had is the empty name; the host decides what that means.
        name.clear();
    }
    return name;
}

// Stricter than getFieldName: a parameter that cannot be read ends execution with an error. A name
// that reads as empty text is passed on.
qx::string objectModule::fieldStateFunction::fieldName(codecontext& context) const {
    qx::string name;
    if (!getParamValueAs(u"fn", context, name)) execError(this, u"Error retrieving fieldname");
    return name;
}

// ---------------------------------------------------------------------------------------------
// The module factory

namespace {

using creator = statement* (*)(const std::vector<qx::string>& types, const std::vector<qx::string>& params, int parseFlag);

statement* makeGet(const std::vector<qx::string>& types, const std::vector<qx::string>& params, int parseFlag) {
    // Tested before the switch because "generic" is not in the word list and would end as 0, hence
    // null.
    if (!types.empty() && types[0].lower() == u"generic") return getGenericFieldValue::parse(params, parseFlag);
    // Without a type the code is 10, the one for "string", so an untyped get reads text. A word
    // such as "Int" is lowered first and gives 3.
    switch (types.empty() ? 10 : objectTypeFromName(types[0])) {
    case typeBool: return getFieldValue<bool>::parse(params, parseFlag);
    case typeShort: return getFieldValue<short>::parse(params, parseFlag);
    case typeInt: return getFieldValue<int>::parse(params, parseFlag);
    case typeLong: return getFieldValue<qx::long32>::parse(params, parseFlag);
    case typeUshort: return getFieldValue<unsigned short>::parse(params, parseFlag);
    case typeUint: return getFieldValue<unsigned int>::parse(params, parseFlag);
    case typeUlong: return getFieldValue<qx::ulong32>::parse(params, parseFlag);
    case typeFloat: return getFieldValue<float>::parse(params, parseFlag);
    case typeDouble: return getFieldValue<double>::parse(params, parseFlag);
    case typeString: return getFieldValue<qx::string>::parse(params, parseFlag);
    case typeDate: return getFieldValue<qx::date>::parse(params, parseFlag);
    case typeTime: return getFieldValue<qx::time>::parse(params, parseFlag);
    case typeTimestamp: return getFieldValue<qx::timestamp>::parse(params, parseFlag);
    // Reached by the word "array"; it makes the same statement as ctxt_getarray.
    case typeUnknownptr: return getArrayFieldValue::parse(params, parseFlag);
    default: return nullptr;  // "ref" and unknown words: another module may take the text
    }
}

// Follows makeGet, including text as the default type, but differs in two words: "ref" is accepted
// and "array" is not.
statement* makeSet(const std::vector<qx::string>& types, const std::vector<qx::string>& params, int parseFlag) {
    switch (types.empty() ? 10 : objectTypeFromName(types[0])) {
    case typeBool: return setFieldValue<bool>::parse(params, parseFlag);
    case typeShort: return setFieldValue<short>::parse(params, parseFlag);
    case typeInt: return setFieldValue<int>::parse(params, parseFlag);
    case typeLong: return setFieldValue<qx::long32>::parse(params, parseFlag);
    case typeUshort: return setFieldValue<unsigned short>::parse(params, parseFlag);
    case typeUint: return setFieldValue<unsigned int>::parse(params, parseFlag);
    case typeUlong: return setFieldValue<qx::ulong32>::parse(params, parseFlag);
    case typeFloat: return setFieldValue<float>::parse(params, parseFlag);
    case typeDouble: return setFieldValue<double>::parse(params, parseFlag);
    case typeString: return setFieldValue<qx::string>::parse(params, parseFlag);
    case typeDate: return setFieldValue<qx::date>::parse(params, parseFlag);
    case typeTime: return setFieldValue<qx::time>::parse(params, parseFlag);
    case typeTimestamp: return setFieldValue<qx::timestamp>::parse(params, parseFlag);
    // The "ref" case stores an object reference; the header declares this instantiation separately
    // because objectRef is not in the shared field type list.
    case typeBinary: return setFieldValue<objectRef>::parse(params, parseFlag);
    default: return nullptr;  // "array", "generic" and unknown words
    }
}

// Drops the type texts, so that the two-argument factory fits the creator signature of the table.
statement* makeHas(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    return hasField::createFrom(params, parseFlag);
}

statement* makeGetArray(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    return getArrayFieldValue::parse(params, parseFlag);
}

struct entry {
    std::u16string_view name;
    creator create;
};

// Names with obj_ and ctxt_ can share a creator, as obj_get and ctxt_get do, but not every name
// exists with both prefixes. The search takes the first match, so a repeated name would never be
// reached.
constexpr entry kNames[] = {
    {u"obj_has", &makeHas},
    {u"ctxt_has", &makeHas},
    {u"obj_get", &makeGet},
    {u"ctxt_get", &makeGet},
    {u"obj_set", &makeSet},
    {u"ctxt_set", &makeSet},
    {u"ctxt_getarray", &makeGetArray},
    {u"obj_getrelation", &getRelation::createFrom},
    {u"obj_hastransientdata", &hasTransientData::createFrom},
    {u"ctxt_hastransientdata", &hasTransientData::createFrom},
    {u"obj_settransientdata", &setTransientData::createFrom},
    {u"ctxt_settransientdata", &setTransientData::createFrom},
    {u"obj_gettransientdata", &getTransientData::createFrom},
    {u"ctxt_gettransientdata", &getTransientData::createFrom},
    {u"obj_setrelation", &setRelation::createFrom},
    {u"obj_setrestriction", &obj_setrestriction::createFrom},
    {u"obj_isfieldvalid", &obj_isfieldvalid::createFrom},
    {u"obj_setenabled", &obj_setenabled::createFrom},
    {u"obj_isenabled", &obj_isenabled::createFrom},
    {u"obj_setdisabled", &obj_setdisabled::createFrom},
    {u"obj_isdisabled", &obj_isdisabled::createFrom},
    {u"obj_setconstant", &obj_setconstant::createFrom},
    {u"obj_isconstant", &obj_isconstant::createFrom},
    {u"obj_setlabel", &obj_setlabel::createFrom},
    {u"obj_setlabelswitch", &obj_setlabelswitch::createFrom},
    {u"obj_label", &obj_label::createFrom},
    {u"obj_getrelations", &getRelations::createFrom},
    {u"obj_triggerfieldchange", &obj_triggerfieldchange::createFrom},
    {u"obj_triggerfieldinfochange", &obj_triggerfieldinfochange::createFrom},
};

} // namespace

// Null has two causes: a name missing from the table, or a known name whose creator rejects the
// type word, as a set with "array" does. Names are matched exactly, whereas type words are matched
// in any case.
statement* createScriptObject(const qx::string& name, const std::vector<qx::string>& types,
                              const std::vector<qx::string>& params, int parseFlag) {
    const std::u16string_view n(name);
    for (const entry& e : kNames)
        if (e.name == n) return e.create(types, params, parseFlag);
    return nullptr;
}

} // namespace qx::script
