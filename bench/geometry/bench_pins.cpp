// Region intersection of two 500-point outlines at resolution 0.04 (overlap
// test and traced outline, as the contact search runs it), beside Clipper's
// intersection of the same outlines.
#include <benchmark/benchmark.h>

#include <clipper.hpp>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "edgePoly.h"
#include "region2d.h"

namespace {

// A wavy, crown-sized outline of n points around c.
std::vector<T2DVECF> outline(T2DVECF c, uint32_t n)
{
    std::vector<T2DVECF> pts;
    for (uint32_t i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 5.0 + 0.4 * std::sin(7 * a) + 0.15 * std::cos(23 * a);
        pts.push_back({c.x + r * std::cos(a), c.y + 0.85 * r * std::sin(a)});
    }
    return pts;
}

struct Pair
{
    std::vector<T2DVECF> a = outline({0, 0}, 500), b = outline({8.5, 1.0}, 500);
};

void BM_regionIntersection(benchmark::State& state)
{
    Pair pair;
    T2DEPOLY ea, eb;
    polyToEdgePoly(T2DPOLY{pair.a.data(), 500}, ea);
    polyToEdgePoly(T2DPOLY{pair.b.data(), 500}, eb);
    TRegionParams r;
    initRegionParams(r);
    std::strcpy(r.modeName, "int");
    double boxA[4], boxB[4];
    polyBox(boxA, T2DPOLY{pair.a.data(), 500});
    polyBox(boxB, T2DPOLY{pair.b.data(), 500});
    for (int k = 0; k < 2; ++k) {
        r.box[k] = std::fmin(boxA[k], boxB[k]) - 0.2;
        r.box[k + 2] = std::fmax(boxA[k + 2], boxB[k + 2]) + 0.2;
    }
    fitRegionGrid(r);
    uint32_t edges = 0;
    for (auto _ : state) {
        CRegion2D region;
        region.setParams(r);
        if (!region.build(ea, eb) || region.isEmpty())
            state.SkipWithError("no overlap");
        T2DEPOLY out;
        region.contour(out);
        edges = out.edgeCount;
        clearEdgePoly(out);
    }
    state.counters["edges"] = edges;
    clearEdgePoly(ea);
    clearEdgePoly(eb);
}
BENCHMARK(BM_regionIntersection)->Unit(benchmark::kMillisecond);

void BM_clipperIntersection(benchmark::State& state)
{
    Pair pair;
    const auto path = [](const std::vector<T2DVECF>& pts) {
        ClipperLib::Path p;
        for (const T2DVECF& q : pts)
            p.emplace_back(ClipperLib::cInt(std::llround(q.x * 1e6)), ClipperLib::cInt(std::llround(q.y * 1e6)));
        return p;
    };
    const ClipperLib::Path a = path(pair.a), b = path(pair.b);
    size_t points = 0;
    for (auto _ : state) {
        ClipperLib::Clipper clipper;
        clipper.AddPath(a, ClipperLib::ptSubject, true);
        clipper.AddPath(b, ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        clipper.Execute(ClipperLib::ctIntersection, solution);
        points = solution.empty() ? 0 : solution[0].size();
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_clipperIntersection)->Unit(benchmark::kMillisecond);

}  // namespace
