/*
 * Typed access to the part model's fields by name: reads go through the class reflection and
 * either yield the value or throw fieldReadFailure, while writeOrderField quietly skips a part
 * without an order object or with an order class that lacks the field.
 */
#include "partFields.h"

namespace qxdental {

namespace {

template <class T>
T readField(const domainObject& o, const char16_t* name) {
    const qx::metamodel::classInfo* info = o.classInfo();
    const qx::metamodel::fieldInfo* f = info ? info->fieldInfo(name, true, false) : nullptr;
    if (!f) throw fieldReadFailure{name};
    const qx::genericSet values = o.values(name, 0);
    // The value is looked up under the name the class declares, because the caller's spelling may
    // differ from it in letter case.
    const qx::genericValue* v = values.find(f->scName());
    const T* typed = v ? v->ptr<T>() : nullptr;
    if (!typed) throw fieldReadFailure{name};
    return *typed;
}

} // namespace

partType readPartType(const domainObject& o) { return readField<partType>(o, u"parttype"); }

qx::const_sharedPtr<qxGeo::polyline3d> readPoly(const domainObject& o) {
    return readField<qx::const_sharedPtr<qxGeo::polyline3d>>(o, u"poly");
}

void writeOrderField(const part& p, const char16_t* field, const qx::string& value) {
    const qx::refPtr<orderData>& order = p.order();
    // Found as set finds it, ignoring case: a field configured as "PatientName" is written too.
    if (order && order->classInfo() && order->classInfo()->fieldInfo(field, true, false))
        order->set(field, qx::genericValue(value), 0, false);
}

qx::string readTextField(const domainObject& o, const char16_t* name) { return readField<qx::string>(o, name); }

} // namespace qxdental
