// Small shapes for the pin generator's tests.
#pragma once

#include <cfloat>
#include <cstring>
#include <vector>

#include "edgePoly.h"
#include "regionParams.h"

// Closed edge polygon of the points in order (caller clears it).
inline T2DEPOLY closedEdges(std::vector<T2DVECF> pts)
{
    T2DEPOLY e;
    polyToEdgePoly(T2DPOLY{pts.data(), uint32_t(pts.size())}, e);
    return e;
}

inline T2DEPOLY squareEdges(double x0, double y0, double side)
{
    return closedEdges({{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}});
}

// Owns an edge polygon for the length of a test.
struct EdgePolyHolder
{
    T2DEPOLY e{};
    EdgePolyHolder() { initEdgePoly(e); }
    explicit EdgePolyHolder(T2DEPOLY v) : e(v) {}
    EdgePolyHolder(const EdgePolyHolder&) = delete;
    EdgePolyHolder& operator=(const EdgePolyHolder&) = delete;
    ~EdgePolyHolder() { clearEdgePoly(e); }
};

// The grid of a region operation in mode over the union of both inputs'
// point boxes grown by five cells, as the contact search sets it up.
inline TRegionParams regionGrid(const char* mode, const T2DEPOLY& a, const T2DEPOLY& b, double cell = 0.04)
{
    TRegionParams r;
    initRegionParams(r);
    std::strncpy(r.modeName, mode, sizeof r.modeName - 1);
    r.cellSize = cell;
    double box[4] = {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX};
    for (const T2DEPOLY* e : {&a, &b})
        for (uint32_t i = 0; i < e->pointCount; ++i) {
            const T2DVECF& p = e->points[i];
            box[0] = p.x < box[0] ? p.x : box[0];
            box[1] = p.y < box[1] ? p.y : box[1];
            box[2] = p.x > box[2] ? p.x : box[2];
            box[3] = p.y > box[3] ? p.y : box[3];
        }
    r.box[0] = box[0] - 5 * cell, r.box[1] = box[1] - 5 * cell;
    r.box[2] = box[2] + 5 * cell, r.box[3] = box[3] + 5 * cell;
    fitRegionGrid(r);
    return r;
}
