// The blank lands and the lands of 30 parts with 1,000-vertex outlines, through the plug-in's
// builders and through the same offsets and booleans as bare Clipper calls.
#include <benchmark/benchmark.h>
#include <polyclipping/clipper.hpp>
#include "blankOutlines.h"
#include "qxDental/blankModel.h"
#include "nestSettings.h"
#include "partOutlines.h"
#include "shapes.h"

namespace {

using namespace nestbench;

// Input for the builder benchmark, made once before its loop: a disc blank with its nesting
// outline, a fixture whose type gets no properties, and the parts. The parts stay in the list and
// are not added to the model, since the builders take them one at a time.
struct scene {
    qx::refPtr<qxdental::blankModel> model{new qxdental::blankModel};
    qx::refPtr<qxdental::blank> blank{new qxdental::blank};
    std::vector<qx::refPtr<qxdental::nestedPart>> parts;
    // Value-initialized, so the fields the constructor does not assign are zero.
    nestParameters params{};
    scene()
    {
        qx::refPtr<qxdental::blankGeometry> g(new qxdental::blankGeometry);
        g->setOutline(disc(49.25, 1000));
        g->setNestingOutline(disc(46.5, 1000));
        qx::refPtr<qxdental::blankType> t(new qxdental::blankType);
        t->setGeometry(g);
        blank->setType(t);
        qx::refPtr<qxdental::fixture> f(new qxdental::fixture);
        f->setType(qx::refPtr<qxdental::fixtureType>(new qxdental::fixtureType));
        model->setFixture(f, 0);
        model->setBlank(blank);
        params.off_osc = 2.5;
        params.off_con = 0.5;
        // Six sizes, five times each: k = 5 gives radii 7 and 5. The bare Clipper benchmark
        // repeats these expressions, so a change here must be made there too.
        for (int k = 0; k < 30; ++k) {
            qx::refPtr<qxdental::nestedPart> p(new qxdental::nestedPart);
            qxGeo::polyline3d e;
            for (const auto& q : toothOutline(0, 0, 5 + k % 3, 4 + k % 2, 4, 1000)) e.addPoint({q.x(), q.y(), 0});
            p->setEquatorline(e);
            p->millOutlineCalculator().setOutline(toothOutline(0, 0, 5 + k % 3, 4 + k % 2, 4, 1000, 1.2));
            p->setPart(qxdental::part::create({}, 0));
            parts.push_back(p);
        }
    }
};

void BM_landsThroughTheBuilders(benchmark::State& state)
{
    scene s;
    for (auto _ : state) {
        // Declared inside the loop so each iteration starts with empty buffers; within one
        // iteration all thirty parts write to the same pair.
        qxdental::landBuffer red, green, partRed, partGreen;
        qxGeo::polyline2dList contours, pieces;
        qxGeo::polyline2d nesting;
        // The slot contours must come first, because the usable outline is computed from them.
        qxdental::buildFixtureSlotArea(s.model->fixture(), s.blank, 5.0, 1, 2.5, contours, red);
        qxdental::buildUsableBlankOutline(s.blank, contours, nesting, pieces);
        // Without separate pieces the whole nesting outline becomes the land; otherwise only the
        // first piece is used.
        green.addIn(pieces.empty() ? nesting : pieces.front());
        qxdental::partLandArgs a;
        qxGeo::polyline2d none;
        // The arguments hold plain pointers, so the empty clip outline and the scene's parameters
        // must outlive the calls below.
        a.clip = &none;
        a.params = &s.params;
        for (const auto& p : s.parts) qxdental::buildPartToNestLands(*p, partRed, partGreen, a);
        benchmark::DoNotOptimize(partGreen.record());
    }
}
BENCHMARK(BM_landsThroughTheBuilders)->Unit(benchmark::kMillisecond);

// The same work as bare Clipper calls: two offsets and a difference for the blank, two offsets
// per part.
void BM_landsAsBareClipperCalls(benchmark::State& state)
{
    using namespace ClipperLib;
    // Clipper works on integers, so coordinates are scaled by a million and rounded: 49.25 becomes
    // 49250000.
    auto path = [](const qxGeo::polyline2d& p) {
        Path out;
        for (const auto& q : p) out.emplace_back(std::llround(q.x() * 1e6), std::llround(q.y() * 1e6));
        return out;
    };
    // Distances come in unscaled units, while the returned paths stay scaled. The arc tolerance
    // allows round joins to deviate by 0.01 before scaling.
    auto offset = [](const Path& p, double d) {
        ClipperOffset o(2.0, 0.01 * 1e6);
        o.AddPath(p, jtRound, etClosedPolygon);
        Paths out;
        o.Execute(out, d * 1e6);
        return out;
    };
    // The conversion to integer paths happens before the loop and is not timed.
    const Path blank = path(disc(49.25, 1000)), nesting = path(disc(46.5, 1000));
    std::vector<Path> equators, millings;
    for (int k = 0; k < 30; ++k) {
        equators.push_back(path(toothOutline(0, 0, 5 + k % 3, 4 + k % 2, 4, 1000)));
        millings.push_back(path(toothOutline(0, 0, 5 + k % 3, 4 + k % 2, 4, 1000, 1.2)));
    }
    for (auto _ : state) {
        Paths far = offset(blank, 10), near = offset(blank, 5);
        // Both offsets come out with the same winding. Turning the inner one makes the windings
        // cancel under the non-zero rule, leaving a clip ring between radii 54.25 and 59.25.
        // Unturned, the clip would be the full disc and the difference would remove the whole
        // nesting outline of radius 46.5.
        ReversePath(near[0]);
        Clipper c;
        c.AddPath(nesting, ptSubject, true);
        c.AddPaths(far, ptClip, true);
        c.AddPaths(near, ptClip, true);
        Paths usable;
        c.Execute(ctDifference, usable, pftNonZero, pftNonZero);
        for (int k = 0; k < 30; ++k) {
            // The offsets are otherwise unused; this keeps the compiler from dropping the work.
            benchmark::DoNotOptimize(offset(equators[k], 0.2));
            benchmark::DoNotOptimize(offset(millings[k], 0.2));
        }
        benchmark::DoNotOptimize(usable);
    }
}
BENCHMARK(BM_landsAsBareClipperCalls)->Unit(benchmark::kMillisecond);

} // namespace
