// Edge facts of a triangle mesh, over its point indices (so the welding decides what is open).
#pragma once
#include <cstddef>
#include "qxGeo/mesh3d.h"

namespace qxGeo {

struct meshEdgeCounts {
    size_t edges = 0;          // distinct undirected edges
    size_t boundaryEdges = 0;  // edges used by exactly one triangle
    size_t boundaryLoops = 0;  // closed walks over the boundary edges
    size_t usedPoints = 0;     // points that some triangle uses
    // V - E + F over the used points.
    long long eulerCharacteristic = 0;
};

QXGEO_API meshEdgeCounts countEdges(const mesh3d& mesh);

} // namespace qxGeo
