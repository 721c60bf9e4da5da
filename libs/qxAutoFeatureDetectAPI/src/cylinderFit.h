// Bore walls: smooth concave regions of the mesh fitted with cylinders, and
// the boundary loops of a fitted wall.
#pragma once

#include <memory>
#include <vector>

#include "fitNumerics.h"
#include "triMesh3.h"

namespace ScrewChannelModule {

using afd::Mat4;
using afd::MeshLoop;
using afd::TriMesh3;
using afd::Vec3f;

struct Cylinder
{
    const TriMesh3* mesh = nullptr;
    // Q00 Q01 Q02 Q03 Q11 Q12 Q13 Q22 Q23 Q33 of q(p) = (p, 1) Q (p, 1): 1 on the surface.
    // q is evaluated about the centre, which the linear terms name.
    float quadric[10] = {};
    // Columns: 0.1 x axis, first direction x semi-axis, second direction x semi-axis, centre.
    Mat4 frame{};
    std::vector<uint32_t> faces;
    MeshLoop upperBoundary, lowerBoundary;

    // The unit axis, pointing up (z not below 0).
    Vec3f axis() const;
    float radius() const;
    Vec3f centre() const;
    // Ten units a mesh unit along the axis.
    float axialCoordinate(const Vec3f& p) const;
    // sqrt(q(p)) - 1: below 0 inside, above 0 outside.
    float surfaceOffset(const Vec3f& p) const;
    float q(const Vec3f& p) const;
};

// Grows regions over the faces in ascending order and keeps those a cylinder fits.
std::vector<Cylinder> findCylinders(const TriMesh3& mesh, float tolerance);
// Up to five fits, each dropping the faces that do not belong to the wall; null when no
// cylinder is accepted. Reports each step on standard output.
std::unique_ptr<Cylinder> fitCylinders(const TriMesh3& mesh, std::vector<uint32_t> faces, float tolerance);
// Drops, pass after pass, faces without an edge neighbour in the list.
void removeIsolatedTriangles(std::vector<uint32_t>& faces, const TriMesh3& mesh);
// The closed boundary chains of at least 10 edges: the one reaching highest along the axis
// becomes upperBoundary, the lowest (when another) lowerBoundary.
void computeBoundaryLoops(Cylinder& c);

}  // namespace ScrewChannelModule
