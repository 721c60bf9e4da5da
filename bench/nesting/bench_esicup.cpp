// Our kernel and libnest2d on ESICUP strip-packing instances: one bin of the strip height,
// 0.7 x total item area / strip height long, the instance's rotations. Both place as much as
// fits; the counter "placed" is the placed item area as a share of the bin, "overlap" the worst
// overlap of our placements by exact polygon operations. Run on 2 cores (taskset -c 2,3) so
// both nesters get the same machine.
#include <benchmark/benchmark.h>
#include <libnest2d/libnest2d.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "esicupNest.h"

namespace {

bool load(const std::string& name, esicup::instance& out)
{
    const std::filesystem::path file = std::filesystem::path(CALVORA_REALDATA) / "esicup" / (name + ".json");
    return esicup::load(file.string(), name, out);
}

double libnest2dArea(const esicup::instance& in)
{
    using namespace libnest2d;
    constexpr double s = 1e4;
    std::vector<Item> items;
    std::vector<double> areas;
    for (const esicup::item& it : in.items) {
        ClipperLib::Path path;
        for (auto q = it.points.rbegin(); q != it.points.rend(); ++q)  // clockwise for this back end
            path.emplace_back(std::llround(q->x * s), std::llround(q->y * s));
        path.push_back(path.front());
        items.emplace_back(path);
        areas.push_back(it.area);
    }
    // The packaged no-fit-polygon placer throws "Error while merging geometries" on these
    // shapes, so the bottom-left placer serves; it tries the item as given, then turned by 90,
    // which only instances that allow 90 degrees may use.
    NestConfig<BottomLeftPlacer, FirstFitSelection> cfg;
    const std::vector<double>& turns = in.items.front().orientations;
    cfg.placer_config.allow_rotations = std::find(turns.begin(), turns.end(), 90.0) != turns.end();
    const Box bin({0, 0}, {static_cast<Coord>(std::llround(in.length * s)), static_cast<Coord>(std::llround(in.height * s))});
    nest<BottomLeftPlacer, FirstFitSelection>(items, bin, 0, cfg);
    double placed = 0;
    for (size_t k = 0; k < items.size(); ++k)
        if (items[k].binId() == 0) placed += areas[k];
    return placed;
}

void BM_esicup(benchmark::State& state, const char* name, bool ours)
{
    esicup::instance in;
    if (!load(name, in)) {
        state.SkipWithError("../shared/realdata/esicup not available");
        return;
    }
    double placed = 0;
    std::vector<esicup::placed> where;
    for (auto _ : state) {
        if (ours) where = esicup::nest(in, 2);
        else placed = libnest2dArea(in);
    }
    if (ours) {
        placed = esicup::placedArea(in, where);
        // Every placement checked against the bin and the others by exact polygon operations.
        const double worst = esicup::worstOverlap(in, where);
        state.counters["overlap"] = worst;
        if (worst > 1e-4) state.SkipWithError("placements overlap or leave the bin");
    }
    state.counters["placed"] = placed / (in.length * in.height);
    state.counters["items"] = static_cast<double>(in.items.size());
}

#define ESICUP(n)                                                                                    \
    BENCHMARK_CAPTURE(BM_esicup, n##_autoNestCore, #n, true)->Unit(benchmark::kMillisecond)->Iterations(1); \
    BENCHMARK_CAPTURE(BM_esicup, n##_libnest2d, #n, false)->Unit(benchmark::kMillisecond)->Iterations(1);
ESICUP(jakobs1)
ESICUP(shapes0)
ESICUP(swim)
ESICUP(jakobs2)
ESICUP(shapes1)
ESICUP(fu)
ESICUP(dagli)
ESICUP(marques)
ESICUP(mao)
ESICUP(albano)
ESICUP(shirts)
ESICUP(trousers)
#undef ESICUP

} // namespace
