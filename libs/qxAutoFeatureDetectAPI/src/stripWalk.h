// The strip of triangles along a crease, walked into two parallel vertex
// chains, and the choice of the chain that is the preparation line.
#pragma once

#include <vector>

#include "triMesh3.h"

namespace afd {

struct StripWalk
{
    float quality = 0;
    MeshLoop lineA, lineB;
    // The strip in walking order, the two start faces first.
    std::vector<uint32_t> faces;
};

// Walks from face1 across its edge shared with face2 around the crease; both lines closed
// only when the walk came back to face1. Faces flagged in excluded are not entered.
StripWalk walkStrip(const TriMesh3& mesh, const std::vector<bool>& excluded, uint32_t face1, uint32_t face2);

struct TracedLoop
{
    const MeshLoop* line;
    std::vector<uint32_t> region;
};
// Picks line A or B by the regions beside them; the shorter line with no region when a
// region reached the mesh border.
TracedLoop traceLoop(const TriMesh3& mesh, const MeshLoop& lineA, const MeshLoop& lineB);

struct BoundedRegion
{
    std::vector<uint32_t> faces;
    bool borderReached = false;
};
// The faces reachable from start without crossing a line edge whose centroids lie within
// radius of centre in x and y.
BoundedRegion growBoundedRegion(const TriMesh3& mesh, uint32_t start, const MeshLoop& lineA, const MeshLoop& lineB,
                                float centreX, float centreY, float radius);

// Sum of the positive xy-areas (corner order) of the faces: how much of them looks up.
float upwardArea(const TriMesh3& mesh, const std::vector<uint32_t>& faces);

}  // namespace afd
