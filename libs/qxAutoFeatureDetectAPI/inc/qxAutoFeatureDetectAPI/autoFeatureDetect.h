// Preparation lines and screw channels of a tooth or abutment mesh. An
// object is built once from a mesh; the detections work on its own compact
// copy of it.
#pragma once

#include <memory>
#include <utility>
#include <vector>

#include "qxGeo/autoFeatureDetectResult.h"
#include "qxGeo/mesh3d.h"
#include "qxGeo/polyline3d.h"

#define QXAUTOFEATUREDETECT_API __attribute__((visibility("default")))

namespace afd {
class TriMesh3;
}
namespace ScrewChannelModule {
struct ScrewChannel;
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

    // Appends each closed preparation line with its kind (1 or 2), outside the channels of
    // the last findScrewChannels; false without a mesh or on a qx::exception.
    bool findPrepLines(std::vector<std::pair<qxGeo::polyline3d, int>>& lines);
    // Replaces the object's channel list and appends one result per channel; true when at
    // least one channel was found.
    bool findScrewChannels(std::vector<qxGeo::autoFeatureDetectResult>& results);
    // Area of a triangle of mesh: the patch holds indices only, so its corners come from the
    // mesh it belongs to. NaN when an index lies beyond the mesh's points.
    static double patchArea(const qxGeo::mesh3d& mesh, const qxGeo::indexedTrianglePatch3d& patch);

    // The copy, or null when it could not be built.
    const afd::TriMesh3* triMesh() const { return mesh.get(); }
    // The channels of the last findScrewChannels.
    const std::vector<ScrewChannelModule::ScrewChannel>& channels() const { return *screwChannels; }

private:
    std::unique_ptr<afd::TriMesh3> mesh;
    std::unique_ptr<std::vector<ScrewChannelModule::ScrewChannel>> screwChannels;
};
