// The host's view of one stock (blank in its fixture slot) of a calculation.
#pragma once
#include <vector>
#include "qx/file.h"
#include "qx/genericValue.h"
#include "qx/refcount.h"
#include "qxDental/qxDentalApi.h"
#include "qxGeo/matrix3d.h"

namespace qxdental {

class QXDENTAL_API iStockContext : public virtual qx::iRefObj {
public:
    // Named property; false (out untouched) when the host has none of that name.
    virtual bool getProperty(const qx::string& name, qx::genericValue& out) const = 0;
    virtual qx::string stockName() const = 0;
    virtual bool setProperty(const qx::string& name, const qx::genericValue& value) = 0;
    virtual qx::file postprocessorCallFile() const = 0;
    virtual qx::string magazineName() const = 0;
    virtual void magazinePositions(std::vector<int>& out) const = 0;
    // The caller sets present to true; false when the position is unknown.
    virtual bool magazineEntry(int position, bool& present, int& type, int& id, qx::string& name, double& radius,
                               double& length, double& lifetime) const = 0;
    // The stock's placement.
    virtual qxGeo::matrix3d transformation() const = 0;

    // The same read under its other name.
    bool property(const qx::string& name, qx::genericValue& out) const { return getProperty(name, out); }
    bool setProperty(const qx::string& name, const qx::string& text) { return setProperty(name, qx::genericValue(text)); }
    // The property as text; empty when missing or not convertible.
    qx::string propertyText(const qx::string& name) const;
};

} // namespace qxdental
