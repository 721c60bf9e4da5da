// Preparation lines and screw channels of a tooth or abutment mesh. An
// object is built once from a mesh; the detections work on its own compact
// copy of it.
#pragma once

#include <memory>

#include "qxGeo/mesh3d.h"

#define QXAUTOFEATUREDETECT_API __attribute__((visibility("default")))

namespace afd {
class TriMesh3;
}

class QXAUTOFEATUREDETECT_API autoFeatureDetect
{
public:
    // Copies the mesh without the triangles that repeat a vertex, name a vertex beyond the
    // points or have no area (within 1e-16, or no float normal); a qx::exception while
    // copying leaves the object without a mesh.
    explicit autoFeatureDetect(const qxGeo::mesh3d& source);
    ~autoFeatureDetect();
    autoFeatureDetect(const autoFeatureDetect&) = delete;
    autoFeatureDetect& operator=(const autoFeatureDetect&) = delete;

    // The copy, or null when it could not be built.
    const afd::TriMesh3* triMesh() const { return mesh.get(); }

private:
    std::unique_ptr<afd::TriMesh3> mesh;
};
