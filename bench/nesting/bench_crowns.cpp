// Real crowns in a 98.5 mm disc through the plug-in's nesting command: the silhouettes the
// scene reader builds from the crown meshes of the real data (margin 1), the sample scene's
// fixture settings, the search on 2 threads. Goals on 2 cores (taskset -c 2,3): 20 crowns
// within 1.5 s, 45 within 5 s. The counter "placed" counts the parts placed. Cold: each part's
// silhouette (the union of its mesh's triangles seen from above) is made inside the nesting
// call, as on a part's first nesting; warm: made before, as the part keeps it afterwards.
// The silhouette alone: each real crown seen from above, against the anchor of the same
// region united from the triangles in runs of 64 (counters: the outline's area and points).
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>
#include "nest/scene.h"
#include "qxDental/iAutonesting.h"
#include "qxDental/millOutlineCalculator.h"
#include "qxGeo/meshfactory.h"
#include "qxappBase/appGlobals.h"
#include "triangleUnion.h"

extern "C" void createInterface(qxdental::iAutonesting** out);

namespace {

std::vector<std::string> crownMeshes()
{
    std::vector<std::string> out;
    const std::filesystem::path dir = std::filesystem::path(CALVORA_REALDATA) / "stl";
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string p = e.path().string();
        if (p.size() > 9 && p.compare(p.size() - 9, 9, "crown.stl") == 0) out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string ring(double r)
{
    std::ostringstream o;
    for (int k = 0; k < 180; ++k) {
        const double a = 2 * M_PI * k / 180;
        o << r * std::cos(a) << ',' << r * std::sin(a) << ' ';
    }
    return o.str();
}

std::string sceneText(const std::vector<std::string>& meshes, int count)
{
    std::ostringstream o;
    o << "<nestScene><setting name=\"partsecurityoffset\" value=\"0.1\"/><fixture>"
      << "<property name=\"rot_typ\" value=\"1\"/><property name=\"nxn_del\" value=\"3\"/>"
      << "<property name=\"nxn_thr\" value=\"2\"/><property name=\"amo_thr\" value=\"2\"/></fixture>"
      << "<blank minZ=\"0\" maxZ=\"20\"><outline>" << ring(49.25) << "</outline><nestingOutline>" << ring(46.5)
      << "</nestingOutline>\n";
    for (int n = 0; n < count; ++n)
        o << "<part id=\"crown" << n << "\" nest=\"1\" margin=\"1\" mesh=\"" << meshes[n % meshes.size()] << "\"/>\n";
    o << "</blank></nestScene>\n";
    return o.str();
}

void BM_realCrownsInADisc(benchmark::State& state)
{
    const std::vector<std::string> meshes = crownMeshes();
    if (meshes.empty()) {
        state.SkipWithError("../shared/realdata/stl not available");
        return;
    }
    const std::string text = sceneText(meshes, static_cast<int>(state.range(0)));
    const bool warm = state.range(1) != 0;
    int placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        calvora::nest::scene s = calvora::nest::parseScene(text, CALVORA_REALDATA "/scene.xml");
        for (const auto& [name, value] : s.settings)
            qxdental::appGlobals::instance().setValue(qx::string::fromUtf8(name), qx::string::fromUtf8(value));
        if (warm)
            for (const auto& p : s.request) p->millOutlineCalculator().silhouetteInPartCoordinates();
        qxdental::iAutonesting* api = nullptr;
        createInterface(&api);
        state.ResumeTiming();
        api->nest(s.model, s.request);
        state.PauseTiming();
        placed = 0;
        for (const auto& p : s.request) placed += p->nestingControllerCalls() > 0;
        api->release();
        state.ResumeTiming();
    }
    state.counters["placed"] = placed;
}
BENCHMARK(BM_realCrownsInADisc)
    ->ArgNames({"crowns", "warm"})
    ->Args({20, 0})
    ->Args({20, 1})
    ->Args({45, 0})
    ->Args({45, 1})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Every crown mesh in turn, read before the timing; arg 0: the silhouette, 1: the anchor.
void BM_crownSilhouette(benchmark::State& state)
{
    std::vector<qxGeo::mesh3d> crowns;
    for (const std::string& file : crownMeshes())
        crowns.push_back(qxGeo::meshfactory::readMeshFromFile(qx::file(qx::string::fromUtf8(file)), 1e-6));
    if (crowns.empty()) {
        state.SkipWithError("../shared/realdata/stl not available");
        return;
    }
    const bool anchor = state.range(0) != 0;
    double area = 0, points = 0;
    for (auto _ : state) {
        area = points = 0;
        for (const qxGeo::mesh3d& crown : crowns) {
            const qxGeo::polyline2d outline = anchor ? triangleUnion::outline(crown, qxGeo::matrix3d::kIdent, 64)
                                                     : qxdental::millOutlineCalculator::silhouette(crown, qxGeo::matrix3d::kIdent);
            area += outline.signedArea();
            points += static_cast<double>(outline.nrOfPoints());
        }
    }
    state.counters["area"] = area;
    state.counters["points"] = points;
}
BENCHMARK(BM_crownSilhouette)->ArgNames({"anchor"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
