/*
 * Finds a field by walking from a class up through its bases, own fields first, so a derived
 * class's field hides a base's field of the same name.
 */
#include "qxMetamodel/classInfo.h"

namespace qx::metamodel {

classInfo::classInfo(const qx::string& name, std::vector<metamodel::fieldInfo> fields, const classInfo* base)
    : mName(name), mFields(std::move(fields)), mBase(base) {}

const metamodel::fieldInfo* classInfo::fieldInfo(const qx::string& name, bool ignoreCase, bool ownOnly) const {
    // Lowered once here, while field names are lowered as they are compared.
    const qx::string wanted = ignoreCase ? name.lower() : name;
    for (const classInfo* c = this; c; c = ownOnly ? nullptr : c->mBase)
        for (const metamodel::fieldInfo& f : c->mFields)
            if ((ignoreCase ? f.name().lower() : f.name()) == wanted) return &f;
    return nullptr;
}

} // namespace qx::metamodel
