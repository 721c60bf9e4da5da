#pragma once
#include "qx/refcount.h"
#include "qxDental/qxDentalApi.h"
#include "qxGeo/mesh3d.h"

namespace qxdental {

// The engraved label of a part: a mesh in label coordinates.
class QXDENTAL_API labeledTag : public qx::refObj, public qx::iRefObj {
public:
    labeledTag(const qxGeo::mesh3d& mesh, const qxGeo::matrix3d& toWorld) : mMesh(mesh), mToWorld(toWorld) {}
    void createMesh(qxGeo::mesh3d& out) const { out = mMesh; }
    const qxGeo::matrix3d& labeledTagToWorldTransformation() const { return mToWorld; }

private:
    qxGeo::mesh3d mMesh;
    qxGeo::matrix3d mToWorld;
};

} // namespace qxdental
