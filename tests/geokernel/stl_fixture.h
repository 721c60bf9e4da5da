// Test helper: the real dental meshes through the geometry layer's one STL reader (points
// welded at tolerance 0, collapsed triangles dropped), as the kernel's T3DMESH.
#pragma once

#include "geokernel/gkRecords.h"
#include "qxGeo/meshfactory.h"
#include "realdata.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace stlfx {

inline std::vector<std::string> realDataStlFiles()
{
    return realdata::files("stl", ".stl");
}

// Fills `mesh` (malloc'ed arrays; release with releaseMesh). False when the file cannot be
// read or holds no triangle, leaving the mesh empty.
inline bool readStl(const std::string& path, T3DMESH& mesh)
{
    initMesh(mesh);
    qxGeo::mesh3d m;
    try {
        m = qxGeo::meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(path)), 0);
    } catch (const qx::exception&) {
        return false;
    }
    if (m.empty())
        return false;
    mesh.vertices = static_cast<T3DVECF*>(std::malloc(m.nrOfPoints() * sizeof(T3DVECF)));
    mesh.triangles = static_cast<uint32_t*>(std::malloc(3 * m.nrOfPatches() * sizeof(uint32_t)));
    if (!mesh.vertices || !mesh.triangles) {
        releaseMesh(mesh);
        return false;
    }
    for (size_t i = 0; i < m.nrOfPoints(); ++i) {
        const qxGeo::point3d& p = m.pointAtTableOffset(i);
        mesh.vertices[i] = {p.x(), p.y(), p.z()};
    }
    std::memcpy(mesh.triangles, m.patches().data(), 3 * m.nrOfPatches() * sizeof(uint32_t));
    mesh.vertexCount = static_cast<uint32_t>(m.nrOfPoints());
    mesh.triangleCount = static_cast<uint32_t>(m.nrOfPatches());
    return true;
}

}  // namespace stlfx
