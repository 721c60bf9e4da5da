// The direction optimisation: checks, tree, adjacency and free gaps, then
// the later stages.
#include <cstring>

#include "geokernel/gkIncidence.h"
#include "geokernel/gkPredicates.h"
#include "ucGap.h"
#include "ucOptimisation.h"
#include "ucPipelines.h"

namespace {

void checkRequest(COptimisation& o)
{
    const T3DMESH& m = o.mesh;
    const struct { bool bad; int code; } checks[] = {
        {m.vertices == nullptr, -9},  {m.triangles == nullptr, -10}, {m.vertexCount == 0, -11},
        {m.triangleCount == 0, -12},  {o.roi.items == nullptr, -13}, {o.roi.capacity == 0, -14},
        {o.roi.count == 0, -15},
    };
    for (const auto& c : checks)
        if (c.bad)
            throw c.code;
    if (!o.roiBits.resize(m.triangleCount))
        throw -21;
    o.roiBits.resetAll();
    for (uint32_t i = 0; i < o.roi.count; ++i)
        if (!o.roiBits.set(o.roi.items[i]))
            throw -22;
    const TUcOptPrm& p = o.prm;
    // Written as "not at least 0" so that NaN fails as well.
    const struct { bool bad; int code; } angles[] = {
        {!(p.a_th2 >= 0), -23}, {!(p.b_th2 >= 0), -24}, {!(p.a_ph2 >= 0), -25}, {!(p.b_ph2 >= 0), -26},
        {p.a_th2 > 180, -27}, {p.b_th2 > 180, -28}, {p.a_ph2 > 360, -29}, {p.b_ph2 > 360, -30},
    };
    for (const auto& c : angles)
        if (c.bad)
            throw c.code;
}

void freeGapsInline(COptimisation& o)
{
    const uint32_t n = o.mesh.triangleCount;
    TGapScratch scratch;
    if (!allocIdxList(scratch.candidates, n))
        throw kUcFailure;
    scratch.segments = static_cast<T3DSGM*>(std::malloc(sizeof(T3DSGM) * n));
    scratch.intervals = static_cast<T2DVECF*>(std::malloc(sizeof(T2DVECF) * n));
    if (!scratch.segments || !scratch.intervals)
        throw kUcFailure;
    C3DTriHeightIndex heights;
    if (o.roi.count >= kHeightIndexFrom && heights.build(o.tree))
        scratch.heights = &heights;
    // A repeated entry is narrowed again from its narrowed section.
    for (uint32_t i = 0; i < o.roi.count; ++i)
        switch (narrowSection(o.tree, o.sections.p, o.roi.items[i], false, scratch)) {
        case EGapStep::ok: break;
        case EGapStep::candidates: throw kUcFailure;
        case EGapStep::weld: throw -41;
        case EGapStep::chain: throw -43;
        }
}

void freeGaps(COptimisation& o)
{
    if (std::strcmp(o.prm.M_gap, "adt") == 0) {
        freeGapsInline(o);
    } else if (std::strcmp(o.prm.M_gap, "thr") == 0) {
        static constexpr TThreadCodes kCodes{-46, -47, kUcFailure, -49, -50, -51, -52, -48};
        runGapThreads(o.roi, o.mesh, o.tree, o.sections.p, o.prm.n_thr, kCodes);
    }
    for (uint32_t i = 0; i < o.roi.count; ++i) {
        TSECTOR& s = o.sections[o.roi.items[i]];
        if (s.to < s.from)
            s.to += 360.0;
    }
}

}  // namespace

void prepareOptimisation(COptimisation& o, const TUcReq& req, CStageReport& rep)
{
    o.prm.a_ph2 = req.a_ph2;
    o.prm.b_ph2 = req.b_ph2;

    stage(rep, "load(msh) :: dental mesh as binary {.stl} file", [&] { o.mesh = req.mesh; });
    stage(rep, "load(roi) :: uc area (roi) in mesh as ascii text .{txt} file", [&] { o.roi = req.roi; });
    checkRequest(o);
    o.initial[0] = o.prm.a_ph2;
    o.initial[1] = o.prm.a_ph2 > o.prm.b_ph2 ? o.prm.b_ph2 + 360.0 : o.prm.b_ph2;

    stage(rep, "calc(adt) :: aabb tree for 3d dental mesh", [&] {
        if (!o.tree.build(o.mesh) || !cornersFinite(o.mesh))
            throw -32;
    });
    stage(rep, "calc(t2t) :: t2t adjacency for dental prothesis msh", [&] {
        if (triangleAdjacency(o.mesh, o.adj.inc) != 0)
            throw -33;
        if (!o.adj.inc.lists)
            throw -34;
        if (!o.adj.inc.counts)
            throw -35;
    });
    o.tree.setSkipOwn(1);
    if (!o.sections.alloc(o.mesh.triangleCount))
        throw kUcFailure;
    for (uint32_t t = 0; t < o.mesh.triangleCount; ++t)
        o.sections[t] = initialSection(o.mesh, t, o.prm.a_ph2, o.prm.b_ph2, o.prm.f_rad);

    stage(rep, "calc(gap) :: maximal free of eigencollision milling section gap per uc triangle",
          [&] { freeGaps(o); });
}

void runOptimisation(const TUcReq& req, TUcRes& res)
{
    COptimisation o;
    exactinit();
    copyOptParams(o.prm, optParams());
    CStageReport rep(o.prm.b_rti != 0);
    prepareOptimisation(o, req, rep);
    runLaterStages(o, res, rep);
}
