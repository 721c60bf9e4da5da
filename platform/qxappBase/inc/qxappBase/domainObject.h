// An object of the part model whose fields are reached by name, typed by its class information.
#pragma once
#include "qx/genericValue.h"
#include "qx/refcount.h"
#include "qxMetamodel/classInfo.h"
#include "qxappBase/qxappBaseApi.h"

namespace qxdental {

class QXAPPBASE_API domainObject : public qx::refObj {
public:
    // The class information outlives the object (classes keep theirs in statics).
    const qx::metamodel::classInfo* classInfo() const { return mInfo; }
    // The values of the object's fields under their interned names; unset fields are absent.
    // A name (looked up ignoring case) narrows the answer to that field; an empty name gives
    // every set field. flags narrow nothing here.
    virtual qx::genericSet values(const qx::string& name, unsigned flags) const;
    // Sets one field (its name looked up ignoring case). False, nothing changed, for a field
    // the class does not have or a value of another type than the field's.
    virtual bool set(const qx::string& name, const qx::genericValue& value, unsigned flags, bool notify);
    // One field's value; empty when unset or unknown.
    qx::genericValue get(const qx::string& name) const;

protected:
    explicit domainObject(const qx::metamodel::classInfo* info) : mInfo(info) {}
    ~domainObject() override = default;

private:
    const qx::metamodel::classInfo* mInfo;
    qx::genericSet mValues;
};

} // namespace qxdental
