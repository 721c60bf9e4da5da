// Meshes of revolution about the z axis for the detection tests: a profile of (r, z) points
// turned through `segments` steps. With the solid's inside to the left of the profile (seen
// with r to the right and z up) the normals point outwards.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "qxGeo/mesh3d.h"
#include "triMesh3.h"

namespace gen {

using Profile = std::vector<std::pair<float, float>>;

struct Generated
{
    std::vector<float> coords;
    std::vector<uint32_t> idx;

    afd::TriMesh3 tri() const { return afd::TriMesh3(coords, idx); }
    qxGeo::mesh3d mesh() const
    {
        std::vector<qxGeo::point3d> pts;
        for (size_t k = 0; k + 2 < coords.size(); k += 3)
            pts.emplace_back(coords[k], coords[k + 1], coords[k + 2]);
        std::vector<qxGeo::indexedTrianglePatch3d> tris;
        for (size_t k = 0; k + 2 < idx.size(); k += 3)
            tris.push_back({{idx[k], idx[k + 1], idx[k + 2]}});
        return qxGeo::mesh3d(std::move(pts), std::move(tris));
    }
};

// closed: the last profile point joins the first. capStart / capEnd close the first / last
// ring with a fan to its centre on the axis.
inline Generated revolve(const Profile& profile, int segments, bool closed, bool capStart = false,
                         bool capEnd = false)
{
    Generated g;
    const int rings = int(profile.size());
    for (const auto& [r, z] : profile)
        for (int i = 0; i < segments; ++i) {
            const float a = 6.2831855f * float(i) / float(segments);
            g.coords.insert(g.coords.end(), {r * std::cos(a), r * std::sin(a), z});
        }
    auto at = [&](int k, int i) { return uint32_t((k % rings) * segments + (i % segments)); };
    for (int k = 0; k < (closed ? rings : rings - 1); ++k)
        for (int i = 0; i < segments; ++i) {
            const uint32_t a = at(k, i), b = at(k, i + 1), c = at(k + 1, i), d = at(k + 1, i + 1);
            g.idx.insert(g.idx.end(), {a, b, d, a, d, c});
        }
    auto cap = [&](int k, bool start) {
        const uint32_t centre = uint32_t(g.coords.size() / 3);
        g.coords.insert(g.coords.end(), {0.0f, 0.0f, profile[size_t(k)].second});
        for (int i = 0; i < segments; ++i) {
            if (start)
                g.idx.insert(g.idx.end(), {centre, at(k, i + 1), at(k, i)});
            else
                g.idx.insert(g.idx.end(), {centre, at(k, i), at(k, i + 1)});
        }
    };
    if (capStart)
        cap(0, true);
    if (capEnd)
        cap(rings - 1, false);
    return g;
}

// Both meshes in one, b's vertices after a's.
inline Generated join(Generated a, const Generated& b)
{
    const uint32_t base = uint32_t(a.coords.size() / 3);
    a.coords.insert(a.coords.end(), b.coords.begin(), b.coords.end());
    for (uint32_t v : b.idx)
        a.idx.push_back(base + v);
    return a;
}

// A flat band between the radii rIn and rOut at height z, its corners at the given angles
// (degrees), stretched by sx in x and moved by dx.
inline Generated band(const std::vector<float>& degrees, float rIn, float rOut, float z, float sx = 1, float dx = 0)
{
    Generated g;
    const uint32_t n = uint32_t(degrees.size());
    for (float r : {rIn, rOut})
        for (float d : degrees) {
            const double a = double(d) * 3.141592653589793 / 180;
            g.coords.insert(g.coords.end(), {float(r * sx * std::cos(a)) + dx, float(r * std::sin(a)), z});
        }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t a = i, b = (i + 1) % n, c = n + i, d = n + (i + 1) % n;
        g.idx.insert(g.idx.end(), {a, b, d, a, d, c});
    }
    return g;
}

// Points from a to b in n equal steps, a included, b not.
inline void segment(Profile& p, std::pair<float, float> a, std::pair<float, float> b, int n)
{
    for (int k = 0; k < n; ++k) {
        const float t = float(k) / float(n);
        p.push_back({a.first + t * (b.first - a.first), a.second + t * (b.second - a.second)});
    }
}

}  // namespace gen
