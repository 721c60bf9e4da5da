// The host's view of one model (part) of a calculation.
#pragma once
#include "qx/genericValue.h"
#include "qx/refcount.h"
#include "qxDental/qxDentalApi.h"
#include "qxGeo/mesh3dSet.h"

namespace qxdental {

class QXDENTAL_API iModelContext : public virtual qx::iRefObj {
public:
    // Called once after the model's meshes were written.
    virtual void afterMeshExport() = 0;
    // Named property ("name", "modelPath", ...); false (out untouched) when there is none.
    virtual bool getProperty(const qx::string& name, qx::genericValue& out) const = 0;
    // Index of the model's stock in the stock list of the calculation.
    virtual int stockIndex() const = 0;
    // The model's mesh and its two further mesh sets; each may be empty.
    virtual qx::sharedPtr<qxGeo::mesh3d> mesh() const = 0;
    virtual qx::sharedPtr<qxGeo::mesh3dSet> meshSetA() const = 0;
    virtual qx::sharedPtr<qxGeo::mesh3dSet> meshSetB() const = 0;

    // The same operations under their other names.
    bool property(const qx::string& name, qx::genericValue& out) const { return getProperty(name, out); }
    void meshesWritten() { afterMeshExport(); }
    qx::sharedPtr<qxGeo::mesh3dSet> firstMeshSet() const { return meshSetA(); }
    qx::sharedPtr<qxGeo::mesh3dSet> secondMeshSet() const { return meshSetB(); }
    // The property as text; empty when missing or not convertible.
    qx::string propertyText(const qx::string& name) const;
};

} // namespace qxdental
