// Squares placed beside scan debris through the kernel's calls, as calvora nest makes them: a
// 4 x 4 box and N specks (right triangles, legs 0.02) at random in x 8..14, y 4..9, fixed in a
// 30 x 20 outline; then squares of 1.5, no overlap accepted, one angle. Anchor (N = 0): one box
// over the whole speck area instead. Counter "placed": the squares placed (the anchor places as
// many). Ratios are the median of the ratios of interleaved rounds, each row in a fresh process:
//   bench/scripts/pairs.py 0,1 7 build/bench/bin/nesting_bench BM_speckScene/specks:1000/iterations:1 BM_speckScene/specks:0/iterations:1
// BM_speckScene places the 200 squares of the timing scenes of bench/nesting/speckScene.py. Goal:
// 1,000 and 4,000 specks within 2 x the anchor (as those scenes are, timed as whole processes).
// BM_squaresBesideSpecks places 40: the work done once for the specks (uniting them, covering
// them at the squares' debris size) weighs five times as much there, and the row tracks it.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "autoNestCore.h"

namespace {

using ring = std::vector<landPoint>;

// A land of rings and the C record over them.
struct land {
    std::vector<ring> rings, ouRings;  // what it covers, and the holes taken out of it
    std::vector<landRing> view, ouView;
    nestLand rec{};
    const nestLand* get()
    {
        view.clear();
        ouView.clear();
        for (ring& r : rings) view.push_back({r.data(), static_cast<int32_t>(r.size())});
        for (ring& r : ouRings) ouView.push_back({r.data(), static_cast<int32_t>(r.size())});
        rec.in = {view.data(), static_cast<int32_t>(view.size())};
        rec.ou = {ouView.empty() ? nullptr : ouView.data(), static_cast<int32_t>(ouView.size())};
        return &rec;
    }
};

ring box(double x0, double y0, double x1, double y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

nestParameters parameters()
{
    nestParameters p;
    std::memset(&p, 0, sizeof p);
    p.nxn_del = 0.5;
    p.nxn_bx0 = -15;
    p.nxn_by0 = -10;
    p.nxn_bx1 = 15;
    p.nxn_by1 = 10;
    p.nxn_thr = 1;
    p.amo_cnt = 80;
    p.amo_eps = 0.05;
    p.amo_del = 3.5;
    p.amo_thr = 1;
    p.rot_dwi = 10;
    p.fre_max = 0;
    p.err_CoY = 10;
    p.err_CiY = 10;
    return p;
}

// Places copies of one part as calvora nest does, with no overlap accepted; returns how many.
int placeParts(land& debris, const ring& part, int count, int32_t mode, double step)
{
    nestParameters p = parameters();
    p.nxn_del = step;
    SetParam(&p);
    land none, outline;
    outline.rings = {box(-15, -10, 15, 10)};
    SetRonde(none.get(), outline.get());
    SetLands(debris.get(), debris.get());
    SetIdent();
    AddLands();
    land shape;
    shape.rings = {part};
    SetRotat(&mode);
    int placed = 0;
    for (int k = 0; k < count; ++k) {
        SetLands(shape.get(), shape.get());
        SetIdent();
        if (Fit_NxN(0) != 0) continue;
        Fit_Amo(0);
        double overlap = -1;
        DetOverl(&overlap, 0);
        if (overlap > 0) continue;
        AddLands();
        ++placed;
    }
    return placed;
}

int placeSquares(land& debris, int squares, int32_t mode = 0) { return placeParts(debris, box(0, 0, 1.5, 1.5), squares, mode, 0.5); }

// The fixed land of the timing scenes: the box and the specks, or one box over them.
land debrisOf(int specks)
{
    land debris;
    debris.rings = {box(-6, -2, -2, 2)};
    std::mt19937 g(1);
    std::uniform_real_distribution<double> x(8, 14), y(4, 9);
    for (int k = 0; k < specks; ++k) {
        const double cx = x(g), cy = y(g);
        debris.rings.push_back({{cx, cy}, {cx + 0.02, cy}, {cx, cy + 0.02}});
    }
    if (specks == 0) debris.rings.push_back(box(8, 4, 14.02, 9.02));
    return debris;
}

void squaresBesideSpecks(benchmark::State& state, int squares)
{
    land debris = debrisOf(static_cast<int>(state.range(0)));
    int placed = 0;
    for (auto _ : state) placed = placeSquares(debris, squares);
    state.counters["placed"] = placed;
}

void BM_speckScene(benchmark::State& state) { squaresBesideSpecks(state, 200); }
BENCHMARK(BM_speckScene)->ArgNames({"specks"})->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_squaresBesideSpecks(benchmark::State& state) { squaresBesideSpecks(state, 40); }
BENCHMARK(BM_squaresBesideSpecks)->ArgNames({"specks"})->Arg(0)->Arg(1000)->Arg(4000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Squares among rings of specks, two angles: each ring is covered as one contour with a hole a
// square fits in, and every turn of every square sums it. Anchor (specks 0): the same rings as
// solid outlines (a ring of 48 edges with its hole). Counter "placed" as above.
void BM_squaresAmongRingsOfSpecks(benchmark::State& state)
{
    const int perRing = static_cast<int>(state.range(0));
    land debris;
    constexpr double kPi = 3.14159265358979323846;
    for (int r = 0; r < 6; ++r) {
        const double cx = -10 + 10 * (r % 3), cy = -5 + 10 * (r / 3), radius = 2.5;
        if (perRing == 0) {
            ring outer, inner;
            for (int k = 0; k < 48; ++k) {
                const double a = 2 * kPi * k / 48;
                outer.push_back({cx + (radius + 0.15) * std::cos(a), cy + (radius + 0.15) * std::sin(a)});
                inner.push_back({cx + (radius - 0.15) * std::cos(-a), cy + (radius - 0.15) * std::sin(-a)});
            }
            debris.rings.push_back(outer);
            debris.ouRings.push_back(inner);
            continue;
        }
        for (int k = 0; k < perRing; ++k) {
            const double a = 2 * kPi * k / perRing;
            const double x = cx + radius * std::cos(a), y = cy + radius * std::sin(a);
            debris.rings.push_back({{x, y}, {x + 0.03, y}, {x, y + 0.03}});
        }
    }
    int placed = 0;
    for (auto _ : state) placed = placeSquares(debris, 24, 1);
    state.counters["placed"] = placed;
}
BENCHMARK(BM_squaresAmongRingsOfSpecks)->ArgNames({"specks"})->Arg(0)->Arg(100)->Arg(300)->Unit(benchmark::kMillisecond)->Iterations(1);

// Concave parts among specks strewn over the whole outline, as the concave scenes of
// nestCompare.py have them: N specks (legs 0.01 to 0.03), then 40 U of 4 x 4 with walls of 0.6 at
// a grid step of 3, more than fit: every place tried meets specks or placed U, so the point tests,
// overlap proofs and floors of the grid search carry the work, and a search that finds nothing
// covers the whole grid. Anchor (N = 0): the same U in the empty outline. Goal: 300 and 900
// specks within 2 x the anchor, interleaved as above:
//   bench/scripts/pairs.py 0,1 7 build/bench/bin/nesting_bench BM_concavePartsAmongSpecks/specks:900/iterations:1 BM_concavePartsAmongSpecks/specks:0/iterations:1
// Counter "placed": the U placed.
void BM_concavePartsAmongSpecks(benchmark::State& state)
{
    land debris;
    std::mt19937 g(3);
    std::uniform_real_distribution<double> x(-15, 15), y(-10, 10), leg(0.01, 0.03);
    for (int k = 0; k < state.range(0); ++k) {
        const double cx = x(g), cy = y(g), a = leg(g), b = leg(g);
        debris.rings.push_back({{cx, cy}, {cx + a, cy}, {cx, cy + b}});
    }
    const ring u{{0, 0}, {4, 0}, {4, 4}, {3.4, 4}, {3.4, 0.6}, {0.6, 0.6}, {0.6, 4}, {0, 4}};
    int placed = 0;
    for (auto _ : state) placed = placeParts(debris, u, 40, 0, 3);
    state.counters["placed"] = placed;
}
BENCHMARK(BM_concavePartsAmongSpecks)->ArgNames({"specks"})->Arg(0)->Arg(300)->Arg(900)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
