// Relation statements and transient data on host objects.
#include "qxScriptObject.h"

namespace qx::script {

namespace {

using objectModule::objectInterface;

// The relation interface of the object, after the check that the relation exists.
qx::intrface::interfaceptr<qx::intrface::relationaccess> relationOf(const fieldstatement& s, codecontext& context,
                                                                   qx::string& name) {
    // Common start of the three relation statements. The name is handed back through the reference
    // because the callers need it again for their own host call and error text.
    auto host = objectInterface<qx::intrface::relationaccess>(s, context);
    name = s.getFieldName(context);
    // Callers get the interface just for a name the host has confirmed, so a failure after this
    // point is about the access and not about an unknown relation.
    if (!host->hasRelation(name.c_str())) statement::execError(&s, u"relation \"%s\" not found", name.c_str());
    return host;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// getRelation

statement* getRelation::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    // The list of types, the unnamed first parameter, plays no part here. Two texts are required,
    // object and relation name; the third is optional.
    if (params.size() < 2) creationFailure(u"getRelation::createFrom: number of parameters < 2");
    builtin::building<getRelation> s(new getRelation);
    s->parseObjectAndName(u"getRelation::createFrom: error parsing \"%s\"", params, parseFlag);
    if (params.size() >= 3) s->mpDeletionStatus.reset(valueProvider::createFrom(params[2], parseFlag));
    return s.release();
}


void getRelation::execute(codecontext& context, qx::genericValue& result) const {
    qx::string name;
    auto host = relationOf(*this, context, name);
    // The operand is evaluated and must read as text, otherwise the statement fails before the
    // host is asked for the related object.
    if (mpDeletionStatus) {
        // Checked but not passed on: the host's getter takes the name alone.
        qx::genericValue status;
        qx::string text;
        if (!mpDeletionStatus->getValue(context, status) || !status.getValue(text))
            execError(this, u"Unable to retrieve deletionstatus");
    }
    // Starts as null so that adoptObject gets a defined pointer even when the host writes nothing.
    qx::intrface::unknown* raw = nullptr;
    const bool ok = host->getRelation(name.c_str(), raw);
    // The reference is taken over before ok is looked at. If the host set raw and still reported
    // failure, the execError below would otherwise leave that reference without an owner.
    objectRef related = adoptObject(raw);
    if (!ok) execError(this, u"Error retrieving relation \"%s\"", name.c_str());
    // Moving hands our reference over to the result instead of taking a second one and dropping
    // the first.
    result.set(std::move(related));
}

// ---------------------------------------------------------------------------------------------
// getRelations

statement* getRelations::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    // Here too the types are ignored, and the count test comes before parseObjectAndName needs the
    // two texts.
    if (params.size() < 2) creationFailure(u"getRelations::createFrom: number of parameters < 2");
    builtin::building<getRelations> s(new getRelations);
    s->parseObjectAndName(u"getRelations::createFrom: error parsing \"%s\"", params, parseFlag);
    return s.release();
}


// Follows the road of getRelation, but the host answers with one object that stands for the whole
// relation. The script gets that object, not a vector of values as from getArrayFieldValue.
void getRelations::execute(codecontext& context, qx::genericValue& result) const {
    qx::string name;
    auto host = relationOf(*this, context, name);
    qx::intrface::unknown* raw = nullptr;
    const bool ok = host->getRelations(name.c_str(), raw);
    // Adopted ahead of the test for the reason given in getRelation: the failure below must not
    // leave the reference behind.
    objectRef all = adoptObject(raw);
    if (!ok) execError(this, u"Error retrieving relation \"%s\"", name.c_str());
    result.set(std::move(all));
}

// ---------------------------------------------------------------------------------------------
// setRelation

statement* setRelation::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    // Object and relation name are required; the related object may be left out, and execute then
    // passes on an empty reference.
    if (params.size() < 2) creationFailure(u"setRelation::createFrom: number of parameters < 2");
    builtin::building<setRelation> s(new setRelation);
    s->parseObjectAndName(u"setRelation::createFrom: error parsing \"%s\"", params, parseFlag);
    if (params.size() >= 3) s->mpRelated.reset(valueProvider::createFrom(params[2], parseFlag));
    return s.release();
}


void setRelation::execute(codecontext& context, qx::genericValue&) const {
    qx::string name;
    auto host = relationOf(*this, context, name);
    // Stays empty without a third operand, so the host receives the pointer of an empty reference.
    // An operand that holds an empty reference has the same effect.
    objectRef related;
    if (mpRelated) {
        qx::genericValue v;
        const objectRef* held = nullptr;
        // held is assigned inside the condition, after getValue has succeeded. ptr asks for an
        // objectRef as it stands and converts nothing, so a string or a number ends in this error.
        if (!mpRelated->getValue(context, v) || !(held = v.ptr<objectRef>())) execError(this, u"unable to retrieve relation");
        // The copy is needed because held points into v, which is gone at the end of this block,
        // while the object must last until the host call.
        related = *held;
    }
    // The host gets a plain pointer; related keeps its own reference until the call is over.
    if (!host->setRelation(name.c_str(), related.get())) execError(this, u"pObject->setRelation failed");
}

// ---------------------------------------------------------------------------------------------
// Transient data

transientDataStatement::transientDataStatement(const transientDataStatement& other)
    : methodstatement(other), mpName(other.mpName) {
    // The base class copy brings the text along; it is dropped so that the copied statement starts
    // with none.
    mText.clear();
}

transientDataStatement::~transientDataStatement() = default;

// Operands shared by the transient data statements. Their createFrom methods check for two texts
// first; at() would otherwise throw its own exception instead of a creation failure.
void transientDataStatement::parseOperands(qx::formatString<const char16_t*> errorFormat, const std::vector<qx::string>& params, int parseFlag) {
    if (!parseObject(params.at(0), *this, parseFlag)) creationFailure(errorFormat, params[0].c_str());
    // A name that gives no provider is not reported at this point. dataAccess finds mpName empty
    // at run time and fails there.
    mpName.reset(valueProvider::createFrom(params.at(1), parseFlag));
}

// Run-time counterpart of parseOperands: it returns the interface and fills in the name for the
// caller's host call.
qx::intrface::interfaceptr<qx::intrface::transientdataaccess> transientDataStatement::dataAccess(codecontext& context,
                                                                                                qx::string& name) const {
    auto host = objectInterface<qx::intrface::transientdataaccess>(*this, context);
    qx::genericValue v;
    // Three cases share this message: no provider, a provider without a value, and a value that
    // does not convert to a string.
    if (!mpName || !mpName->getValue(context, v) || !v.getValue(name)) execError(this, u"unable to retrieve name");
    return host;
}

statement* hasTransientData::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    if (params.size() < 2) creationFailure(u"hasTransientData::createFrom: number of parameters < 2");
    builtin::building<hasTransientData> s(new hasTransientData);
    s->parseOperands(u"hasTransientData::createFrom: error parsing \"%s\"", params, parseFlag);
    return s.release();
}


// Asks the host for existence alone. The answer can be true for an object that getTransientData
// then refuses because it is not a wrapped value.
void hasTransientData::execute(codecontext& context, qx::genericValue& result) const {
    qx::string name;
    auto host = dataAccess(context, name);
    result.set(host->hasTransientData(name.c_str()));
}

statement* getTransientData::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    if (params.size() < 2) creationFailure(u"getTransientData::createFrom: number of parameters < 2");
    builtin::building<getTransientData> s(new getTransientData);
    s->parseOperands(u"getTransientData::createFrom: error parsing \"%s\"", params, parseFlag);
    return s.release();
}


void getTransientData::execute(codecontext& context, qx::genericValue& result) const {
    qx::string name;
    auto host = dataAccess(context, name);
    qx::intrface::unknown* raw = nullptr;
    const bool ok = host->getTransientData(name.c_str(), raw);
    // Owned from here on, so both failures below release the object on their way out.
    objectRef stored = adoptObject(raw);
    if (!ok) execError(this, u"Error executing getTransientData");
    // Only values this library stored can be read back.
    const auto* wrapped = dynamic_cast<const qx::ifimpl::intrfaceImpl<qx::ifimpl::gvObjectImpl>*>(stored.get());
    // The cast gives null for a missing object as well as for one of another class, so both end in
    // the same failure.
    if (!wrapped) failWithoutDetail(this);
    // The value has to reach the result before stored goes out of scope, since that may end the
    // object it lives in.
    result = wrapped->value();
}

statement* setTransientData::createFrom(const std::vector<qx::string>&, const std::vector<qx::string>& params, int parseFlag) {
    if (params.size() < 2) creationFailure(u"setTransientData::createFrom: number of parameters < 2");
    builtin::building<setTransientData> s(new setTransientData);
    s->parseOperands(u"setTransientData::createFrom: error parsing \"%s\"", params, parseFlag);
    // The value is optional. Without it execute passes the pointer of an empty reference to the
    // host.
    if (params.size() >= 3) s->mpValue.reset(valueProvider::createFrom(params[2], parseFlag));
    return s.release();
}


void setTransientData::execute(codecontext& context, qx::genericValue&) const {
    qx::string name;
    auto host = dataAccess(context, name);
    objectRef data;
    if (mpValue) {
        qx::genericValue v;
        if (!mpValue->getValue(context, v)) execError(this, u"unable to retrieve value");
        // The host keeps objects, not generic values, so the value travels inside a wrapper object
        // that getTransientData opens again.
        data = wrapValue(v);
    }
    // The host adds its own reference when it keeps the object; ours ends here.
    if (!host->setTransientData(name.c_str(), data.get())) execError(this, u"Error executing setTransientData");
}

} // namespace qx::script
