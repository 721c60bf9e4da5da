// Test scenes for the undercut decomposition: meshes, contours and requests
// held in vectors, with the request record viewing them.
#pragma once

#include <cstdint>
#include <vector>

#include "meshes.h"
#include "qxUndercutDecomposition/ucApi.h"

namespace ucs {

struct Contours
{
    std::vector<std::vector<T2DVECF>> rings;
    std::vector<T2DPOLY> polys;

    T2DPOLYLIST view()
    {
        polys.clear();
        for (auto& r : rings)
            polys.push_back(T2DPOLY{r.data(), uint32_t(r.size())});
        return T2DPOLYLIST{polys.data(), uint32_t(polys.size())};
    }
};

inline std::vector<T2DVECF> rect(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

struct Scene
{
    gkb::MeshBuf mesh;
    std::vector<uint32_t> roi;
    Contours blank, fixture;
    TUcReq req{};

    // Request over the current vectors; a_ph2/b_ph2 from ini_Req.
    TUcReq& request()
    {
        ini_Req(&req);
        req.mesh = mesh.view();
        req.roi = TIDXLIST{roi.data(), uint32_t(roi.size()), uint32_t(roi.size())};
        req.blank = blank.view();
        req.fixture = fixture.view();
        return req;
    }

    // Every triangle whose normal points down.
    void roiFacingDown()
    {
        roi.clear();
        const T3DMESH m = mesh.view();
        for (uint32_t t = 0; t < m.triangleCount; ++t) {
            const T3DVECF& a = m.vertices[m.triangles[3 * t]];
            const T3DVECF& b = m.vertices[m.triangles[3 * t + 1]];
            const T3DVECF& c = m.vertices[m.triangles[3 * t + 2]];
            const double nz = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
            if (nz < 0)
                roi.push_back(t);
        }
    }
};

// A 4 x 4 ramp z = -y facing down and towards -y (32 triangles), the blank
// border 3 below it in y, a fixture bar far to the side.
inline Scene ramp()
{
    Scene s;
    s.mesh = gkb::heightField(5, 5, [](double, double y) { return -y; });
    for (size_t k = 0; k < s.mesh.t.size(); k += 3)
        std::swap(s.mesh.t[k + 1], s.mesh.t[k + 2]);
    s.roiFacingDown();
    s.blank.rings.push_back(rect(-10, -3, 14, 20));
    s.fixture.rings.push_back(rect(20, -2, 22, 1));
    return s;
}

// The ramp with a vertical wall at y = 6 over x in [2.5, 6] that closes the
// milling sections of the triangles to its lower left.
inline Scene rampWithWall()
{
    Scene s = ramp();
    const uint32_t b = uint32_t(s.mesh.v.size());
    s.mesh.v.push_back({2.5, 6, -8});
    s.mesh.v.push_back({6, 6, -8});
    s.mesh.v.push_back({6, 6, 2});
    s.mesh.v.push_back({2.5, 6, 2});
    s.mesh.tri(b, b + 1, b + 2);
    s.mesh.tri(b, b + 2, b + 3);
    return s;
}

// Owns a result record and releases it.
struct Result
{
    TUcRes r{};
    Result() { ini_Res(&r); }
    ~Result() { clr_Res(&r); }
    std::vector<uint32_t> singular() const { return {r.singular.items, r.singular.items + r.singular.count}; }
    std::vector<uint32_t> regular() const { return {r.regular.items, r.regular.items + r.regular.count}; }
};

}  // namespace ucs
