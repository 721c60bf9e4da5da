// The feature detection: eigenSymmetric3 beside Eigen's closed-form
// SelfAdjointEigenSolver::computeDirect on the same random symmetric matrices, and both
// detections on each real preparation (goal: 2 s each on one core).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "fitNumerics.h"
#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"
#include "qxGeo/meshfactory.h"

namespace {

const std::vector<afd::Sym3>& matrices()
{
    // The fixed seed and the static give both solvers the same 4096 matrices.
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
        // The six values are the upper triangle row by row, mirrored here into a full matrix: s[1]
        // fills both (0,1) and (1,0).
        m << s[0], s[1], s[2], s[1], s[3], s[4], s[2], s[4], s[5];
        ms.push_back(m);
    }
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3f> solver;
    float sink = 0;
    for (auto _ : state)
        for (const Eigen::Matrix3f& m : ms) {
            solver.computeDirect(m);
            // Reads the z component of the third eigenvector, as the other benchmark does. Summing
            // it keeps the solver's work from being optimised away.
            sink += solver.eigenvectors()(2, 2);
        }
    benchmark::DoNotOptimize(sink);
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(ms.size()));
}
BENCHMARK(EigenComputeDirect);

// The stages print their progress on standard output; the benchmark's own table goes there
// too, so the stages' lines are sent to /dev/null while they run.
class Quiet
{
public:
    // Descriptor 1 is duplicated before freopen closes it, and the flush first sends pending text
    // to the real output.
    Quiet() : saved(dup(1)) { std::fflush(stdout), freopen("/dev/null", "w", stdout); }
    // The flush must come before dup2, or the stages' buffered lines would appear in the
    // benchmark's table.
    ~Quiet() { std::fflush(stdout), dup2(saved, 1), close(saved); }

private:
    int saved;
};

void BothMembers(benchmark::State& state, const std::string& path)
{
    if (!std::filesystem::exists(path)) {
        // The return is needed as well: SkipWithError only marks the run and does not leave the
        // function.
        state.SkipWithError("real data not available");
        return;
    }
    // Read once, outside the loop, so file access is not timed.
    const qxGeo::mesh3d mesh = qxGeo::meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(path)), 0.0);
    size_t found = 0;
    for (auto _ : state) {
        // Declared first and so destroyed last, which also silences anything printed while the
        // detector is destroyed.
        Quiet quiet;
        // A new detector each round, so its construction is timed and no earlier result can be
        // reused.
        autoFeatureDetect detect(mesh);
        std::vector<qxGeo::autoFeatureDetectResult> channels;
        std::vector<std::pair<qxGeo::polyline3d, int>> lines;
        detect.findScrewChannels(channels);
        detect.findPrepLines(lines);
        found = lines.size();
    }
    state.counters["lines"] = double(found);
}

// The names and paths are put together at run time, so the cases are registered by this
// initialiser. It runs before main, in time for the library to find them.
const int registered = [] {
    for (const char* name : {"1723719pna.stl", "15257cpna_crop.stl"})
        benchmark::RegisterBenchmark((std::string("BothMembers/") + name).c_str(), BothMembers,
                                     std::string(CALVORA_REALDATA_DIR) + "/stl/" + name)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(3);
    return 0;
}();

}  // namespace

BENCHMARK_MAIN();
