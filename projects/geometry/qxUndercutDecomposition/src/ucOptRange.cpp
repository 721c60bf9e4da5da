// Common range over all undercut triangles, seed ranking and the order of
// the later stages.
#include <cstdlib>

#include "geokernel/gkFrames.h"
#include "ucFail.h"
#include "ucOptimisation.h"

namespace {

const double* gapOf(const COptimisation& o, uint32_t t) { return &o.sections[t].from; }

}  // namespace

bool commonRange(COptimisation& o)
{
    o.common[0] = o.initial[0];
    o.common[1] = o.initial[1];
    for (uint32_t i = 0; i < o.roi.count; ++i) {
        double cut[2];
        // A gap that misses the range leaves no direction for all, whatever width is asked
        // for: with f_wid 0 or below, a width of 0 would pass as if every triangle were served.
        if (!intervalIntersection(gapOf(o, o.roi.items[i]), o.common, cut))
            return false;
        o.common[0] = cut[0];
        o.common[1] = cut[1];
    }
    return o.common[1] - o.common[0] >= o.prm.f_wid;
}

uint32_t bestSeed(COptimisation& o)
{
    CHeapArray<TKEYIDX> seeds;
    if (!seeds.alloc(o.roi.count))
        fail(ucStatus::optimisation::seeds);
    uint32_t n = 0;
    for (uint32_t i = 0; i < o.roi.count; ++i) {
        const uint32_t t = o.roi.items[i];
        const double w = o.sections[t].to - o.sections[t].from;
        if (w != 0.0)
            seeds[n++] = TKEYIDX{-w, t};
    }
    if (n == 0)
        fail(ucStatus::optimisation::noSeed);
    quickSortByKey(seeds.p, 0, n - 1);
    return seeds[0].index;
}

void runLaterStages(COptimisation& o, TUcRes& res, CStageReport& rep)
{
    rep.begin("calc(cut) :: intersection of piece of cake sections over all uc triangles");
    o.cutOk = commonRange(o);
    rep.end();
    if (!o.cutOk) {
        rep.begin("calc(cri) :: UcA triangle seeds");
        const uint32_t seed = bestSeed(o);
        rep.end();
        if (!o.visitedBits.resize(o.mesh.triangleCount))
            fail(ucStatus::optimisation::visitedBits);
        if (!o.acceptedBits.resize(o.mesh.triangleCount))
            fail(ucStatus::optimisation::acceptedBits);
        o.visitedBits.resetAll();
        o.acceptedBits.resetAll();
        growRegion(o, seed, rep);
    }
    writeDirection(o, res, rep);
}
