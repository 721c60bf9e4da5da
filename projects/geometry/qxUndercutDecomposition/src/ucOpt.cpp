// The direction optimisation: checks, tree, adjacency and free gaps, then
// the later stages.
#include <cstring>

#include "geokernel/gkIncidence.h"
#include "geokernel/gkPredicates.h"
#include "ucFail.h"
#include "ucGap.h"
#include "ucOptimisation.h"
#include "ucPipelines.h"

namespace {

using ucStatus::optimisation;

// Later steps divide by, index with and allocate from these values, so nothing else may run on o
// before this returns. The order of the table rows decides which code is reported when several
// conditions fail together.
void checkRequest(COptimisation& o)
{
    const T3DMESH& m = o.mesh;
    const struct { bool bad; optimisation code; } checks[] = {
        {m.vertices == nullptr, optimisation::noVertexArray}, {m.triangles == nullptr, optimisation::noTriangleArray},
        {m.vertexCount == 0, optimisation::noVertices},       {m.triangleCount == 0, optimisation::noTriangles},
        {o.roi.items == nullptr, optimisation::noRoiArray},   {o.roi.capacity == 0, optimisation::noRoiCapacity},
        {o.roi.count == 0, optimisation::emptyRoi},
    };
    for (const auto& c : checks)
        if (c.bad)
            fail(c.code);
    // One bit per mesh triangle. The result of set() below is what catches a roi index that does
    // not fit the mesh, and a repeated entry just sets its bit again.
    if (!o.roiBits.resize(m.triangleCount))
        fail(optimisation::roiBits);
    o.roiBits.resetAll();
    for (uint32_t i = 0; i < o.roi.count; ++i)
        if (!o.roiBits.set(o.roi.items[i]))
            fail(optimisation::roiIndex);
    // The limits themselves pass: 0, 180 and 360 are accepted. An a_ph2 above b_ph2 is no error
    // either; it stands for a range that runs through 0 degrees.
    const TUcOptPrm& p = o.prm;
    // Written as "not at least 0" so that NaN fails as well.
    const struct { bool bad; optimisation code; } angles[] = {
        {!(p.a_th2 >= 0), optimisation::aTh2Negative}, {!(p.b_th2 >= 0), optimisation::bTh2Negative},
        {!(p.a_ph2 >= 0), optimisation::aPh2Negative}, {!(p.b_ph2 >= 0), optimisation::bPh2Negative},
        {p.a_th2 > 180, optimisation::aTh2Above180},   {p.b_th2 > 180, optimisation::bTh2Above180},
        {p.a_ph2 > 360, optimisation::aPh2Above360},   {p.b_ph2 > 360, optimisation::bPh2Above360},
    };
    for (const auto& c : angles)
        if (c.bad)
            fail(c.code);
}

// Narrows the roi sections one after another on the calling thread, reusing one set of scratch
// buffers. Each buffer has room for one entry per mesh triangle.
void freeGapsInline(COptimisation& o)
{
    const uint32_t n = o.mesh.triangleCount;
    TGapScratch scratch;
    if (!allocIdxList(scratch.candidates, n))
        fail(optimisation::failure);
    // checkRequest has ruled out n == 0, so a null pointer here means that memory ran out.
    scratch.segments = static_cast<T3DSGM*>(std::malloc(sizeof(T3DSGM) * n));
    scratch.intervals = static_cast<T2DVECF*>(std::malloc(sizeof(T2DVECF) * n));
    if (!scratch.segments || !scratch.intervals)
        fail(optimisation::failure);
    C3DTriHeightIndex heights;
    // The height index is an optional aid for larger rois. When its build fails, scratch.heights
    // is not assigned and the loop runs without it instead of failing the stage.
    if (o.roi.count >= kHeightIndexFrom && heights.build(o.tree))
        scratch.heights = &heights;
    // A repeated entry is narrowed again from its narrowed section.
    stageExpect(o.progress, o.roi.count);
    // Steps reach the progress record in batches of 256 and the rest when this object goes: 600
    // entries arrive as 256, 256 and 88.
    CStageSteps steps(o.progress);
    for (uint32_t i = 0; i < o.roi.count; ++i, steps.step())
        switch (narrowSection(o.tree, o.sections.p, o.roi.items[i], false, scratch)) {
        case EGapStep::ok: break;
        case EGapStep::candidates: fail(optimisation::failure);
        case EGapStep::weld: fail(optimisation::gapWeld);
        case EGapStep::chain: fail(optimisation::gapChain);
        }
}

void freeGaps(COptimisation& o)
{
    if (std::strcmp(o.prm.M_gap, "adt") == 0) {
        freeGapsInline(o);
    } else if (std::strcmp(o.prm.M_gap, "thr") == 0) {
        // The entries are positional. They let the thread runner report its failures with this
        // computation's own codes.
        static constexpr TThreadCodes kCodes{
            codeOf(optimisation::noThreads),     codeOf(optimisation::threadInlineFailed),
            codeOf(optimisation::failure),       codeOf(optimisation::threadRecords),
            codeOf(optimisation::threadHandles), codeOf(optimisation::threadCreate),
            codeOf(optimisation::threadJoin),    codeOf(optimisation::threadWorkerFailed)};
        runGapThreads(o.roi, o.mesh, o.tree, o.sections.p, o.prm.n_thr, kCodes, nullptr, o.progress);
    }
    // Later stages take to - from as the width, so a gap that runs through 0 degrees is unrolled:
    // 350 to 20 becomes 350 to 380, width 30. A repeated entry is not raised twice, because to is
    // then no longer below from.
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
    // The start range is kept ascending: 300 and 45 give 300 to 405, while 45 and 135 stay as they
    // are.
    o.initial[0] = o.prm.a_ph2;
    o.initial[1] = o.prm.a_ph2 > o.prm.b_ph2 ? o.prm.b_ph2 + 360.0 : o.prm.b_ph2;

    stage(rep, "calc(adt) :: aabb tree for 3d dental mesh", [&] {
        if (!o.tree.build(o.mesh) || !cornersFinite(o.mesh))
            fail(optimisation::meshTree);
    });
    stage(rep, "calc(t2t) :: t2t adjacency for dental prothesis msh", [&] {
        // Region growing reads both arrays without further checks, so each is tested here and has
        // its own code.
        if (triangleAdjacency(o.mesh, o.adj.inc) != 0)
            fail(optimisation::adjacency);
        if (!o.adj.inc.lists)
            fail(optimisation::adjacencyLists);
        if (!o.adj.inc.counts)
            fail(optimisation::adjacencyCounts);
    });
    o.tree.setSkipOwn(1);
    if (!o.sections.alloc(o.mesh.triangleCount))
        fail(optimisation::failure);
    // Sections are indexed by mesh triangle number, not by roi position, so the whole mesh gets
    // one although just the roi entries are narrowed.
    for (uint32_t t = 0; t < o.mesh.triangleCount; ++t)
        o.sections[t] = initialSection(o.mesh, t, o.prm.a_ph2, o.prm.b_ph2, o.prm.f_rad);

    stage(rep, "calc(gap) :: maximal free of eigencollision milling section gap per uc triangle",
          [&] { freeGaps(o); });
}

void runOptimisation(const TUcReq& req, TUcRes& res)
{
    COptimisation o;
    // The exact geometric predicates need their constants set up before the first test that uses
    // them.
    exactinit();
    // The run works on its own copy of the parameters; setters called after this line do not
    // change it.
    copyOptParams(o.prm, optParams());
    // The address of req is the key, so a watcher must pass the same record to get_prg. The entry
    // leaves the list when this function returns or throws.
    CStageProgress progress(&req);
    o.progress = &progress;
    CStageReport rep(o.prm.b_rti != 0, stdout, &progress);
    prepareOptimisation(o, req, rep);
    runLaterStages(o, res, rep);
}
