// The host-object interfaces that scripts call. The host implements them; scripts ask an
// object for one by its interfaceName (qx::intrface::interfaceptr) and call it with the
// field, relation or data name. Objects pass out with one reference for the receiver;
// objects passed in carry none (the receiver adds its own when it keeps them).
#pragma once
#include "qx/qxUtilsApi.h"
#include <vector>
#include "qx/conditions.h"
#include "qx/datetime.h"
#include "qx/exception.h"
#include "qx/genericValue.h"
#include "qx/intrface.h"
#include "qx/string.h"

namespace qx::intrface {

// Typed fields. Getters answer false when the field is missing or does not give that type.
class QXUTILS_API fieldaccess : public virtual unknown {
public:
    static constexpr const char* interfaceName = "qx::intrface::fieldaccess";

    virtual bool hasField(const char16_t* name) = 0;
    // The field in the host's own type; out stays as it was when there is none.
    virtual bool getGenericValue(const char16_t* name, qx::genericValue& out) = 0;

    virtual bool getValue(const char16_t* name, qx::timestamp* out) = 0;
    virtual bool getValue(const char16_t* name, qx::time* out) = 0;
    virtual bool getValue(const char16_t* name, qx::date* out) = 0;
    virtual bool getValue(const char16_t* name, qx::string* out) = 0;
    virtual bool getValue(const char16_t* name, double* out) = 0;
    virtual bool getValue(const char16_t* name, float* out) = 0;
    virtual bool getValue(const char16_t* name, qx::ulong32* out) = 0;
    virtual bool getValue(const char16_t* name, unsigned int* out) = 0;
    virtual bool getValue(const char16_t* name, unsigned short* out) = 0;
    virtual bool getValue(const char16_t* name, qx::long32* out) = 0;
    virtual bool getValue(const char16_t* name, int* out) = 0;
    virtual bool getValue(const char16_t* name, short* out) = 0;
    virtual bool getValue(const char16_t* name, bool* out) = 0;

    virtual bool setValue(const char16_t* name, qx::timestamp value) = 0;
    virtual bool setValue(const char16_t* name, qx::time value) = 0;
    virtual bool setValue(const char16_t* name, qx::date value) = 0;
    virtual bool setValue(const char16_t* name, const qx::string& value) = 0;
    virtual bool setValue(const char16_t* name, double value) = 0;
    virtual bool setValue(const char16_t* name, float value) = 0;
    virtual bool setValue(const char16_t* name, qx::ulong32 value) = 0;
    virtual bool setValue(const char16_t* name, unsigned int value) = 0;
    virtual bool setValue(const char16_t* name, unsigned short value) = 0;
    // One 32-bit setter serves the script's int and long.
    virtual bool setValue(const char16_t* name, int value) = 0;
    virtual bool setValue(const char16_t* name, short value) = 0;
    virtual bool setValue(const char16_t* name, bool value) = 0;

protected:
    ~fieldaccess() override = default;
};

class QXUTILS_API arrayfieldaccess : public virtual unknown {
public:
    static constexpr const char* interfaceName = "qx::intrface::arrayfieldaccess";
    // Fills out with the elements, in the host's order and types.
    virtual bool getArrayValue(const char16_t* name, std::vector<qx::genericValue>* out) = 0;
protected:
    ~arrayfieldaccess() override = default;
};

class QXUTILS_API relationaccess : public virtual unknown {
public:
    static constexpr const char* interfaceName = "qx::intrface::relationaccess";
    virtual bool hasRelation(const char16_t* name) = 0;
    // out: the related object with one reference for the caller; may stay null.
    virtual bool getRelation(const char16_t* name, unknown*& out) = 0;
    virtual bool setRelation(const char16_t* name, unknown* object) = 0;
    // out: one object standing for all related objects (a forwardIterator over them).
    virtual bool getRelations(const char16_t* name, unknown*& out) = 0;
protected:
    ~relationaccess() override = default;
};

class QXUTILS_API transientdataaccess : public virtual unknown {
public:
    static constexpr const char* interfaceName = "qx::intrface::transientdataaccess";
    virtual bool hasTransientData(const char16_t* name) = 0;
    virtual bool setTransientData(const char16_t* name, unknown* object) = 0;
    virtual bool getTransientData(const char16_t* name, unknown*& out) = 0;
protected:
    ~transientdataaccess() override = default;
};

class QXUTILS_API propertyaccess : public virtual unknown {
public:
    static constexpr const char* interfaceName = "qx::intrface::propertyaccess";
    virtual bool setDisabled(const char16_t* name, bool disabled) = 0;
    virtual bool isDisabled(const char16_t* name) = 0;
    virtual bool setConstant(const char16_t* name, bool constant) = 0;
    virtual bool isConstant(const char16_t* name) = 0;
    virtual bool setLabel(const char16_t* name, qx::string label) = 0;
    virtual qx::string getLabel(const char16_t* name) = 0;
protected:
    ~propertyaccess() override = default;
};

class QXUTILS_API restrictionsaccess : public virtual unknown {
public:
    static constexpr const char* interfaceName = "qx::intrface::restrictionsaccess";
    // An empty restriction lifts the field's restriction.
    virtual bool setRestriction(const char16_t* name, const qx::sharedPtr<qx::conditions::condition>& restriction) = 0;
    // Empty when the field has none.
    virtual qx::sharedPtr<qx::conditions::condition> getRestriction(const char16_t* name) = 0;
protected:
    ~restrictionsaccess() override = default;
};

class QXUTILS_API triggerEvents : public virtual unknown {
public:
    static constexpr const char* interfaceName = "qx::intrface::triggerEvents";
    virtual bool triggerFieldChange(const char16_t* name) = 0;
    virtual bool triggerFieldInfoChange(const char16_t* name) = 0;
protected:
    ~triggerEvents() override = default;
};

// Severity: 0 information, 1 warning, 2 error.
class QXUTILS_API messagesaccess : public virtual unknown {
public:
    static constexpr const char* interfaceName = "qx::intrface::messagesaccess";
    virtual bool addMessage(const char16_t* key, int severity, const qx::locString& message) = 0;
    virtual bool removeMessage(const char16_t* key) = 0;
protected:
    ~messagesaccess() override = default;
};

// A walk over objects: first, then next until atEnd. Each element comes with one reference
// for the caller, who releases it before asking for the next.
class QXUTILS_API forwardIterator : public virtual unknown {
public:
    static constexpr const char* interfaceName = "qx::intrface::forwardIterator";
    virtual void first(unknown** out) = 0;
    virtual void next(unknown** out) = 0;
    virtual bool atEnd() = 0;
protected:
    ~forwardIterator() override = default;
};

} // namespace qx::intrface
