// The repeated-point test of "MC_D" curves on an open margin-like curve of 100,000 points
// without a repeat (so every candidate is looked at): sorted along the widest axis against the
// all-pairs test, the anchor.
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include "curveTexts.h"

namespace {

constexpr double kTol = 1e-12;

const qxGeo::polyline3d& curve() {
    static const qxGeo::polyline3d poly = [] {
        std::mt19937 rng(5);
        std::uniform_real_distribution<double> jitter(-0.01, 0.01);
        qxGeo::polyline3d p;
        const int n = 100000;
        p.reserve(n);
        // Around a tooth many times over, rising slowly, so many points share x closely.
        for (int k = 0; k < n; ++k) {
            const double a = 0.01 * k;
            p.addPoint(qxGeo::point3d(5 * std::cos(a) + jitter(rng), 4 * std::sin(a) + jitter(rng), 1e-4 * k));
        }
        return p;
    }();
    return poly;
}

void BM_RepeatTestSorted(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(qxdental::repeatsAPoint(curve(), kTol));
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(curve().nrOfPoints()));
}
BENCHMARK(BM_RepeatTestSorted)->Unit(benchmark::kMillisecond);

void BM_AnchorAllPairs(benchmark::State& state) {
    const qxGeo::polyline3d& p = curve();
    for (auto _ : state) {
        bool repeat = false;
        for (size_t i = 0; i < p.nrOfPoints() && !repeat; ++i)
            for (size_t j = i + 1; j < p.nrOfPoints(); ++j)
                if (p.pointAt(i).isEqualTo(p.pointAt(j), kTol)) {
                    repeat = true;
                    break;
                }
        benchmark::DoNotOptimize(repeat);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(p.nrOfPoints()));
}
BENCHMARK(BM_AnchorAllPairs)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
