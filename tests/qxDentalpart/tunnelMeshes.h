// Blocks with cylindrical tunnels, for the screw-channel tests and benchmark.
//
// A tunnel follows an axis polyline from its first point (the block's bottom face, z of that
// point) to its last (the top face). Each straight piece is a tube of the given radius; the
// rings at the joints lie in the bisecting planes, so the tube bends without a gap. flare
// opens the last piece's wall outwards by that slope (a cone). blind closes the bottom with
// a floor. The block around it is a square of half width `half` about the first point, its
// side walls cut into `levels` bands.
#pragma once
#include <cmath>
#include <numbers>
#include <vector>
#include "qxGeo/meshfactory.h"
#include "qxGeo/ruledMesh.h"

namespace tunnels {

using qxGeo::point3d;
using qxGeo::vector3d;

struct tunnelSpec {
    std::vector<point3d> axis;
    double radius = 1.0;
    int segments = 48;
    double half = 5.0;
    double flare = 0.0;
    bool blind = false;
    int levels = 1;
};

// Where the line through p along d meets the plane through o with normal n.
inline point3d meet(const point3d& p, const vector3d& d, const point3d& o, const vector3d& n) {
    return p + d * ((o - p).dot(n) / d.dot(n));
}

// The ring a square of half width h about c (in the plane z = c.z) shows in the directions of
// the ring's points.
inline qxGeo::polyline3d squareRing(const qxGeo::polyline3d& ring, const point3d& c, double h) {
    qxGeo::polyline3d out;
    for (const point3d& p : ring) {
        const double dx = p.x() - c.x(), dy = p.y() - c.y();
        const double s = h / std::max(std::fabs(dx), std::fabs(dy));
        out.addPoint({c.x() + dx * s, c.y() + dy * s, c.z()});
    }
    return out;
}

inline void appendTunnelBlock(const tunnelSpec& t, qxGeo::mesh3d& mesh) {
    const size_t m = t.axis.size();
    std::vector<vector3d> dirs;
    for (size_t k = 0; k + 1 < m; ++k) dirs.push_back((t.axis[k + 1] - t.axis[k]).normalized());
    const vector3d z(0, 0, 1);
    // The first ring: a circle about the first piece's axis, carried onto the bottom face.
    const qxGeo::matrix3d frame = qxGeo::matrix3d().setFromArbitraryAxis(dirs[0]);
    std::vector<qxGeo::polyline3d> rings(1);
    for (int i = 0; i <= t.segments; ++i) {
        const double a = 2 * std::numbers::pi * (i % t.segments) / t.segments;
        const point3d onCircle = t.axis[0] + frame * vector3d(std::cos(a), std::sin(a), 0) * t.radius;
        rings[0].addPoint(meet(onCircle, dirs[0], t.axis[0], z));
    }
    for (size_t k = 0; k + 1 < m; ++k) {
        const bool last = k + 2 == m;
        const vector3d n = last ? z : (dirs[k] + dirs[k + 1]).normalized();
        qxGeo::polyline3d next;
        for (const point3d& p : rings[k]) {
            vector3d d = dirs[k];
            if (last && t.flare != 0) {
                const vector3d r = p - t.axis[k];
                d = (d + (r - dirs[k] * r.dot(dirs[k])).normalized() * t.flare).normalized();
            }
            next.addPoint(meet(p, d, t.axis[k + 1], n));
        }
        rings.push_back(next);
    }
    for (size_t k = 0; k + 1 < rings.size(); ++k) qxGeo::meshfactory::appendRuledMesh(rings[k + 1], rings[k], mesh, true, true);

    const point3d bottom = t.axis.front(), top(t.axis.front().x(), t.axis.front().y(), t.axis.back().z());
    const qxGeo::polyline3d outerLow = squareRing(rings.front(), bottom, t.half);
    qxGeo::polyline3d outerHigh;
    for (const point3d& p : outerLow) outerHigh.addPoint({p.x(), p.y(), top.z()});
    qxGeo::meshfactory::appendRuledMesh(outerLow, rings.front(), mesh, true, true);
    qxGeo::meshfactory::appendRuledMesh(rings.back(), outerHigh, mesh, true, true);
    for (int j = 0; j < t.levels; ++j) {
        qxGeo::polyline3d a, b;
        for (const point3d& p : outerLow) {
            a.addPoint({p.x(), p.y(), bottom.z() + (top.z() - bottom.z()) * j / t.levels});
            b.addPoint({p.x(), p.y(), bottom.z() + (top.z() - bottom.z()) * (j + 1) / t.levels});
        }
        qxGeo::meshfactory::appendRuledMesh(a, b, mesh, true, true);
    }
    if (t.blind) {
        const uint32_t centre = mesh.addPoint(meet(t.axis[0], dirs[0], t.axis[0], z));
        const uint32_t first = mesh.addPoint(rings[0].pointAt(0));
        uint32_t prev = first;
        for (size_t i = 1; i < rings[0].nrOfPoints(); ++i) {
            const uint32_t cur = i + 1 == rings[0].nrOfPoints() ? first : mesh.addPoint(rings[0].pointAt(i));
            mesh.addPatch({{centre, cur, prev}});
            prev = cur;
        }
    }
}

inline qxGeo::mesh3d tunnelBlock(const tunnelSpec& t) {
    qxGeo::mesh3d mesh;
    appendTunnelBlock(t, mesh);
    return mesh;
}

// A straight tunnel along z from (0, 0, 0) to (0, 0, height).
inline tunnelSpec straightTunnel(double radius = 1.0, double height = 10.0) {
    tunnelSpec t;
    t.axis = {{0, 0, 0}, {0, 0, height}};
    t.radius = radius;
    return t;
}

// Up along z from the bottom to the bend at (0, 0, bendZ), then tilted by `degrees` about the
// y axis up to z = 10.
inline vector3d tiltedAxis(double degrees) {
    const double a = degrees * std::numbers::pi / 180;
    return {std::sin(a), 0, std::cos(a)};
}
inline tunnelSpec bentTunnel(double degrees = 20.0, double bendZ = 4.0, double height = 10.0) {
    tunnelSpec t;
    const vector3d up = tiltedAxis(degrees);
    t.axis = {{0, 0, 0}, {0, 0, bendZ}, point3d(0, 0, bendZ) + up * ((height - bendZ) / up.z())};
    return t;
}

// A block of that size without a tunnel.
inline qxGeo::mesh3d solidBlock(double half = 5.0, double height = 10.0) {
    qxGeo::mesh3d mesh;
    const point3d c[8] = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0},
                          {-half, -half, height}, {half, -half, height}, {half, half, height}, {-half, half, height}};
    for (const point3d& p : c) mesh.addPoint(p);
    const uint32_t f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                               {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    for (const auto& t : f) mesh.addPatch({{t[0], t[1], t[2]}});
    return mesh;
}

} // namespace tunnels
