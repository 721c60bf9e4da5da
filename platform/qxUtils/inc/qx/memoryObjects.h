// A small in-memory host object model: objects with fields, field states, relations,
// transient data and messages, reachable through the qx::intrface host interfaces.
// It stands in for the host's model where tests and demos need real objects.
#pragma once
#include "qx/qxUtilsApi.h"
#include <mutex>
#include <map>
#include <vector>
#include "qx/intrfaceHost.h"
#include "qx/refcount.h"

namespace qx {

class QXUTILS_API memoryObject : public refObj,
                     public intrface::fieldaccess,
                     public intrface::arrayfieldaccess,
                     public intrface::relationaccess,
                     public intrface::transientdataaccess,
                     public intrface::propertyaccess,
                     public intrface::restrictionsaccess,
                     public intrface::triggerEvents,
                     public intrface::messagesaccess {
public:
    // Which interfaces queryInterface hands out (unknown always).
    enum offer : unsigned {
        fields = 1u << 0,
        arrays = 1u << 1,
        relations = 1u << 2,
        transientData = 1u << 3,
        properties = 1u << 4,
        restrictions = 1u << 5,
        events = 1u << 6,
        messages = 1u << 7,
        all = 0xffu,
    };

    struct message {
        qx::string key;
        int severity;
        qx::locString text;
    };
    enum eventKind { fieldChanged, fieldInfoChanged };
    struct event {
        eventKind kind;
        qx::string field;
    };

    static refPtr<memoryObject> create(unsigned offered = all);

    // Objects alive in the process; tests use it to see that nothing leaked.
    static int32_t liveObjects();

    // --- The model side: what the host would set up. ---
    void putField(const qx::string& name, const qx::genericValue& value);
    bool removeField(const qx::string& name);
    // The stored value; empty when the field is missing.
    qx::genericValue fieldValue(const qx::string& name) const;
    // A to-one relation (object may be null) or a to-many relation, created on first use.
    void putRelation(const qx::string& name, intrface::unknown* object);
    void addRelated(const qx::string& name, intrface::unknown* object);
    // Drops every relation and transient object (breaks cycles between objects).
    void clearReferences();
    std::vector<message> messageList() const;
    std::vector<event> eventList() const;
    // Everything the object holds, for a look from outside (a dump of the model).
    struct fieldContents {
        qx::string name;
        bool present = false;
        qx::genericValue value;
        bool disabled = false, constant = false;
        qx::string label;
        qx::sharedPtr<qx::conditions::condition> restriction;
        qx::string failure;  // the reason of failOn, when set
    };
    struct relationContents {
        qx::string name;
        bool toMany = false;
        std::vector<refPtr<intrface::unknown>> objects;  // a to-one relation: one entry, may be null
    };
    struct contents {
        std::vector<fieldContents> fields;
        std::vector<relationContents> relations;
        std::vector<std::pair<qx::string, refPtr<intrface::unknown>>> transient;
        std::vector<message> messages;
        std::vector<event> events;
    };
    contents snapshot() const;
    // Every host operation on that name (a field, relation, data name or message key) then
    // throws a qx::exception with the reason, as a failing host does; an empty reason ends it.
    void failOn(const qx::string& name, const qx::string& reason);

    // --- intrface::unknown ---
    intrface::unknown* queryInterface(const char* name) override;

    // --- intrface::fieldaccess: getters answer through the utility conversions; setters
    // store the value in the given type and refuse constant fields. ---
    bool hasField(const char16_t* name) override;
    bool getGenericValue(const char16_t* name, qx::genericValue& out) override;
    bool getValue(const char16_t* name, qx::timestamp* out) override { return read(name, out); }
    bool getValue(const char16_t* name, qx::time* out) override { return read(name, out); }
    bool getValue(const char16_t* name, qx::date* out) override { return read(name, out); }
    bool getValue(const char16_t* name, qx::string* out) override { return read(name, out); }
    bool getValue(const char16_t* name, double* out) override { return read(name, out); }
    bool getValue(const char16_t* name, float* out) override { return read(name, out); }
    bool getValue(const char16_t* name, qx::ulong32* out) override { return read(name, out); }
    bool getValue(const char16_t* name, unsigned int* out) override { return read(name, out); }
    bool getValue(const char16_t* name, unsigned short* out) override { return read(name, out); }
    bool getValue(const char16_t* name, qx::long32* out) override { return read(name, out); }
    bool getValue(const char16_t* name, int* out) override { return read(name, out); }
    bool getValue(const char16_t* name, short* out) override { return read(name, out); }
    bool getValue(const char16_t* name, bool* out) override { return read(name, out); }
    bool setValue(const char16_t* name, qx::timestamp value) override { return write(name, value); }
    bool setValue(const char16_t* name, qx::time value) override { return write(name, value); }
    bool setValue(const char16_t* name, qx::date value) override { return write(name, value); }
    bool setValue(const char16_t* name, const qx::string& value) override { return write(name, value); }
    bool setValue(const char16_t* name, double value) override { return write(name, value); }
    bool setValue(const char16_t* name, float value) override { return write(name, value); }
    bool setValue(const char16_t* name, qx::ulong32 value) override { return write(name, value); }
    bool setValue(const char16_t* name, unsigned int value) override { return write(name, value); }
    bool setValue(const char16_t* name, unsigned short value) override { return write(name, value); }
    bool setValue(const char16_t* name, int value) override { return write(name, value); }
    bool setValue(const char16_t* name, short value) override { return write(name, value); }
    bool setValue(const char16_t* name, bool value) override { return write(name, value); }

    // --- intrface::arrayfieldaccess: fields that hold a std::vector<genericValue> ---
    bool getArrayValue(const char16_t* name, std::vector<qx::genericValue>* out) override;

    // --- intrface::relationaccess: getRelation answers for to-one relations, setRelation
    // replaces a to-one relation, getRelations walks either kind. ---
    bool hasRelation(const char16_t* name) override;
    bool getRelation(const char16_t* name, intrface::unknown*& out) override;
    bool setRelation(const char16_t* name, intrface::unknown* object) override;
    bool getRelations(const char16_t* name, intrface::unknown*& out) override;

    // --- intrface::transientdataaccess: storing null removes the entry ---
    bool hasTransientData(const char16_t* name) override;
    bool setTransientData(const char16_t* name, intrface::unknown* object) override;
    bool getTransientData(const char16_t* name, intrface::unknown*& out) override;

    // --- intrface::propertyaccess ---
    bool setDisabled(const char16_t* name, bool disabled) override;
    bool isDisabled(const char16_t* name) override;
    bool setConstant(const char16_t* name, bool constant) override;
    bool isConstant(const char16_t* name) override;
    bool setLabel(const char16_t* name, qx::string label) override;
    qx::string getLabel(const char16_t* name) override;

    // --- intrface::restrictionsaccess ---
    bool setRestriction(const char16_t* name, const qx::sharedPtr<qx::conditions::condition>& restriction) override;
    qx::sharedPtr<qx::conditions::condition> getRestriction(const char16_t* name) override;

    // --- intrface::triggerEvents: recorded in eventList ---
    bool triggerFieldChange(const char16_t* name) override;
    bool triggerFieldInfoChange(const char16_t* name) override;

    // --- intrface::messagesaccess: one message per key, a later add replaces it ---
    bool addMessage(const char16_t* key, int severity, const qx::locString& message) override;
    bool removeMessage(const char16_t* key) override;

    memoryObject(const memoryObject&) = delete;
    memoryObject& operator=(const memoryObject&) = delete;

protected:
    explicit memoryObject(unsigned offered);
    ~memoryObject() override;

private:
    struct fieldState {
        bool present = false;
        qx::genericValue value;
        bool disabled = false;
        bool constant = false;
        qx::string label;
        qx::sharedPtr<qx::conditions::condition> restriction;
    };
    struct relation {
        bool toMany = false;
        refPtr<intrface::unknown> single;
        std::vector<refPtr<intrface::unknown>> many;
    };

    void failIfAsked(const char16_t* name) const;

    template <class T>
    bool read(const char16_t* name, T* out) {
        failIfAsked(name);
        if (!name || !out) return false;
        std::lock_guard g(mLock);
        auto it = mFields.find(qx::string(name));
        if (it == mFields.end() || !it->second.present) return false;
        return it->second.value.getValue(*out);
    }
    template <class T>
    bool write(const char16_t* name, const T& value) {
        failIfAsked(name);
        if (!name) return false;
        std::lock_guard g(mLock);
        fieldState& f = mFields[qx::string(name)];
        if (f.constant) return false;
        f.present = true;
        f.value = qx::genericValue(value);
        return true;
    }

    const unsigned mOffered;
    // Recursive: a value released under the lock may call back into this object.
    mutable std::recursive_mutex mLock;
    std::map<qx::string, fieldState> mFields;
    std::map<qx::string, relation> mRelations;
    std::map<qx::string, refPtr<intrface::unknown>> mTransient;
    std::vector<message> mMessages;
    std::vector<event> mEvents;
    std::map<qx::string, qx::string> mFailures;
};

// A forward walk over a fixed list of objects; what getRelations hands out.
class QXUTILS_API memoryIterator : public refObj, public intrface::forwardIterator {
public:
    static refPtr<memoryIterator> create(std::vector<refPtr<intrface::unknown>> items);

    intrface::unknown* queryInterface(const char* name) override;
    void first(intrface::unknown** out) override;
    void next(intrface::unknown** out) override;
    bool atEnd() override;

protected:
    explicit memoryIterator(std::vector<refPtr<intrface::unknown>> items);
    ~memoryIterator() override;

private:
    void current(intrface::unknown** out);

    std::mutex mLock;
    std::vector<refPtr<intrface::unknown>> mItems;
    size_t mPos = 0;
};

} // namespace qx
