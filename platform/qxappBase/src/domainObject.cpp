#include "qxappBase/domainObject.h"

namespace qxdental {

qx::genericSet domainObject::values(const qx::string& name, unsigned) const {
    if (name.empty()) return mValues;
    // Only the named field: a set copies its values, and a reader asks for one field again and
    // again while another field may hold a long text.
    qx::genericSet one;
    const qx::metamodel::fieldInfo* f = mInfo ? mInfo->fieldInfo(name, true, false) : nullptr;
    if (const qx::genericValue* v = f ? mValues.find(f->scName()) : nullptr) one.setGenericValue(f->scName(), *v, false);
    return one;
}

bool domainObject::set(const qx::string& name, const qx::genericValue& value, unsigned, bool) {
    const qx::metamodel::fieldInfo* f = mInfo ? mInfo->fieldInfo(name, true, false) : nullptr;
    if (!f || value.isEmpty() || value.type() != f->type()) return false;
    mValues.setGenericValue(f->scName(), value, false);
    return true;
}

qx::genericValue domainObject::get(const qx::string& name) const {
    const qx::metamodel::fieldInfo* f = mInfo ? mInfo->fieldInfo(name, true, false) : nullptr;
    if (!f) return qx::genericValue();
    const qx::genericValue* v = mValues.find(f->scName());
    return v ? *v : qx::genericValue();
}

} // namespace qxdental
