// get_div and get_opt on a real crown by free-gap method and thread count,
// the free-gap stage alone, the growing modes side by side, and the
// candidate query of the triangle tree beside CGAL's AABB tree.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "geokernel/gkSpace.h"
#include "realScene.h"
#include "ucGap.h"
#include "ucOptimisation.h"
#include "ucParams.h"

#ifdef WITH_CGAL
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/AABB_triangle_primitive.h>
#include <CGAL/Simple_cartesian.h>
#endif

namespace {

ucs::Scene& crown()
{
    static ucs::Scene s;
    static bool loaded = false;
    if (!loaded) {
        const char* root = std::getenv("CALVORA_REALDATA");
        const std::string dir = root && *root ? std::string(root) : std::string(CALVORA_REALDATA_DIR);
        loaded = ucs::loadReal(dir + "/stl/1723719crown.stl", s);
    }
    return s;
}

bool ready(benchmark::State& state)
{
    if (crown().mesh.t.empty()) {
        state.SkipWithError("real data stl/1723719crown.stl not available");
        return false;
    }
    const uint8_t off = 0;
    div_b_rti(&off);
    opt_b_rti(&off);
    return true;
}

const char* const kMethods[] = {"chk", "thr", "adt"};

// One computation per iteration with the free-gap method and thread count of the arguments.
template <int (*Compute)(TUcReq*, TUcRes*)>
void compute(benchmark::State& state, int (*setMethod)(const char*), int (*setThreads)(const uint32_t*))
{
    if (!ready(state))
        return;
    setMethod(kMethods[state.range(0)]);
    const uint32_t threads = uint32_t(state.range(1));
    setThreads(&threads);
    for (auto _ : state) {
        TUcRes res;
        ini_Res(&res);
        if (Compute(&crown().request(), &res) != 0)
            state.SkipWithError("the computation failed");
        clr_Res(&res);
    }
}

void divide(benchmark::State& state) { compute<get_div>(state, div_M_gap, div_n_thr); }
BENCHMARK(divide)->ArgNames({"chk0_thr1", "threads"})->Args({0, 1})->Args({1, 1})->Args({1, 2})
    ->Args({1, 4})->Args({1, 8})->Unit(benchmark::kMillisecond)->UseRealTime();

void optimise(benchmark::State& state) { compute<get_opt>(state, opt_M_gap, opt_n_thr); }
BENCHMARK(optimise)->ArgNames({"thr1_adt2", "threads"})->Args({2, 1})->Args({1, 2})->Args({1, 8})
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The crown with every triangle split in four at its edge midpoints, k times
// (4^k times the triangles, the same shape); blank and fixture stay.
ucs::Scene& refinedCrown(int k)
{
    static std::map<int, ucs::Scene> cache;
    auto found = cache.find(k);
    if (found != cache.end())
        return found->second;
    ucs::Scene s = crown();
    for (int level = 0; level < k; ++level) {
        std::map<std::pair<uint32_t, uint32_t>, uint32_t> mid;
        auto midpoint = [&](uint32_t a, uint32_t b) {
            const auto key = std::make_pair(std::min(a, b), std::max(a, b));
            auto it = mid.find(key);
            if (it != mid.end())
                return it->second;
            const T3DVECF& p = s.mesh.v[a];
            const T3DVECF& q = s.mesh.v[b];
            s.mesh.v.push_back({(p.x + q.x) / 2, (p.y + q.y) / 2, (p.z + q.z) / 2});
            return mid[key] = uint32_t(s.mesh.v.size() - 1);
        };
        std::vector<uint32_t> old = std::move(s.mesh.t);
        s.mesh.t.clear();
        for (size_t i = 0; i < old.size(); i += 3) {
            const uint32_t a = old[i], b = old[i + 1], c = old[i + 2];
            const uint32_t ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            s.mesh.t.insert(s.mesh.t.end(), {a, ab, ca, ab, b, bc, ca, bc, c, ab, bc, ca});
        }
    }
    s.roiFacingDown();
    return cache[k] = std::move(s);
}

// get_div ("thr", one thread) on the crown refined 0, 1 and 2 times: the
// growth per four times the triangles. With the second argument 1 the stage
// report goes to standard output (one iteration), to show which stage grows.
void divideRefined(benchmark::State& state)
{
    if (!ready(state))
        return;
    ucs::Scene& s = refinedCrown(int(state.range(0)));
    div_M_gap("thr");
    const uint32_t threads = 1;
    div_n_thr(&threads);
    const uint8_t report = uint8_t(state.range(1));
    div_b_rti(&report);
    size_t singular = 0;
    for (auto _ : state) {
        TUcRes res;
        ini_Res(&res);
        if (get_div(&s.request(), &res) != 0)
            state.SkipWithError("the computation failed");
        singular = res.singular.count;
        clr_Res(&res);
    }
    const uint8_t off = 0;
    div_b_rti(&off);
    state.counters["triangles"] = double(s.mesh.t.size() / 3);
    state.counters["singular"] = double(singular);
}
// The CPU column is the whole process's: the stage runs on a worker thread.
BENCHMARK(divideRefined)->ArgNames({"refined", "report"})->Args({0, 0})->Args({1, 0})->Args({2, 0})
    ->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();
BENCHMARK(divideRefined)->ArgNames({"refined", "report"})->Args({0, 1})->Args({1, 1})->Args({2, 1})
    ->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the free gap of one triangle has to look at, on the crown refined 0, 1
// and 2 times (every roi triangle, wedge 10 to 170, one iteration): section
// segments per triangle (mean, median, 90th percentile, largest) and blocked
// intervals. A plane cuts about sqrt(n) of n triangles, so the segments grow
// about x2 per x4 triangles and the stage about x8. "outerShare": triangles
// whose gap is fixed by the lowest and the highest blocked angle alone (an
// outer gap at least as wide as the whole span between them); the rest
// depend on how the intervals between those two fall.
void gapLoad(benchmark::State& state)
{
    if (!ready(state))
        return;
    ucs::Scene& s = refinedCrown(int(state.range(0)));
    const T3DMESH m = s.mesh.view();
    C3DTriAABBTree tree;
    tree.build(m);
    tree.setSkipOwn(1);
    C3DTriHeightIndex heights;
    TGapScratch scratch;
    allocIdxList(scratch.candidates, m.triangleCount);
    std::vector<T3DSGM> segments(m.triangleCount);
    std::vector<T2DVECF> intervals(m.triangleCount);
    scratch.segments = segments.data();
    scratch.intervals = intervals.data();
    if (!heights.build(tree)) {
        state.SkipWithError("no height index");
        return;
    }
    std::vector<uint32_t> perTriangle;
    size_t blocked = 0, narrowed = 0, outer = 0;
    for (auto _ : state) {
        perTriangle.clear();
        blocked = narrowed = outer = 0;
        for (uint32_t t : s.roi) {
            TSECTOR w = initialSection(m, t, 10, 170, 10);
            uint32_t count = 0;
            heights.visitSectorHits(w, true, t, [&](uint32_t, const double* cut, uint8_t code) {
                if (code == 2)
                    segments[count++] = T3DSGM{{cut[0], cut[1], w.apex.z}, {cut[2], cut[3], w.apex.z}};
            });
            perTriangle.push_back(count);
            const double a = w.from, b = w.to < w.from ? w.to + 360.0 : w.to;
            if (narrowBySegments(m, w, scratch, count) != EGapStep::ok || scratch.blocked == 0)
                continue;
            ++narrowed;
            blocked += scratch.blocked;
            const double lo = intervals[0].x;
            double hi = intervals[0].y;
            for (uint32_t k = 1; k < scratch.blocked; ++k)
                hi = std::max(hi, intervals[k].y);
            const double below = lo - a, above = b - hi, span = hi - lo;
            outer += (below >= span && below >= above) || (above > below && above > span) ? 1 : 0;
        }
    }
    scratch.segments = nullptr;
    scratch.intervals = nullptr;
    std::sort(perTriangle.begin(), perTriangle.end());
    const size_t n = perTriangle.size();
    double sum = 0.0;
    for (uint32_t c : perTriangle)
        sum += c;
    state.counters["triangles"] = double(m.triangleCount);
    state.counters["segMean"] = n ? sum / double(n) : 0.0;
    state.counters["segMedian"] = n ? double(perTriangle[n / 2]) : 0.0;
    state.counters["segP90"] = n ? double(perTriangle[n * 9 / 10]) : 0.0;
    state.counters["segMax"] = n ? double(perTriangle.back()) : 0.0;
    state.counters["blockedMean"] = narrowed ? double(blocked) / double(narrowed) : 0.0;
    state.counters["outerShare"] = narrowed ? double(outer) / double(narrowed) : 0.0;
}
BENCHMARK(gapLoad)->ArgName("refined")->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime();

// The free-gap stage over every roi triangle of the crown.
void freeGapStage(benchmark::State& state)
{
    if (!ready(state))
        return;
    ucs::Scene& s = crown();
    const T3DMESH m = s.mesh.view();
    C3DTriAABBTree tree;
    tree.build(m);
    tree.setSkipOwn(1);
    std::vector<TSECTOR> start(m.triangleCount), sections;
    for (uint32_t t = 0; t < m.triangleCount; ++t)
        start[t] = initialSection(m, t, 10, 170, 10);
    const TIDXLIST roi{s.roi.data(), uint32_t(s.roi.size()), uint32_t(s.roi.size())};
    const TThreadCodes codes{-1, -2, -3, -4, -5, -6, -7, -8};
    for (auto _ : state) {
        state.PauseTiming();
        sections = start;
        state.ResumeTiming();
        runGapThreads(roi, m, tree, sections.data(), uint32_t(state.range(0)), codes);
    }
}
BENCHMARK(freeGapStage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->MeasureProcessCPUTime();

// Growing from the widest seed on the crown's free gaps, by mode.
void growing(benchmark::State& state)
{
    if (!ready(state))
        return;
    static COptimisation* o = [] {
        auto* p = new COptimisation;
        copyField(p->prm.M_gap, "thr");
        CStageReport quiet(false);
        prepareOptimisation(*p, crown().request(), quiet);
        p->visitedBits.resize(p->mesh.triangleCount);
        p->acceptedBits.resize(p->mesh.triangleCount);
        return p;
    }();
    o->prm.f_wid = 35;
    o->prm.T_bfs = int32_t(state.range(0));
    o->prm.n_rfr = int32_t(state.range(1));
    CStageReport quiet(false);
    const uint32_t seed = bestSeed(*o);
    size_t accepted = 0;
    for (auto _ : state) {
        o->visitedBits.resetAll();
        o->acceptedBits.resetAll();
        growRegion(*o, seed, quiet);
        accepted = o->acceptedBits.count();
    }
    state.counters["accepted"] = double(accepted);
}
BENCHMARK(growing)->ArgNames({"mode", "n_rfr"})->Args({1, 1})->Args({2, 2})->Args({2, 8})->Args({3, 1})
    ->Unit(benchmark::kMicrosecond);

// Candidate query: the wedge of every roi triangle against the mesh.
void candidatesKernel(benchmark::State& state)
{
    if (!ready(state))
        return;
    ucs::Scene& s = crown();
    const T3DMESH m = s.mesh.view();
    C3DTriAABBTree tree;
    tree.build(m);
    tree.setSkipOwn(1);
    TIDXLIST hits{};
    allocIdxList(hits, m.triangleCount);
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (uint32_t t : s.roi) {
            hits.count = 0;
            tree.collectSectorHitsSkip(initialSection(m, t, 10, 170, 10), t, hits);
            total += hits.count;
        }
    }
    releaseIdxList(hits);
    state.counters["hits"] = double(total);
}
BENCHMARK(candidatesKernel)->Unit(benchmark::kMillisecond);

#ifdef WITH_CGAL
// The same wedges as large triangles (far edge beyond the mesh) in CGAL.
void candidatesCgal(benchmark::State& state)
{
    if (!ready(state))
        return;
    using K = CGAL::Simple_cartesian<double>;
    using Tri = K::Triangle_3;
    using Prim = CGAL::AABB_triangle_primitive<K, std::vector<Tri>::const_iterator>;
    using Tree = CGAL::AABB_tree<CGAL::AABB_traits<K, Prim>>;
    ucs::Scene& s = crown();
    const T3DMESH m = s.mesh.view();
    std::vector<Tri> tris;
    C3DAABB box;
    for (uint32_t t = 0; t < m.triangleCount; ++t) {
        const T3DVECF* c[3] = {&cornerOf(m, t, 0), &cornerOf(m, t, 1), &cornerOf(m, t, 2)};
        tris.emplace_back(K::Point_3(c[0]->x, c[0]->y, c[0]->z), K::Point_3(c[1]->x, c[1]->y, c[1]->z),
                          K::Point_3(c[2]->x, c[2]->y, c[2]->z));
        for (auto* p : c)
            box.include(*p);
    }
    Tree tree(tris.begin(), tris.end());
    tree.build();
    const double reach = 10.0 * std::hypot(box.max.x - box.min.x, box.max.y - box.min.y);
    std::vector<Prim::Id> out;
    size_t total = 0;
    for (auto _ : state) {
        total = 0;
        for (uint32_t t : s.roi) {
            const TSECTOR w = initialSection(m, t, 10, 170, 10);
            const K::Point_3 a(w.apex.x, w.apex.y, w.apex.z);
            const K::Point_3 b(w.apex.x + reach * w.dirFrom.x, w.apex.y + reach * w.dirFrom.y, w.apex.z);
            const K::Point_3 c(w.apex.x + reach * w.dirTo.x, w.apex.y + reach * w.dirTo.y, w.apex.z);
            out.clear();
            tree.all_intersected_primitives(Tri(a, b, c), std::back_inserter(out));
            total += out.size();
        }
    }
    state.counters["hits"] = double(total);
}
BENCHMARK(candidatesCgal)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
