#pragma once
#include "qxDental/fixtureTypeProperties.h"

namespace qxdental {

class QXDENTAL_API fixtureType : public qx::refObj, public qx::iRefObj {
public:
    // May be empty: a type without properties.
    qx::const_refPtr<fixtureTypeProperties> properties() const { return mProperties; }
    void setProperties(qx::refPtr<fixtureTypeProperties> p) { mProperties = p; }

private:
    qx::refPtr<fixtureTypeProperties> mProperties;
};

} // namespace qxdental
