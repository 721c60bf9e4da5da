// Screw channels: stacks of bore cylinders along one axis, with the abutment
// base ring and the emergence ridge around them.
#pragma once

#include <vector>

#include "cylinderFit.h"

namespace ScrewChannelModule {

struct ScrewChannel
{
    // A channel of one cylinder, without contours.
    ScrewChannel(const TriMesh3& onMesh, const Cylinder& first);

    const TriMesh3* mesh = nullptr;
    // Highest centre first once detected.
    std::vector<Cylinder> cylinders;
    // Closed (first vertex repeated); empty when none was found.
    MeshLoop abutmentBase;
    // At most one closed loop.
    std::vector<MeshLoop> emergenceProfile;

    // c lies inside a member, or a member inside c, with axes within acos(0.975).
    bool acceptsCylinder(const Cylinder& c) const;
    // The widest centred ring of edges across the axis (or a lower one of nearly that width).
    void computeAbutmentBasis();
    // The most convex closed ridge reached by climbing from the abutment base.
    void computeEmergenceContour();
};

// Follows a convex feature edge from (s, t) until it returns to s; open when it stops early,
// empty (with a line on standard output) when (s, t) is not shared by exactly two faces.
MeshLoop traceEdge(const TriMesh3& mesh, uint32_t s, uint32_t t);

// Finds the cylinders, groups them into channels, merges and trims each stack and adds the
// boundary loops and contours. Reports on standard output.
std::vector<ScrewChannel> detectScrewChannels(const TriMesh3& mesh);

}  // namespace ScrewChannelModule
