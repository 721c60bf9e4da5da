// The border line of an open mesh: findBoundary on 1,000,000 and 2,000,000 triangles (linear),
// and beside it the quadratic chaining of boundary edges, pass after pass over the sorted set,
// on a strip whose boundary has 20,002 edges (the anchor).
#include <benchmark/benchmark.h>
#include <set>
#include "partLoaderExocad.h"

namespace {

qx::sharedPtr<qxGeo::mesh3d> grid(int nx, int ny) {
    auto m = qx::makeShared<qxGeo::mesh3d>();
    m->reserve(size_t(nx + 1) * size_t(ny + 1), size_t(2) * nx * ny);
    for (int j = 0; j <= ny; ++j)
        for (int i = 0; i <= nx; ++i) m->addPoint({i * 0.1, j * 0.1, 0});
    auto at = [&](int i, int j) { return uint32_t(j * (nx + 1) + i); };
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            m->addPatch({{at(i, j), at(i + 1, j), at(i + 1, j + 1)}});
            m->addPatch({{at(i, j), at(i + 1, j + 1), at(i, j + 1)}});
        }
    return m;
}

void BM_FindBoundary(benchmark::State& s) {
    const auto mesh = grid(1000, int(s.range(0)));
    for (auto _ : s) {
        qxGeo::polyline3d line;
        qxdental::partLoaderExocad::findBoundary(mesh, line);
        benchmark::DoNotOptimize(line);
    }
    s.counters["triangles"] = double(mesh->nrOfPatches());
}
BENCHMARK(BM_FindBoundary)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// Boundary edges kept in an ordered set; each pass scans the whole set for the edge that
// continues the chain.
size_t chainPassByPass(const qxGeo::mesh3d& mesh) {
    using edge = std::pair<uint32_t, uint32_t>;
    std::set<edge> set;
    for (const auto& t : mesh.patches())
        for (auto [a, b] : {edge{t[0], t[1]}, edge{t[1], t[2]}, edge{t[0], t[2]}}) {
            const edge e = a < b ? edge{a, b} : edge{b, a};
            if (!set.erase(e)) set.insert(e);
        }
    std::vector<edge> chain{*set.begin()};
    std::vector<uint32_t> points{chain[0].first, chain[0].second};
    for (size_t k = 1; k < set.size() && chain.size() < set.size(); ++k) {
        const edge last = chain.back();
        for (const edge& e : set) {
            if (e == last || e == edge{last.second, last.first}) continue;
            if (e.first == last.second) {
                points.push_back(e.second);
                chain.push_back(e);
            } else if (e.second == last.second) {
                points.push_back(e.first);
                chain.push_back({e.second, e.first});
            }
        }
    }
    return points.size();
}

void BM_ChainingAnchor(benchmark::State& s) {
    const auto strip = grid(10000, 1);
    for (auto _ : s) benchmark::DoNotOptimize(chainPassByPass(*strip));
    s.counters["edges"] = 20002;
}
BENCHMARK(BM_ChainingAnchor)->Unit(benchmark::kMillisecond);

void BM_FindBoundaryStrip(benchmark::State& s) {
    const auto strip = grid(10000, 1);
    for (auto _ : s) {
        qxGeo::polyline3d line;
        qxdental::partLoaderExocad::findBoundary(strip, line);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(BM_FindBoundaryStrip)->Unit(benchmark::kMillisecond);

} // namespace
