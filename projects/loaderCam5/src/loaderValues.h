// The loader's access to the part model's named fields and the values it passes through them.
#pragma once
#include "qx/genericValue.h"
#include "qxDentalpart/part.h"

namespace qxdental {

// A typed field read through the object's class information: false, out untouched, when the
// class has no such field or its value is missing or of another type. An object without
// class information fails the pointer check.
template <class T>
bool getFieldValue(const domainObject& o, const qx::string& name, T& out, unsigned flags) {
    const qx::metamodel::classInfo* info = o.classInfo();
    if (!info) qx::failPointerCheck("classInfo");
    const qx::metamodel::fieldInfo* field = info->fieldInfo(name, true, false);
    if (!field) return false;
    const qx::genericSet values = o.values(name, flags);
    const qx::genericValue* v = values.find(field->scName());
    if (const T* typed = v ? v->ptr<T>() : nullptr) {
        out = *typed;
        return true;
    }
    return false;
}

// The field readers the stages use; a failed read throws false.
partType partTypeOf(const part& p);
qx::const_sharedPtr<qxGeo::polyline3d> polyOf(const domainObject& lineOrCurve);

// False when the set has no such value; otherwise the value's own text conversion.
bool getPropertyText(const qx::genericSet& properties, const qx::scString& name, qx::string& out);

// domainObject::set with the value in a holder; answers what set answers.
template <class T>
bool setFieldValue(part& p, const qx::string& name, const T& value, unsigned flags = 0, bool notify = false) {
    return p.set(name, qx::genericValue(value), flags, notify);
}
inline bool setFieldText(part& p, const qx::string& name, const qx::string& text, unsigned flags = 0,
                         bool notify = false) {
    return setFieldValue(p, name, text, flags, notify);
}
// The value as decimal text.
void setOptionalIntProperty(part& p, const qx::string& name, int value);

// Universal tooth numbers (1..32) to FDI; values outside fall to the nearest rule.
int toothNumberUniversalToFdi(int universal);

} // namespace qxdental
