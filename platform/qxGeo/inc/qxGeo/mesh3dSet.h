// An ordered set of meshes, shared with their other holders.
#pragma once
#include <cstddef>
#include <vector>
#include "qx/refcount.h"
#include "qxGeo/mesh3d.h"

namespace qxGeo {

class QXGEO_API mesh3dSet {
public:
    // An empty pointer is not added.
    void addMesh(const qx::const_sharedPtr<mesh3d>& m) { if (m) mMeshes.push_back(m); }
    size_t nrOfMeshes() const { return mMeshes.size(); }
    bool empty() const { return mMeshes.empty(); }
    const mesh3d& meshAt(size_t i) const { return *mMeshes.at(i); }
    const qx::const_sharedPtr<mesh3d>& sharedMeshAt(size_t i) const { return mMeshes.at(i); }
    auto begin() const { return mMeshes.begin(); }
    auto end() const { return mMeshes.end(); }
    void clear() { mMeshes.clear(); }

private:
    std::vector<qx::const_sharedPtr<mesh3d>> mMeshes;
};

} // namespace qxGeo
