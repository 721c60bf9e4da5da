// 20 crown-sized parts in a 98.5 mm disc through the plug-in's nesting command, the search on
// 2 threads. Goal: within 10 s on 2 cores (taskset -c 0,1).
#include <benchmark/benchmark.h>
#include "qxDental/blankModel.h"
#include "qxDental/iAutonesting.h"
#include "shapes.h"

// Times one nest call on twenty generated outlines. Each iteration builds its own model, blank,
// fixture and parts while the clock is paused, so earlier placements cannot carry over and setup
// is not measured. The interface obtained from createInterface is handed back through release once
// the results have been read.
extern "C" void createInterface(qxdental::iAutonesting** out);

namespace {

using namespace nestbench;

void BM_twentyCrownsInADisc(benchmark::State& state)
{
    int placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        qx::refPtr<qxdental::blankModel> model(new qxdental::blankModel);
        qx::refPtr<qxdental::blankGeometry> g(new qxdental::blankGeometry);
        // The nesting outline keeps 2.75 inside the blank's edge (49.25 - 46.5).
        g->setOutline(disc(49.25, 360));
        g->setNestingOutline(disc(46.5, 360));
        qx::refPtr<qxdental::blankType> t(new qxdental::blankType);
        t->setGeometry(g);
        qx::refPtr<qxdental::blank> blank(new qxdental::blank);
        blank->setType(t);
        blank->setHeights(0, 20);
        qx::refPtr<qxdental::fixtureTypeProperties> props(new qxdental::fixtureTypeProperties);
        props->setProperty(u"rot_typ", qx::genericValue(int32_t(1)));
        props->setProperty(u"nxn_del", qx::genericValue(3.0));
        props->setProperty(u"nxn_thr", qx::genericValue(int32_t(2)));
        props->setProperty(u"amo_thr", qx::genericValue(int32_t(2)));
        qx::refPtr<qxdental::fixtureType> type(new qxdental::fixtureType);
        type->setProperties(props);
        qx::refPtr<qxdental::fixture> f(new qxdental::fixture);
        f->setType(type);
        model->setFixture(f, 0);
        model->setBlank(blank);
        std::vector<qx::refPtr<qxdental::nestedPart>> parts;
        for (int k = 0; k < 20; ++k) {
            qx::refPtr<qxdental::nestedPart> p(new qxdental::nestedPart);
            // The sizes repeat every twelve parts, as k % 4 and k % 3 run through their
            // combinations: k = 7 gives rx 6.3 and ry 4.5, and k = 12 is again 4.5 by 4.
            const double rx = 4.5 + (k % 4) * 0.6, ry = 4 + (k % 3) * 0.5;
            qxGeo::polyline3d e;
            for (const auto& q : toothOutline(0, 0, rx, ry, 3 + k % 3, 120)) e.addPoint({q.x(), q.y(), 0});
            p->setEquatorline(e);
            p->millOutlineCalculator().setOutline(toothOutline(0, 0, rx, ry, 3 + k % 3, 120, 1.15));
            p->setPart(qxdental::part::create({}, 0));
            // The model and the list share the same part objects, so the list can be asked for the
            // results after the call.
            model->addPart(p);
            parts.push_back(p);
        }
        qxdental::iAutonesting* api = nullptr;
        createInterface(&api);
        state.ResumeTiming();
        api->nest(model, parts);
        state.PauseTiming();
        // Reset for each iteration, so the counter reports the last run and not a sum; a part
        // counts once, however many controller calls it received.
        placed = 0;
        for (const auto& p : parts) placed += p->nestingControllerCalls() > 0;
        api->release();
        state.ResumeTiming();
    }
    state.counters["placed"] = placed;
}
BENCHMARK(BM_twentyCrownsInADisc)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
