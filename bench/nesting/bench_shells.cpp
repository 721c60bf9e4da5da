// A mesh of many shells seen from above, every shell's boundary joined into one outline along a
// shortest tree of bridges. Specks (prisms over triangles with 0.02 legs) on a grid of 0.1 mm,
// each moved at random within a hundredth: as many shells as specks. Goal: joining the shells
// grows at most as n log n from 1,000 to 10,000 to 100,000 specks (the ratio of two sizes' times
// against n log n's); the whole outline, with the union of the projected triangles, beside it.
// Counter "rings": the shells in the outline.
#include <benchmark/benchmark.h>
#include "joinedRings.h"
#include "qxDental/millOutlineCalculator.h"
#include "shellMeshes.h"

namespace {

std::vector<shellMeshes::corners> specks(const benchmark::State& state)
{
    return shellMeshes::speckGrid(static_cast<size_t>(state.range(0)), 0.1, 0.02, 1);
}

// Each speck's three corners once, and both ends of each bridge once more.
double ringsOf(const qxGeo::polyline2d& outline) { return static_cast<double>(outline.nrOfPoints() + 2) / 5; }

void BM_joinedRings(benchmark::State& state)
{
    qxGeo::polyline2dList rings;
    for (const shellMeshes::corners& c : specks(state)) rings.emplace_back(c);
    double count = 0;
    for (auto _ : state) count = ringsOf(qxdental::joinedRings(rings));
    state.counters["rings"] = count;
}
BENCHMARK(BM_joinedRings)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_manyShellSilhouette(benchmark::State& state)
{
    const qxGeo::mesh3d mesh = shellMeshes::prisms(specks(state));
    double count = 0;
    for (auto _ : state) count = ringsOf(qxdental::millOutlineCalculator::silhouette(mesh, qxGeo::matrix3d::kIdent));
    state.counters["rings"] = count;
}
BENCHMARK(BM_manyShellSilhouette)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
