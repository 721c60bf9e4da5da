// eigenSymmetric3 of the feature detection beside Eigen's closed-form
// SelfAdjointEigenSolver::computeDirect on the same random symmetric matrices.
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <random>
#include <vector>

#include "fitNumerics.h"

namespace {

const std::vector<afd::Sym3>& matrices()
{
    static const std::vector<afd::Sym3> m = [] {
        std::mt19937 rng(11);
        std::uniform_real_distribution<float> v(-10, 10);
        std::vector<afd::Sym3> out(4096);
        for (afd::Sym3& s : out)
            s = {v(rng), v(rng), v(rng), v(rng), v(rng), v(rng)};
        return out;
    }();
    return m;
}

void EigenSymmetric3(benchmark::State& state)
{
    float sink = 0;
    for (auto _ : state)
        for (const afd::Sym3& s : matrices())
            sink += afd::eigenSymmetric3(s).vector[2].z;
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(matrices().size()));
}
BENCHMARK(EigenSymmetric3);

void EigenComputeDirect(benchmark::State& state)
{
    std::vector<Eigen::Matrix3f> ms;
    for (const afd::Sym3& s : matrices()) {
        Eigen::Matrix3f m;
        m << s[0], s[1], s[2], s[1], s[3], s[4], s[2], s[4], s[5];
        ms.push_back(m);
    }
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3f> solver;
    float sink = 0;
    for (auto _ : state)
        for (const Eigen::Matrix3f& m : ms) {
            solver.computeDirect(m);
            sink += solver.eigenvectors()(2, 2);
        }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ms.size()));
}
BENCHMARK(EigenComputeDirect);

}  // namespace

BENCHMARK_MAIN();
