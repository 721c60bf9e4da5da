// Named values read by typed lookups: the properties of fixture types and start conditions.
#pragma once
#include "qx/genericValue.h"
#include "qx/refcount.h"
#include "qxDental/qxDentalApi.h"

namespace qxdental {

class QXDENTAL_API valueSet : public qx::refObj, public qx::iRefObj {
public:
    // True with the value when the name is present.
    bool getProperty(const qx::scString& name, qx::genericValue& value) const;
    void setProperty(const qx::scString& name, const qx::genericValue& value);
    const qx::genericSet& values() const { return mValues; }

private:
    qx::genericSet mValues;
};

} // namespace qxdental
