// Our kernel and libnest2d on ESICUP strip-packing instances: one bin of the strip height,
// 0.7 x total item area / strip height long, the instance's rotations. Both place as much as
// fits; the counter "placed" is the placed item area as a share of the bin. Run on 2 cores
// (taskset -c 0,1) so both nesters get the same machine.
#include <benchmark/benchmark.h>
#include <libnest2d/libnest2d.hpp>
#include <nlohmann/json.hpp>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "autoNestCore.h"

namespace {

struct item {
    std::vector<landPoint> points;  // strip height scaled to 100, counter-clockwise
    std::vector<double> orientations;
    double area = 0;
};

struct instance {
    std::string name;
    std::vector<item> items;  // demand expanded, largest first
    double height = 100, length = 0, total = 0;
};

double shoelace(const std::vector<landPoint>& p)
{
    double s = 0;
    for (size_t k = 0; k < p.size(); ++k) {
        const landPoint& a = p[k];
        const landPoint& b = p[(k + 1) % p.size()];
        s += a.x * b.y - b.x * a.y;
    }
    return s / 2;
}

bool load(const std::string& name, instance& out)
{
    const std::filesystem::path file = std::filesystem::path(CALVORA_REALDATA) / "esicup" / (name + ".json");
    std::ifstream in(file);
    if (!in) return false;
    const nlohmann::json j = nlohmann::json::parse(in);
    const double scale = 100.0 / j.at("strip_height").get<double>();
    out.name = name;
    for (const auto& it : j.at("items")) {
        item one;
        for (const auto& p : it.at("shape").at("data")) one.points.push_back({p[0].get<double>() * scale, p[1].get<double>() * scale});
        if (one.points.size() > 1 && one.points.front().x == one.points.back().x && one.points.front().y == one.points.back().y)
            one.points.pop_back();
        if (shoelace(one.points) < 0) std::reverse(one.points.begin(), one.points.end());
        one.area = shoelace(one.points);
        for (const auto& o : it.at("allowed_orientations")) one.orientations.push_back(o.get<double>());
        for (int d = 0; d < it.at("demand").get<int>(); ++d) out.items.push_back(one);
    }
    std::stable_sort(out.items.begin(), out.items.end(), [](const item& a, const item& b) { return a.area > b.area; });
    for (const item& i : out.items) out.total += i.area;
    out.length = 0.7 * out.total / out.height;
    return true;
}

nestLand landOf(const std::vector<landPoint>& pts, landRing& ring)
{
    ring = {const_cast<landPoint*>(pts.data()), static_cast<int32_t>(pts.size())};
    return nestLand{{&ring, 1}, {nullptr, 0}};
}

double ourKernel(const instance& in, int threads)
{
    nestParameters p;
    std::memset(&p, 0, sizeof p);
    p.nxn_del = 2.5;
    p.nxn_bx0 = 0;
    p.nxn_by0 = 0;
    p.nxn_bx1 = in.length;
    p.nxn_by1 = in.height;
    p.nxn_thr = threads;
    p.amo_thr = 1;
    p.amo_cnt = 60;
    p.amo_del = 2;
    p.amo_eps = 0.02;
    p.rot_dwi = 360;  // the orientations are the intervals' left ends
    // Far to the left: the nearest place is the leftmost, then the lowest.
    p.err_CoX = -1000;
    p.err_CoY = 0;
    p.err_CiX = -1000;
    p.err_CiY = -1000;
    SetParam(&p);
    const std::vector<landPoint> bin = {{0, 0}, {in.length, 0}, {in.length, in.height}, {0, in.height}};
    landRing binRing;
    const nestLand green = landOf(bin, binRing), none{{nullptr, 0}, {nullptr, 0}};
    SetRonde(&none, &green);
    double placed = 0;
    for (const item& it : in.items) {
        landRing r;
        const nestLand land = landOf(it.points, r);
        std::vector<double> l(it.orientations), rr(it.orientations);
        int32_t mode = 4;
        SetAngIv(l.data(), rr.data(), static_cast<int32_t>(l.size()));
        SetRotat(&mode);
        SetLands(&land, &land);
        SetAngle(&l[0]);
        SetIdent();
        if (Fit_NxN(0) != 0) continue;
        Fit_Amo(0);
        double overlap = 0;
        GetOverl(&overlap);
        if (overlap > 1e-9 * it.area) continue;
        AddLands();
        placed += it.area;
    }
    SetParam(nullptr);
    return placed;
}

double libnest2dArea(const instance& in)
{
    using namespace libnest2d;
    constexpr double s = 1e4;
    std::vector<Item> items;
    std::vector<double> areas;
    for (const item& it : in.items) {
        ClipperLib::Path path;
        for (auto q = it.points.rbegin(); q != it.points.rend(); ++q)  // clockwise for this back end
            path.emplace_back(std::llround(q->x * s), std::llround(q->y * s));
        path.push_back(path.front());
        items.emplace_back(path);
        areas.push_back(it.area);
    }
    // The packaged no-fit-polygon placer throws "Error while merging geometries" on these
    // shapes, so the bottom-left placer serves; it tries the item as given, then turned by 90.
    NestConfig<BottomLeftPlacer, FirstFitSelection> cfg;
    cfg.placer_config.allow_rotations = in.items.front().orientations.size() > 1;
    const Box bin({0, 0}, {static_cast<Coord>(std::llround(in.length * s)), static_cast<Coord>(std::llround(in.height * s))});
    nest<BottomLeftPlacer, FirstFitSelection>(items, bin, 0, cfg);
    double placed = 0;
    for (size_t k = 0; k < items.size(); ++k)
        if (items[k].binId() == 0) placed += areas[k];
    return placed;
}

void BM_esicup(benchmark::State& state, const char* name, bool ours)
{
    instance in;
    if (!load(name, in)) {
        state.SkipWithError("../shared/realdata/esicup not available");
        return;
    }
    double placed = 0;
    for (auto _ : state) placed = ours ? ourKernel(in, 2) : libnest2dArea(in);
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
