// The small geometry libraries at their sizes of interest: clp_msh on a
// 1,000,000-triangle grid against a 2,000-point contour beside Clipper
// locating the same triangles' centroids; clipMsh2d on that grid
// at cell 0.05; fit_Con on a real preparation's normals; Pnt on 10,000 points.
#include <benchmark/benchmark.h>

#include <polyclipping/clipper.hpp>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../tests/geokernel/meshes.h"
#include "../../tests/geokernel/stl_fixture.h"
#include "qxClipXYRegionFromMesh/clipMsh.h"
#include "qxClipping3dMesh/clpMsh.h"
#include "qxMillMacroAbutment/pnt.h"
#include "qxOptimizeMillingDirection/fitCon.h"

namespace {

// 708 x 708 squares of side 100/708: 1,002,528 triangles over (0, 0)-(100, 100).
gkb::MeshBuf& grid()
{
    // Built on the first call and then shared, so each benchmark that calls this before its timed
    // loop keeps the construction out of its measurement.
    static gkb::MeshBuf g = gkb::squareGrid(708, 708, 100.0 / 708);
    return g;
}

// A wavy closed contour of n points around (50, 50).
std::vector<T2DVECF> wavy(int n, double radius)
{
    std::vector<T2DVECF> r;
    for (int i = 0; i < n; ++i) {
        // The two waves change the radius by at most 19 percent: for radius 35 it stays between
        // 28.35 and 41.65, so the contour lies wholly inside the 0 to 100 grid. The angle stops
        // one step short of a full turn, so the first point is not repeated at the end.
        const double a = 2 * M_PI * i / n, rad = radius * (1 + 0.15 * std::sin(5 * a) + 0.04 * std::cos(13 * a));
        r.push_back({50 + rad * std::cos(a), 50 + rad * std::sin(a)});
    }
    return r;
}

void ClipMesh(benchmark::State& state)
{
    const T3DMESH mesh = grid().view();
    std::vector<T3DVECF> ring;
    for (const T2DVECF& p : wavy(2000, 35))
        ring.push_back({p.x, p.y, 0});
    // The polygon only points into ring, so ring must be complete here and must not grow while
    // item is in use.
    const T3DPOLY item{ring.data(), uint32_t(ring.size())};
    const T3DPOLYSET set{const_cast<T3DPOLY*>(&item), 1};
    size_t kept = 0;
    for (auto _ : state) {
        TIDXSET res{};
        if (clp_msh(&mesh, &set, "ir", "a", &res) != 0)
            state.SkipWithError("clp_msh failed");
        // The count has to be read before clr_set, which clears the result for the next iteration.
        kept = res.count;
        clr_set(&res);
    }
    state.counters["triangles"] = mesh.triangleCount;
    state.counters["kept"] = double(kept);
}
BENCHMARK(ClipMesh)->Unit(benchmark::kMillisecond);

// The anchor: Clipper locates every triangle's centroid in the contour (PointInPolygon, scaled
// to integers): a third of what clp_msh decides per triangle. One sweep intersecting all
// triangles at once takes minutes at this size.
void ClipperCentroids(benchmark::State& state)
{
    // Coordinates up to 100 become at most about 1.05e8, which fits an integer easily, while one
    // unit is still about a millionth of the original length.
    constexpr double kScale = 1 << 20;
    const gkb::MeshBuf& g = grid();
    std::vector<ClipperLib::IntPoint> centroids;
    for (size_t t = 0; t < g.t.size(); t += 3) {
        const T3DVECF &a = g.v[g.t[t]], &b = g.v[g.t[t + 1]], &c = g.v[g.t[t + 2]];
        centroids.push_back({ClipperLib::cInt((a.x + b.x + c.x) / 3 * kScale),
                             ClipperLib::cInt((a.y + b.y + c.y) / 3 * kScale)});
    }
    ClipperLib::Path contour;
    for (const T2DVECF& p : wavy(2000, 35))
        contour.push_back({ClipperLib::cInt(p.x * kScale), ClipperLib::cInt(p.y * kScale)});
    size_t inside = 0;
    for (auto _ : state) {
        inside = 0;
        // PointInPolygon returns 0 outside, 1 inside and -1 on the contour, so centroids on the
        // contour count as inside.
        for (const ClipperLib::IntPoint& p : centroids)
            inside += ClipperLib::PointInPolygon(p, contour) != 0;
    }
    state.counters["inside"] = double(inside);
}
// One pass already tests about a million centroids against 2,000 edges, so a single iteration is
// enough work to time.
BENCHMARK(ClipperCentroids)->Unit(benchmark::kMillisecond)->Iterations(1);

void RegionMask(benchmark::State& state)
{
    const T3DMESH mesh = grid().view();
    std::vector<T2DVECF> region = wavy(2000, 35);
    const T2DPOLY poly{region.data(), uint32_t(region.size())};
    const double cell = 0.05, height = -1;
    size_t kept = 0;
    for (auto _ : state) {
        uint8_t* mask = nullptr;
        if (clipMsh2d(&mesh, &poly, &cell, "ir", &height, "--", &mask) != 0)
            state.SkipWithError("clipMsh2d failed");
        kept = 0;
        // The mask holds one byte per triangle. Adding the bytes gives the number of kept
        // triangles only as long as a kept one is marked with 1.
        for (uint32_t t = 0; t < mesh.triangleCount; ++t)
            kept += mask[t];
        clrMem(&mask);
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(RegionMask)->Unit(benchmark::kMillisecond);

void FitPreparation(benchmark::State& state)
{
    // The last argument 0 leaves a value already set in the environment untouched.
    setenv("CALVORA_REALDATA", CALVORA_REALDATA_DIR, 0);
    T3DMESH m{};
    if (!stlfx::readStl(std::string(CALVORA_REALDATA_DIR) + "/stl/1723719pna.stl", m)) {
        state.SkipWithError("real data not available");
        return;
    }
    std::vector<T3DVECF> normals;
    for (uint32_t t = 0; t < m.triangleCount; ++t) {
        const T3DVECF& a = m.vertices[m.triangles[3 * t]];
        const T3DVECF& b = m.vertices[m.triangles[3 * t + 1]];
        const T3DVECF& c = m.vertices[m.triangles[3 * t + 2]];
        // Cross product of the edges from a. For (0,0,0), (1,0,0), (0,1,0) it gives (0,0,1), so
        // counter-clockwise triangles seen from above point up.
        const T3DVECF n{(b.y - a.y) * (c.z - a.z) - (b.z - a.z) * (c.y - a.y),
                        (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z),
                        (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x)};
        const double l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        // A zero length marks a degenerate triangle and would divide by zero below. The second
        // test keeps normals less than 60 degrees from +z: (0,3,4) has length 5, 4 exceeds 2.5,
        // and (0,0.6,0.8) is stored.
        if (l > 0 && n.z > 0.5 * l)
            normals.push_back({n.x / l, n.y / l, n.z / l});
    }
    releaseMesh(m);
    TDirReq req{normals.data(), uint32_t(normals.size())};
    // Declared outside the loop so that halfAngle of the last run can still be reported, and
    // reinitialised before every fit.
    TDirRes res;
    for (auto _ : state) {
        ini_Res(&res);
        fit_Con(&req, &res);
    }
    state.counters["normals"] = double(normals.size());
    state.counters["halfAngle"] = res.halfAngle;
}
BENCHMARK(FitPreparation)->Unit(benchmark::kMillisecond);

void AbutmentPoint(benchmark::State& state)
{
    std::vector<T2DVECF> pts = wavy(10000, 5);
    const T2DPOLY contour{pts.data(), uint32_t(pts.size())};
    const double threshold = 2.0, step = 0;
    T2DVECF p{};
    for (auto _ : state)
        if (Pnt(&contour, &threshold, &step, &p) != 0)
            state.SkipWithError("Pnt failed");
}
BENCHMARK(AbutmentPoint)->Unit(benchmark::kMillisecond);

}  // namespace

// Defines main, so it must stand outside the unnamed namespace. The BENCHMARK lines above have
// registered their functions during static initialisation, before main runs them.
BENCHMARK_MAIN();
