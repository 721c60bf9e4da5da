// Largest inscribed circle (ins_mac) and point location (the polygon interval
// tree), each beside GEOS on the same input: the maximum inscribed circle at
// the same tolerance, and prepared-geometry containment.
#include <benchmark/benchmark.h>
#include <geos_c.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include "../../tests/geometry/outlines.h"
#include "geokernel/gkPolyIvlTree.h"
#include "qxMaxInner2dCircleMacro/insMac.h"

namespace {

using outlines::Ring;

// A wavy closed contour of n points around the origin.
Ring wavy(int n)
{
    Ring r;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n, rad = 10 + 1.5 * std::sin(5 * a) + 0.4 * std::cos(13 * a);
        r.push_back({rad * std::cos(a), rad * std::sin(a)});
    }
    return r;
}

const std::vector<std::pair<std::string, Ring>>& crowns()
{
    static const auto c = [] {
        setenv("CALVORA_REALDATA", CALVORA_REALDATA, 0);
        return outlines::crownOutlines();
    }();
    return c;
}

struct Geos
{
    GEOSContextHandle_t h = GEOS_init_r();
    ~Geos() { GEOS_finish_r(h); }
    GEOSGeometry* polygon(const Ring& r) const
    {
        GEOSCoordSequence* s = GEOSCoordSeq_create_r(h, unsigned(r.size() + 1), 2);
        for (size_t i = 0; i <= r.size(); ++i)
            GEOSCoordSeq_setXY_r(h, s, unsigned(i), r[i % r.size()].x, r[i % r.size()].y);
        return GEOSGeom_createPolygon_r(h, GEOSGeom_createLinearRing_r(h, s), nullptr, 0);
    }
};

void runInsMac(benchmark::State& state, Ring ring)
{
    const T2DPOLY poly{ring.data(), uint32_t(ring.size())};
    const T2DPOLYSET set{const_cast<T2DPOLY*>(&poly), 1};
    double c[3];
    T2DVECF contact;
    for (auto _ : state)
        benchmark::DoNotOptimize(ins_mac(&set, c, &contact));
    state.counters["r"] = c[2];
}

// GEOS allocates and frees a few hundred kilobytes per circle. In a process
// where nothing has yet freed a large block, glibc hands those back to the
// system and faults them in again on every call (about 3x slower at 10,000
// vertices); once a large block has been freed, its thresholds keep them.
// So that the anchor does not depend on what ran before it in this process,
// it always runs in the second state, its faster one.
void settleAllocator()
{
    static const bool once = [] {
        void* big = std::malloc(size_t(16) << 20);
        benchmark::DoNotOptimize(big);
        std::free(big);
        return true;
    }();
    benchmark::DoNotOptimize(once);
}

void runGeos(benchmark::State& state, const Ring& ring)
{
    settleAllocator();
    Geos g;
    GEOSGeometry* poly = g.polygon(ring);
    double len = 0;
    for (auto _ : state) {
        GEOSGeometry* line = GEOSMaximumInscribedCircle_r(g.h, poly, 0.002);
        GEOSLength_r(g.h, line, &len);
        GEOSGeom_destroy_r(g.h, line);
    }
    state.counters["r"] = len;
    GEOSGeom_destroy_r(g.h, poly);
}

void BM_insMac(benchmark::State& state) { runInsMac(state, wavy(int(state.range(0)))); }
void BM_geosInscribed(benchmark::State& state) { runGeos(state, wavy(int(state.range(0)))); }
BENCHMARK(BM_insMac)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_geosInscribed)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_insMacCrown(benchmark::State& state)
{
    if (size_t(state.range(0)) >= crowns().size())
        return state.SkipWithError("no real crown");
    state.SetLabel(crowns()[state.range(0)].first);
    runInsMac(state, crowns()[state.range(0)].second);
}
void BM_geosInscribedCrown(benchmark::State& state)
{
    if (size_t(state.range(0)) >= crowns().size())
        return state.SkipWithError("no real crown");
    state.SetLabel(crowns()[state.range(0)].first);
    runGeos(state, crowns()[state.range(0)].second);
}
BENCHMARK(BM_insMacCrown)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_geosInscribedCrown)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// Queries spread over the contour's box, 1,000 contour points.
std::vector<T2DVECF> queries()
{
    std::mt19937 rng(4);
    std::uniform_real_distribution<double> u(-12, 12);
    std::vector<T2DVECF> q(4096);
    for (auto& p : q)
        p = {u(rng), u(rng)};
    return q;
}

void BM_locatePolyIvlTree(benchmark::State& state)
{
    Ring ring = wavy(int(state.range(0)));
    std::vector<uint32_t> pairs;
    for (uint32_t i = 0; i < ring.size(); ++i)
        pairs.insert(pairs.end(), {i, uint32_t((i + 1) % ring.size())});
    C2DPolyIvlTree tree;
    tree.build(ring.data(), pairs.data(), uint32_t(ring.size()));
    const auto q = queries();
    size_t k = 0, inside = 0;
    for (auto _ : state)
        inside += tree.locate(q[k++ & 4095]) < 0;
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(int64_t(k));
}

void BM_locateGeosPrepared(benchmark::State& state)
{
    Geos g;
    GEOSGeometry* poly = g.polygon(wavy(int(state.range(0))));
    const GEOSPreparedGeometry* prep = GEOSPrepare_r(g.h, poly);
    const auto q = queries();
    std::vector<GEOSGeometry*> pts;
    for (const T2DVECF& p : q)
        pts.push_back(GEOSGeom_createPointFromXY_r(g.h, p.x, p.y));
    size_t k = 0, inside = 0;
    for (auto _ : state)
        inside += GEOSPreparedContains_r(g.h, prep, pts[k++ & 4095]) == 1;
    benchmark::DoNotOptimize(inside);
    state.SetItemsProcessed(int64_t(k));
    for (GEOSGeometry* p : pts)
        GEOSGeom_destroy_r(g.h, p);
    GEOSPreparedGeom_destroy_r(g.h, prep);
    GEOSGeom_destroy_r(g.h, poly);
}
BENCHMARK(BM_locatePolyIvlTree)->Arg(1000)->Arg(10000);
BENCHMARK(BM_locateGeosPrepared)->Arg(1000)->Arg(10000);

}  // namespace
