// Cost of one predicate call: the filtered fast path on general input and
// the adaptive path on near-degenerate input.
#include "geokernel/gkPredicates.h"

#include <benchmark/benchmark.h>

#ifdef WITH_CGAL
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#endif

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

// Must stay a power of two: the loops wrap their index with & (kSets - 1), so 1024 goes back to
// set 0 and 1025 to set 1.
constexpr size_t kSets = 1024;

// The orientation tests read the first three points, the circle tests all four. A row p[k] decays
// to the double pointer that the predicates take.
struct Pts
{
    double p[4][2];
};

std::vector<Pts> generalSets()
{
    // Fixed seeds repeat the same sets in each run, so timings of two builds can be compared.
    std::mt19937_64 rng(1);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<Pts> v(kSets);
    for (auto& s : v)
        for (auto& q : s.p) {
            q[0] = u(rng);
            q[1] = u(rng);
        }
    return v;
}

// Third point on the line through the first two, moved by an ulp or none.
std::vector<Pts> nearCollinearSets()
{
    std::mt19937_64 rng(2);
    std::uniform_real_distribution<double> u(-1, 1);
    std::vector<Pts> v(kSets);
    for (auto& s : v) {
        for (auto& q : s.p) {
            q[0] = u(rng);
            q[1] = u(rng);
        }
        // t may be negative, which puts the third point before the first. With (0, 0), (1, 0.5)
        // and t = 0.5 it lands at (0.5, 0.25) before the nudge.
        const double t = u(rng);
        s.p[2][0] = s.p[0][0] + t * (s.p[1][0] - s.p[0][0]);
        // The low bit of another draw picks the direction, so the sets lean to both sides of the
        // line.
        s.p[2][1] = std::nextafter(s.p[0][1] + t * (s.p[1][1] - s.p[0][1]), (rng() & 1) ? 2.0 : -2.0);
    }
    return v;
}

// Four points rounded onto one circle, with inexact differences.
std::vector<Pts> nearCocircularSets()
{
    std::mt19937_64 rng(3);
    std::uniform_real_distribution<double> u(0, 2 * M_PI);
    std::vector<Pts> v(kSets);
    for (auto& s : v) {
        // Neither 1/3 nor the centre (0.1, 0.2) is exact in binary, so the coordinates carry
        // rounding errors.
        const double r = 1.0 / 3.0;
        for (int k = 0; k < 4; ++k) {
            // Angles are drawn independently, so the points come in no particular order around the
            // circle and both orientations occur.
            const double a = u(rng);
            s.p[k][0] = 0.1 + r * std::cos(a);
            s.p[k][1] = 0.2 + r * std::sin(a);
        }
        // y is at most about 0.53, so stepping toward 1.0 always raises the fourth point by one
        // ulp.
        s.p[3][1] = std::nextafter(s.p[3][1], 1.0);
    }
    return v;
}

void BM_orient2d_fast(benchmark::State& state)
{
    // Prepares the constants that the predicates rely on, so it has to come before the first call.
    // The same holds in the other benchmarks that call them.
    exactinit();
    const auto sets = generalSets();
    size_t i = 0;
    for (auto _ : state) {
        const Pts& s = sets[i++ & (kSets - 1)];
        // Keeps the result alive; otherwise the compiler could drop the call.
        benchmark::DoNotOptimize(orient2d(s.p[0], s.p[1], s.p[2]));
    }
}
BENCHMARK(BM_orient2d_fast);

void BM_orient2d_exact(benchmark::State& state)
{
    exactinit();
    // The loop is the same as in the fast case and only the input differs. Here the determinant is
    // about as small as its rounding error, so its sign is hard to settle by a filter.
    const auto sets = nearCollinearSets();
    size_t i = 0;
    for (auto _ : state) {
        const Pts& s = sets[i++ & (kSets - 1)];
        benchmark::DoNotOptimize(orient2d(s.p[0], s.p[1], s.p[2]));
    }
}
BENCHMARK(BM_orient2d_exact);

void BM_incircle_fast(benchmark::State& state)
{
    exactinit();
    const auto sets = generalSets();
    size_t i = 0;
    for (auto _ : state) {
        const Pts& s = sets[i++ & (kSets - 1)];
        benchmark::DoNotOptimize(incircle(s.p[0], s.p[1], s.p[2], s.p[3]));
    }
}
BENCHMARK(BM_incircle_fast);

void BM_incircle_exact(benchmark::State& state)
{
    exactinit();
    // With the four points almost on one circle the determinant nearly cancels, which drives
    // incircle past its cheap test.
    const auto sets = nearCocircularSets();
    size_t i = 0;
    for (auto _ : state) {
        const Pts& s = sets[i++ & (kSets - 1)];
        benchmark::DoNotOptimize(incircle(s.p[0], s.p[1], s.p[2], s.p[3]));
    }
}
BENCHMARK(BM_incircle_exact);

#ifdef WITH_CGAL
// The anchor: CGAL's filtered side-of-circle test on the same sets.
void BM_incircle_exact_cgal(benchmark::State& state)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    // Points are converted to CGAL's type before the loop, so only the test itself is timed.
    const auto sets = nearCocircularSets();
    std::vector<std::array<K::Point_2, 4>> pts;
    for (const Pts& s : sets)
        pts.push_back({K::Point_2(s.p[0][0], s.p[0][1]), K::Point_2(s.p[1][0], s.p[1][1]),
                       K::Point_2(s.p[2][0], s.p[2][1]), K::Point_2(s.p[3][0], s.p[3][1])});
    const auto side = K().side_of_oriented_circle_2_object();
    size_t i = 0;
    for (auto _ : state) {
        const auto& q = pts[i++ & (kSets - 1)];
        benchmark::DoNotOptimize(side(q[0], q[1], q[2], q[3]));
    }
}
BENCHMARK(BM_incircle_exact_cgal);

// Signs against CGAL's on every set: a wrong one fails the run.
void BM_incircle_signs_agree(benchmark::State& state)
{
    using K = CGAL::Exact_predicates_inexact_constructions_kernel;
    exactinit();
    const auto side = K().side_of_oriented_circle_2_object();
    int wrong = 0;
    for (auto _ : state)
        for (const Pts& s : nearCocircularSets()) {
            const double v = incircle(s.p[0], s.p[1], s.p[2], s.p[3]);
            // Reduces the value to -1, 0 or 1: v = -2e-17 gives 0 - 1 = -1. CGAL's side
            // enumeration uses the same three numbers, so the two compare directly.
            const int ours = (v > 0) - (v < 0);
            const int theirs = int(side(K::Point_2(s.p[0][0], s.p[0][1]), K::Point_2(s.p[1][0], s.p[1][1]),
                                        K::Point_2(s.p[2][0], s.p[2][1]), K::Point_2(s.p[3][0], s.p[3][1])));
            wrong += ours != theirs;
        }
    state.counters["wrong"] = wrong;
    if (wrong)
        state.SkipWithError("a sign differs from CGAL's");
}
// This is a check and not a timing, and one pass over the 1024 sets covers them all.
BENCHMARK(BM_incircle_signs_agree)->Iterations(1);
#endif

// The deepest stage alone: the adaptive routine with every filter deferred.
void BM_incircleadapt_full(benchmark::State& state)
{
    exactinit();
    const auto sets = nearCocircularSets();
    size_t i = 0;
    for (auto _ : state) {
        const Pts& s = sets[i++ & (kSets - 1)];
        // The last argument scales the error bounds against which early results are accepted. At
        // 1e300 the bounds dwarf any determinant of points this small, so no estimate is accepted
        // early.
        benchmark::DoNotOptimize(incircleadapt(s.p[0], s.p[1], s.p[2], s.p[3], 1e300));
    }
}
BENCHMARK(BM_incircleadapt_full);

}  // namespace
