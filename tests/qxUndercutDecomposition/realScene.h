// Real crowns and preparations as division scenes: roi the triangles facing
// down, the blank a circle around the mesh, the fixture a bar beside it.
#pragma once

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "realdata.h"
#include "stl_fixture.h"
#include "ucScene.h"

namespace ucs {

inline bool loadReal(const std::string& path, Scene& s)
{
    T3DMESH m{};
    if (!stlfx::readStl(path, m))
        return false;
    s.mesh.v.assign(m.vertices, m.vertices + m.vertexCount);
    s.mesh.t.assign(m.triangles, m.triangles + 3 * size_t(m.triangleCount));
    releaseMesh(m);
    s.roiFacingDown();
    double lo[2] = {DBL_MAX, DBL_MAX}, hi[2] = {-DBL_MAX, -DBL_MAX};
    for (const T3DVECF& p : s.mesh.v) {
        lo[0] = std::min(lo[0], p.x);
        lo[1] = std::min(lo[1], p.y);
        hi[0] = std::max(hi[0], p.x);
        hi[1] = std::max(hi[1], p.y);
    }
    const double cx = (lo[0] + hi[0]) / 2, cy = (lo[1] + hi[1]) / 2;
    const double r = std::hypot(hi[0] - lo[0], hi[1] - lo[1]) / 2 + 3.0;
    std::vector<T2DVECF> circle;
    for (int k = 0; k < 72; ++k)
        circle.push_back({cx + r * std::cos(k * M_PI / 36), cy + r * std::sin(k * M_PI / 36)});
    s.blank.rings = {circle};
    s.fixture.rings = {rect(cx + r - 2.5, cy - 1.0, cx + r - 1.5, cy + 1.0)};
    return true;
}

}  // namespace ucs
