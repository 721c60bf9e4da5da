// Meshes of many closed shells standing on z 0, for tests and benchmarks: prisms over convex
// polygons (boxes, specks) and square frames, each a shell of its own, and clouds of specks
// scattered at random as scan debris leaves them.
#pragma once
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>
#include "qxGeo/mesh3d.h"
#include "qxGeo/point2d.h"

namespace shellMeshes {

using corners = std::vector<qxGeo::point2d>;

struct rect {
    double x0, x1, y0, y1;
    corners ring() const { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }
};

// A closed prism from z 0 to height over a convex counter-clockwise polygon, triangles facing out.
inline void addPrism(qxGeo::mesh3d& mesh, const corners& c, double height = 5)
{
    const auto n = static_cast<uint32_t>(c.size()), first = static_cast<uint32_t>(mesh.nrOfPoints());
    for (const qxGeo::point2d& p : c) {
        mesh.addPoint(qxGeo::point3d(p.x(), p.y(), 0));
        mesh.addPoint(qxGeo::point3d(p.x(), p.y(), height));
    }
    auto low = [&](uint32_t k) { return first + 2 * (k % n); };
    for (uint32_t k = 1; k + 1 < n; ++k) {
        mesh.addPatch({{low(0), low(k + 1), low(k)}});
        mesh.addPatch({{low(0) + 1, low(k) + 1, low(k + 1) + 1}});
    }
    for (uint32_t k = 0; k < n; ++k) {
        mesh.addPatch({{low(k), low(k + 1), low(k + 1) + 1}});
        mesh.addPatch({{low(k), low(k + 1) + 1, low(k) + 1}});
    }
}

// A closed square frame from z 0 to height: the ring between outer and inner (inside outer).
inline void addFrame(qxGeo::mesh3d& mesh, const rect& outer, const rect& inner, double height = 5)
{
    const corners o = outer.ring(), i = inner.ring();
    const auto first = static_cast<uint32_t>(mesh.nrOfPoints());
    for (const corners* ring : {&o, &i})
        for (const qxGeo::point2d& p : *ring) {
            mesh.addPoint(qxGeo::point3d(p.x(), p.y(), 0));
            mesh.addPoint(qxGeo::point3d(p.x(), p.y(), height));
        }
    auto at = [&](uint32_t ring, uint32_t k, uint32_t up) { return first + 8 * ring + 2 * (k % 4) + up; };
    for (uint32_t k = 0; k < 4; ++k) {
        mesh.addPatch({{at(0, k, 1), at(0, k + 1, 1), at(1, k + 1, 1)}});  // top
        mesh.addPatch({{at(0, k, 1), at(1, k + 1, 1), at(1, k, 1)}});
        mesh.addPatch({{at(0, k, 0), at(1, k + 1, 0), at(0, k + 1, 0)}});  // bottom
        mesh.addPatch({{at(0, k, 0), at(1, k, 0), at(1, k + 1, 0)}});
        mesh.addPatch({{at(0, k, 0), at(0, k + 1, 0), at(0, k + 1, 1)}});  // outer wall
        mesh.addPatch({{at(0, k, 0), at(0, k + 1, 1), at(0, k, 1)}});
        mesh.addPatch({{at(1, k, 0), at(1, k + 1, 1), at(1, k + 1, 0)}});  // inner wall
        mesh.addPatch({{at(1, k, 0), at(1, k, 1), at(1, k + 1, 1)}});
    }
}

// n right triangles with legs `leg`, their right-angle corners at random in the area (the same
// ones for the same seed).
inline std::vector<corners> speckCloud(size_t n, const rect& area, double leg, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> x(area.x0, area.x1), y(area.y0, area.y1);
    std::vector<corners> out;
    for (size_t k = 0; k < n; ++k) {
        const double px = x(random), py = y(random);
        out.push_back({{px, py}, {px + leg, py}, {px, py + leg}});
    }
    return out;
}

// n specks on a square grid of the given pitch, each moved at random within a tenth of it: as
// many shells as specks, none touching another.
inline std::vector<corners> speckGrid(size_t n, double pitch, double leg, unsigned seed)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(0, pitch / 10);
    std::vector<corners> out;
    const auto side = static_cast<size_t>(std::ceil(std::sqrt(static_cast<double>(n))));
    for (size_t k = 0; k < n; ++k) {
        const double px = static_cast<double>(k % side) * pitch + jitter(random);
        const double py = static_cast<double>(k / side) * pitch + jitter(random);
        out.push_back({{px, py}, {px + leg, py}, {px, py + leg}});
    }
    return out;
}

inline qxGeo::mesh3d prisms(const std::vector<corners>& shapes, double height = 5)
{
    qxGeo::mesh3d mesh;
    for (const corners& c : shapes) addPrism(mesh, c, height);
    return mesh;
}

} // namespace shellMeshes
