// Downhill simplex (Nelder-Mead) over two variables on a triangle of three
// vertices: one method, used with the plane record below and with the pin
// generator's parameter record. Smaller objective values are better; an
// objective may return DBL_MAX outside its domain.
#pragma once

#include <cmath>
#include <cstdint>
#include <utility>

#include "geokernel/gkRecords.h"

struct TSimplex2d
{
    T2DVECF vertex0, vertex1, vertex2;  // start triangle in, final triangle out
    double tolerance;                   // on the spread of best and worst vertex
    uint32_t maxIterations;
    uint32_t iterations;  // written on return
};
static_assert(sizeof(TSimplex2d) == 64 && offsetof(TSimplex2d, tolerance) == 48 &&
              offsetof(TSimplex2d, maxIterations) == 56 && offsetof(TSimplex2d, iterations) == 60);

struct TSimplexResult
{
    double x;
    double y;
    double value;
};

namespace gk_detail {

inline T2DVECF midpoint(const T2DVECF& a, const T2DVECF& b) { return {(a.x + b.x) * 0.5, (a.y + b.y) * 0.5}; }

// Best first, worst last; a vertex moves only past a strictly larger value.
inline void orderVertices(T2DVECF v[3], double f[3])
{
    if (f[0] > f[1]) {
        std::swap(v[0], v[1]);
        std::swap(f[0], f[1]);
    }
    if (f[0] > f[2]) {
        const T2DVECF pv = v[2];
        const double pf = f[2];
        v[2] = v[1], f[2] = f[1];
        v[1] = v[0], f[1] = f[0];
        v[0] = pv, f[0] = pf;
    }
    if (f[1] > f[2]) {
        std::swap(v[1], v[2]);
        std::swap(f[1], f[2]);
    }
}

}  // namespace gk_detail

// Runs the method on v (changed in place) with values f (filled here) and
// returns the iterations made. Afterwards v[0], f[0] is the best vertex of
// the last ordering; with a limit of 0 the best of the three start vertices
// is moved to the front (first one on ties).
template <class Objective>
uint32_t nelderMead2d(T2DVECF v[3], double f[3], Objective&& objective, double tolerance,
                      uint32_t maxIterations)
{
    using gk_detail::midpoint;
    for (int k = 0; k < 3; ++k)
        f[k] = objective(v[k]);
    if (maxIterations == 0) {
        const int best = f[1] < f[0] ? (f[2] < f[1] ? 2 : 1) : (f[2] < f[0] ? 2 : 0);
        std::swap(v[0], v[best]);
        std::swap(f[0], f[best]);
        return 0;
    }
    uint32_t k = 0;
    while (k < maxIterations) {
        gk_detail::orderVertices(v, f);
        if (std::fmax(std::fabs(v[0].x - v[2].x), std::fabs(v[0].y - v[2].y)) < tolerance)
            break;
        const T2DVECF c = midpoint(v[0], v[1]);
        const T2DVECF d{c.x - v[2].x, c.y - v[2].y};
        const T2DVECF r{c.x + d.x, c.y + d.y};
        const double fr = objective(r);
        if (fr < f[0]) {
            const T2DVECF e{c.x + 2.0 * d.x, c.y + 2.0 * d.y};
            const double fe = objective(e);
            if (fe < f[0])
                v[2] = e, f[2] = fe;
            else
                v[2] = r, f[2] = fr;
        } else if (fr < f[1]) {
            v[2] = r, f[2] = fr;
        } else {
            // The reflected point stands in for the worst one, with the old
            // worst value kept.
            if (fr <= f[2])
                v[2] = r;
            const T2DVECF con{c.x - 0.5 * d.x, c.y - 0.5 * d.y};
            const double fc = objective(con);
            if (fc < f[2]) {
                v[2] = con, f[2] = fc;
            } else {
                v[1] = midpoint(v[1], v[0]);
                v[2] = midpoint(v[2], v[0]);
                f[1] = objective(v[1]);
                f[2] = objective(v[2]);
            }
        }
        ++k;
    }
    return k;
}

// The plane form: the objective is called as objective(point).
template <class Objective>
TSimplexResult& downhillSimplex2d(TSimplexResult& result, Objective&& objective, TSimplex2d& simplex)
{
    T2DVECF v[3] = {simplex.vertex0, simplex.vertex1, simplex.vertex2};
    double f[3];
    simplex.iterations = nelderMead2d(v, f, objective, simplex.tolerance, simplex.maxIterations);
    simplex.vertex0 = v[0];
    simplex.vertex1 = v[1];
    simplex.vertex2 = v[2];
    result = {v[0].x, v[0].y, f[0]};
    return result;
}
