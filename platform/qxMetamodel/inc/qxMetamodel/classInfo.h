// Field reflection over the part model's classes: a class lists its fields by name and type.
#pragma once
#include <typeinfo>
#include <vector>
#include "qx/scString.h"
#include "qxMetamodel/qxMetamodelApi.h"

namespace qx::metamodel {

class QXMETAMODEL_API fieldInfo {
public:
    fieldInfo(const qx::string& name, const std::type_info& type) : mName(name), mScName(name), mType(&type) {}
    const qx::string& name() const { return mName; }
    // The interned name under which objects keep the field's value.
    const qx::scString& scName() const { return mScName; }
    const std::type_info& type() const { return *mType; }

private:
    qx::string mName;
    qx::scString mScName;
    const std::type_info* mType;
};

class QXMETAMODEL_API classInfo {
public:
    classInfo(const qx::string& name, std::vector<metamodel::fieldInfo> fields, const classInfo* base = nullptr);
    const qx::string& name() const { return mName; }
    const classInfo* base() const { return mBase; }
    // The field of that name, null when there is none. ignoreCase compares ASCII letters
    // without case; ownOnly leaves the base classes out.
    const metamodel::fieldInfo* fieldInfo(const qx::string& name, bool ignoreCase, bool ownOnly) const;
    const std::vector<metamodel::fieldInfo>& fields() const { return mFields; }

private:
    qx::string mName;
    std::vector<metamodel::fieldInfo> mFields;
    const classInfo* mBase;
};

} // namespace qx::metamodel
