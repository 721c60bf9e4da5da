// Test and benchmark helper: shapes for the geometry libraries, the boundary
// loops of the real crowns (open meshes) projected to xy, and polygon files.
#pragma once

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "../geokernel/stl_fixture.h"
#include "geokernel/gkRecords.h"
#include "polygonFile.h"

namespace outlines {

using Ring = std::vector<T2DVECF>;

inline Ring regular(int n, double r, double cx = 0, double cy = 0, double phase = 0)
{
    Ring out;
    for (int i = 0; i < n; ++i) {
        const double a = phase + 2 * M_PI * i / n;
        out.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    return out;
}

// The longest boundary loop of a mesh (edges used by one triangle), in xy.
inline Ring longestBoundaryLoop(const T3DMESH& m)
{
    std::map<std::pair<uint32_t, uint32_t>, int> uses;
    for (uint32_t t = 0; t < m.triangleCount; ++t)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = m.triangles[3 * t + k], b = m.triangles[3 * t + (k + 1) % 3];
            ++uses[{std::min(a, b), std::max(a, b)}];
        }
    std::map<uint32_t, uint32_t> next;
    for (uint32_t t = 0; t < m.triangleCount; ++t)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = m.triangles[3 * t + k], b = m.triangles[3 * t + (k + 1) % 3];
            if (uses[{std::min(a, b), std::max(a, b)}] == 1)
                next[a] = b;
        }
    Ring best;
    while (!next.empty()) {
        Ring loop;
        uint32_t v = next.begin()->first;
        while (next.count(v)) {
            const uint32_t w = next[v];
            next.erase(v);
            loop.push_back({m.vertices[v].x, m.vertices[v].y});
            v = w;
        }
        if (loop.size() > best.size())
            best = std::move(loop);
    }
    return best;
}

// name and outline of every real crown (files named *crown*.stl or *cgt*).
inline std::vector<std::pair<std::string, Ring>> crownOutlines()
{
    std::vector<std::pair<std::string, Ring>> out;
    for (const std::string& f : stlfx::realDataStlFiles()) {
        if (f.find("pna") != std::string::npos)
            continue;
        T3DMESH m{};
        if (!stlfx::readStl(f, m))
            continue;
        out.emplace_back(f.substr(f.rfind('/') + 1), longestBoundaryLoop(m));
        releaseMesh(m);
    }
    return out;
}

// The rings of a polygon file, x and y.
inline std::vector<Ring> readRings(const std::string& path)
{
    std::vector<Ring> out;
    std::ifstream in(path);
    for (const auto& poly : calvora::readPolygons(in, path)) {
        Ring r;
        for (const auto& p : poly)
            r.push_back({p.x, p.y});
        out.push_back(std::move(r));
    }
    return out;
}

}  // namespace outlines
