// Triangle tree build and ray queries on a mesh of about a million triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

#include "../../tests/geokernel/meshes.h"
#include "geokernel/gkTriTree.h"

namespace {

// 708 x 708 grid: 999,698 triangles of a wavy height field.
gkb::MeshBuf& bigMesh()
{
    static gkb::MeshBuf m = gkb::heightField(708, 708, [](double x, double y) {
        return 20.0 * std::sin(x * 0.05) * std::cos(y * 0.04) + 3.0 * std::sin(x * 0.7 + y * 0.3);
    });
    return m;
}

void BM_TriTreeBuild(benchmark::State& state)
{
    auto& m = bigMesh();
    const T3DMESH mesh = m.view();
    for (auto _ : state) {
        C3DTriAABBTree tree;
        benchmark::DoNotOptimize(tree.build(mesh));
    }
    state.counters["triangles"] = double(mesh.triangleCount);
}
BENCHMARK(BM_TriTreeBuild)->Unit(benchmark::kMillisecond);

// Rays from random points above the field in random downward directions;
// each reports every triangle it passes.
void BM_TriTreeRayQuery(benchmark::State& state)
{
    auto& m = bigMesh();
    C3DTriAABBTree tree;
    tree.build(m.view());
    std::mt19937 rng(5);
    std::uniform_real_distribution<double> pos(0, 707), tilt(-0.5, 0.5);
    std::vector<std::pair<T3DVECF, T3DVECF>> rays(4096);
    for (auto& r : rays)
        r = {{pos(rng), pos(rng), 40.0}, {tilt(rng), tilt(rng), -1.0}};
    TIDXLIST hits{};
    allocIdxList(hits, 64);
    size_t k = 0, total = 0;
    for (auto _ : state) {
        const auto& r = rays[k++ & 4095];
        hits.count = 0;
        tree.collectRayHits(r.first, r.second, hits);
        total += hits.count;
    }
    benchmark::DoNotOptimize(total);
    state.counters["hits/ray"] = double(total) / double(k ? k : 1);
    releaseIdxList(hits);
}
BENCHMARK(BM_TriTreeRayQuery)->Unit(benchmark::kNanosecond);

}  // namespace
