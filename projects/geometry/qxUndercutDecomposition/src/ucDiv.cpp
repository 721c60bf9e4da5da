// The division of the undercut triangles into singular and regular millable
// sets and their lands.
#include <cfloat>
#include <cmath>
#include <cstring>

#include "geokernel/gkBitVector.h"
#include "geokernel/gkCircle.h"
#include "geokernel/gkIncidence.h"
#include "geokernel/gkInCircle.h"
#include "geokernel/gkIvlTree.h"
#include "geokernel/gkNearest.h"
#include "geokernel/gkPredicates.h"
#include "geokernel/gkQueue.h"
#include "geokernel/gkSgmTree.h"
#include "geokernel/gkStatus.h"
#include "geokernel/gkTriTree.h"
#include "geokernel/gkVector.h"
#include "ucGap.h"
#include "ucGapDecide.h"
#include "ucLands.h"
#include "ucParams.h"
#include "ucDivision.h"
#include "ucFail.h"
#include "ucPipelines.h"
#include "ucStage.h"
#include "ucWorkData.h"

namespace {

// Marks a triangle that has no nearest border segment. distanceField writes it everywhere first,
// and a search that leaves it in place has found nothing.
constexpr uint32_t kNoSegment = 0xFFFFFFFFu;
constexpr double kDegToRad = 0.017453292519943295;

using ucStatus::division;

}  // namespace

// Refuses a request before a stage reads through its arrays. The later stages index with the
// checked values and do not test them again.
void checkRequest(const CDivision& d)
{
    const T3DMESH& m = d.mesh;
    // The whole table is evaluated first, which reads only pointers and counts, and the rows are
    // then tried in order. A request with several faults therefore reports the earliest row: a
    // null vertex array wins over an empty roi.
    const struct { bool bad; division code; } checks[] = {
        {m.vertices == nullptr, division::noVertexArray},  {m.triangles == nullptr, division::noTriangleArray},
        {m.vertexCount == 0, division::noVertices},        {m.triangleCount == 0, division::noTriangles},
        {d.roi.items == nullptr, division::noRoiArray},    {d.roi.capacity == 0, division::noRoiCapacity},
        {d.roi.count == 0, division::emptyRoi},            {d.blank.items == nullptr, division::noBlankArray},
        {d.blank.count == 0, division::emptyBlank},        {d.fixture.items == nullptr, division::noFixtureArray},
        {d.fixture.count == 0, division::emptyFixture},
    };
    for (const auto& c : checks)
        if (c.bad)
            fail(c.code);
    // Roi entries index the distance, foot and section arrays as well as the mesh without further
    // bounds checks, so one entry at or above triangleCount stops the call here. The loop relies
    // on the array and count checks above.
    for (uint32_t i = 0; i < d.roi.count; ++i)
        if (d.roi.items[i] >= m.triangleCount)
            fail(division::roiIndex);
    // The upper limits are inclusive, so 180 and 360 pass. a_ph2 may be larger than b_ph2: freeGap
    // reads that as a section running through 0 degrees, so 350 to 20 spans 30 degrees.
    const TUcDivPrm& p = d.prm;
    // Written as "not at least 0" so that NaN fails as well.
    const struct { bool bad; division code; } angles[] = {
        {!(p.a_th2 >= 0), division::aTh2Negative}, {!(p.b_th2 >= 0), division::bTh2Negative},
        {!(p.a_ph2 >= 0), division::aPh2Negative}, {!(p.b_ph2 >= 0), division::bPh2Negative},
        {p.a_th2 > 180, division::aTh2Above180},   {p.b_th2 > 180, division::bTh2Above180},
        {p.a_ph2 > 360, division::aPh2Above360},   {p.b_ph2 > 360, division::bPh2Above360},
    };
    for (const auto& c : angles)
        if (c.bad)
            fail(c.code);
}

// Turns both border contours into point and segment graphs. The trees, the distance field and the
// fixture tests all rest on these, so a graph without points or segments is refused here as well.
void buildGraphs(CDivision& d)
{
    // A point that is not finite puts no border anywhere; the distances and
    // hits would quietly come out for some other border.
    if (!polygonSetFinite(d.blank) || !contoursToGraph(d.blank, d.blankGraph.g))
        fail(division::blankGraph);
    if (!polygonSetFinite(d.fixture) || !contoursToGraph(d.fixture, d.fixtureGraph.g))
        fail(division::fixtureGraph);
    const T2DPSLG* graphs[2] = {&d.blankGraph.g, &d.fixtureGraph.g};
    // The row is the graph and the column the check. The columns must stay in the same order as
    // the conditions in bad[], since the index c picks from both.
    static constexpr division kGraph[2][4] = {
        {division::blankGraphPoints, division::blankGraphPairs, division::blankGraphSegments,
         division::blankGraphPointCount},
        {division::fixtureGraphPoints, division::fixtureGraphPairs, division::fixtureGraphSegments,
         division::fixtureGraphPointCount},
    };
    for (int k = 0; k < 2; ++k) {
        const T2DPSLG& g = *graphs[k];
        const bool bad[4] = {!g.points, !g.pairs, g.segmentCount == 0, g.pointCount == 0};
        for (int c = 0; c < 4; ++c)
            if (bad[c])
                fail(kGraph[k][c]);
    }
}

// Builds the triangle neighbour lists that distanceByPropagation floods along and that mergeLands
// and findLands work on. Both arrays are checked because the users index them directly.
void buildAdjacency(CDivision& d)
{
    if (triangleAdjacency(d.mesh, d.adj.inc) != 0)
        fail(division::adjacency);
    if (!d.adj.inc.lists)
        fail(division::adjacencyLists);
    if (!d.adj.inc.counts)
        fail(division::adjacencyCounts);
}

namespace {

// Nearest blank segment over all segments.
void nearestByScan(CDivision& d, uint32_t t, division code)
{
    // The search writes the segment index straight into seg[t]. The marker still standing there
    // afterwards means that no segment was found, and the distance is then of no use.
    d.dist[t] = nearestSegment(d.centreXY(t), d.blankGraph.g, d.seg[t]);
    if (d.seg[t] == kNoSegment)
        fail(code);
}

// Spreads distances from triangle to neighbour instead of searching the whole border each time. A
// centre's distance to the border is at most that of its neighbour plus the way between the two
// centres, so a circle of that radius has to reach the nearest segment. Each connected part of the
// roi costs one full scan, for its seed.
void distanceByPropagation(CDivision& d)
{
    using Queue = CQueue<unsigned long>;
    const uint32_t n = d.mesh.triangleCount;
    Queue::Pool pool{};
    // fail throws out of the middle of the flood, so the pool is released by a destructor and not
    // by a call at the end.
    struct PoolOwner
    {
        Queue::Pool& p;
        ~PoolOwner() { p.release(); }
    } poolOwner{pool};
    codeOnExhaustion(codeOf(division::queuePool), [&] {
        // The pool takes a signed 32-bit size. The range test comes first so that the cast cannot
        // turn a large mesh into a negative size.
        if (n > uint32_t(INT32_MAX) || !pool.init(int32_t(n)))
            fail(division::queuePool);
    });
    Queue queue;
    queue.pool = &pool;
    CBitVector open;
    if (!open.resize(n))
        fail(division::openBits);
    open.resetAll();
    // A set bit means a roi triangle that has no distance yet. Triangles outside the roi never get
    // a bit, so the flood does not leave the roi.
    open.setList(d.roi);

    // A negative tolerance would shrink the circle below the bound and could lose the nearest
    // segment, so it is raised to 0. fmax also turns NaN into 0.
    const double tol = std::fmax(0.0, d.prm.f_tol);
    // The push is judged by the queue's length: a count that has not grown means the entry was not
    // taken, and its neighbours would silently stay without distances.
    auto enqueue = [&](uint32_t t, division code) {
        const int32_t before = queue.count;
        queue.push(t);
        if (queue.count == before)
            fail(code);
    };
    for (uint32_t i = 0; i < d.roi.count; ++i) {
        const uint32_t seed = d.roi.items[i];
        // Either an earlier seed's flood has reached this triangle or the roi lists it twice.
        if (!open.test(seed))
            continue;
        nearestByScan(d, seed, division::seedNoSegment);
        // The bit goes before the triangle is queued, so none of its neighbours can queue it a
        // second time.
        if (!open.reset(seed))
            fail(division::seedBit);
        enqueue(seed, division::seedQueue);
        while (!queue.empty()) {
            if (pool.top >= pool.capacity)
                fail(division::queueFull);
            const uint32_t t = uint32_t(queue.pop());
            const T2DVECF ct = d.centreXY(t);
            for (uint32_t k = 0; k < d.adj.inc.counts[t]; ++k) {
                const uint32_t nb = d.adj.inc.lists[t][k];
                if (!open.test(nb))
                    continue;
                const T2DVECF cn = d.centreXY(nb);
                C2DCIRC circle;
                circle.setCentre(cn);
                // With a known distance of 2.0 and centres 0.5 apart the radius is 2.5 plus the
                // tolerance. The tolerance keeps a segment lying right on the circle from being
                // lost to rounding.
                circle.setRadius(d.dist[t] + distance2d(ct, cn) + tol);
                uint32_t s = kNoSegment;
                double dd = d.blankTree.nearestSegmentInCircle(circle, s);
                // An empty circle is not taken as an answer: the full scan decides, and only when
                // that finds nothing too does the stage fail.
                if (s == kNoSegment)
                    dd = nearestSegment(cn, d.blankGraph.g, s);
                if (s == kNoSegment)
                    fail(division::neighbourNoSegment);
                // Both values must be in place before the neighbour is queued, since its distance
                // becomes the base of the next circle once it is popped.
                d.dist[nb] = dd;
                d.seg[nb] = s;
                if (!open.reset(nb))
                    fail(division::neighbourBit);
                enqueue(nb, division::neighbourQueue);
            }
        }
    }
}

}  // namespace

// Fills dist and seg for the roi by the method named in the parameters. Triangles outside the roi
// keep DBL_MAX and the marker, so later stages may read these arrays through roi entries only.
void distanceField(CDivision& d)
{
    const uint32_t n = d.mesh.triangleCount;
    if (!d.dist.alloc(n))
        fail(division::distances);
    if (!d.seg.alloc(n))
        fail(division::nearestSegments);
    for (uint32_t t = 0; t < n; ++t) {
        d.dist[t] = DBL_MAX;
        d.seg[t] = kNoSegment;
    }
    // "bfc" scans all blank segments for each roi triangle, while "adt" floods along the adjacency
    // and asks the tree. The comparison is exact and case matters.
    if (std::strcmp(d.prm.M_dfi, "bfc") == 0) {
        for (uint32_t i = 0; i < d.roi.count; ++i)
            nearestByScan(d, d.roi.items[i], division::scanNoSegment);
    } else if (std::strcmp(d.prm.M_dfi, "adt") == 0) {
        distanceByPropagation(d);
    } else {
        fail(division::noDistanceMethod);  // the projection would read unset segments
    }
}

namespace {

// Finds for each roi triangle the point of its nearest blank segment that lies closest to its
// centre. It needs the distance field first, because seg[t] is used as an index without a test for
// the marker. Feet of triangles outside the roi are not written.
void projectFeet(CDivision& d)
{
    if (!d.foot.alloc(d.mesh.triangleCount))
        fail(division::feet);
    for (uint32_t i = 0; i < d.roi.count; ++i) {
        const uint32_t t = d.roi.items[i];
        const uint32_t s = d.seg[t];
        d.foot[t] = closestPointOnSegment2d(d.centreXY(t), d.blankTree.endA(s), d.blankTree.endB(s));
    }
}

// Clears kept positions of non-degenerate triangles for which `drop` holds.
template <class Drop>
void removeKept(CDivision& d, Drop drop)
{
    // The bits in kept stand for positions in the roi list, not for triangle numbers: test and
    // reset take i, while the geometry takes t. Degenerate triangles have no usable normal, so
    // drop is not asked about them and they stay kept.
    for (uint32_t i = 0; i < d.roi.count; ++i) {
        const uint32_t t = d.roi.items[i];
        if (d.kept.test(i) && !isDegenerate(d.mesh, t) && drop(t))
            d.kept.reset(i);
    }
}

// Unit vector in the xy plane from the triangle's centre to its foot on the blank border.
// projectFeet must have run for t.
T2DVECF towardsFoot(const CDivision& d, uint32_t t)
{
    T2DVECF v;
    sub2d(v, d.foot[t], d.centreXY(t));
    normalize2d(v);
    return v;
}

// Lists the kept triangles in roi order for the worker methods. With nothing kept the list stays
// as it came, without an allocation, so callers test its count before they start work.
void keptTriangles(const CDivision& d, CIdxListOwner& list, division allocCode, division lengthCode)
{
    const uint64_t n = d.kept.count();
    if (n == 0)
        return;
    if (!allocIdxList(list.l, uint32_t(n)))
        fail(allocCode);
    for (uint32_t i = 0; i < d.roi.count; ++i)
        if (d.kept.test(i))
            list.l.items[list.l.count++] = d.roi.items[i];
    // The list was allocated for exactly as many entries as there are set bits. A different fill
    // means that bits and roi positions do not match.
    if (list.l.count != n)
        fail(lengthCode);
}

// Narrows the kept sections one after another on the calling thread. The three buffers hold one
// entry per mesh triangle, the same bound at which the narrowing stops collecting segments and
// intervals.
void freeGapInline(CDivision& d)
{
    const uint32_t n = d.mesh.triangleCount;
    TGapScratch scratch;
    scratch.intervals = static_cast<T2DVECF*>(std::malloc(sizeof(T2DVECF) * n));
    if (!scratch.intervals)
        fail(division::gapIntervals);
    if (!allocIdxList(scratch.candidates, n))
        fail(division::gapCandidates);
    scratch.segments = static_cast<T3DSGM*>(std::malloc(sizeof(T3DSGM) * n));
    if (!scratch.segments)
        fail(division::gapSegments);
    C3DTriHeightIndex heights;
    // The height index is an optional speed-up, built only when enough triangles are kept. If it
    // is absent or cannot be built, narrowSection asks the mesh tree instead.
    if (d.kept.count() >= kHeightIndexFrom && heights.build(d.meshTree))
        scratch.heights = &heights;
    stageExpect(d.progress, d.roi.count);
    CStageSteps steps(d.progress);
    // The step sits in the loop header so that positions skipped by continue count too. The number
    // of steps then matches the roi count announced above.
    for (uint32_t i = 0; i < d.roi.count; ++i, steps.step()) {
        if (!d.kept.test(i))
            continue;
        // Here the triangle's own cut counts among the obstacles once another triangle meets the
        // section. The worker methods pass false and leave it out.
        switch (narrowSection(d.meshTree, d.section.p, d.roi.items[i], true, scratch)) {
        case EGapStep::ok: break;
        case EGapStep::candidates: fail(division::gapCandidates);
        case EGapStep::weld: fail(division::gapWeld);
        case EGapStep::chain: fail(division::gapChain);
        }
    }
}

// Heights tree that nothing fills: every query comes back empty.
void freeGapIntervals(CDivision& d)
{
    const uint32_t n = d.mesh.triangleCount;
    CIdxListOwner candidates;
    if (!allocIdxList(candidates.l, n))
        fail(division::intervalCandidates);
    CHeapArray<double> lower, upper;
    if (!lower.alloc(n))
        fail(division::intervalLower);
    if (!upper.alloc(n))
        fail(division::intervalUpper);
    C3DTriIvlTree heights;
    for (uint32_t i = 0; i < d.roi.count; ++i)
        if (d.kept.test(i)) {
            candidates.l.count = 0;
            heights.stab(d.section[d.roi.items[i]].apex.z, candidates.l);
        }
}

// Only the share of a section's widest gap is read after the stage: where
// that share can be decided from the middle of the section, the worker
// methods decide it instead of narrowing.
const CGapDecision* shareDecision(const CDivision& d, CGapDecision& decision)
{
    // The returned pointer refers to the caller's object, which must therefore outlive the
    // workers. Null means that nothing can be decided early and each section has to be narrowed.
    return decision.prepare(d.meshTree, d.prm.a_ph2, d.prm.b_ph2, d.prm.f_prz / 100.0) ? &decision : nullptr;
}

// Narrows the sections by the method chosen, then drops the triangles whose free part is too small
// a share of the full section. With a method name that matches none of the four, the sections stay
// at full width when they reach the share test.
void freeGap(CDivision& d)
{
    const char* method = d.prm.M_gap;
    CGapDecision decision;
    if (std::strcmp(method, "adt") == 0) {
        freeGapInline(d);
    } else if (std::strcmp(method, "chk") == 0) {
        CIdxListOwner list;
        keptTriangles(d, list, division::checkListMemory, division::checkListLength);
        // The whole list forms one slice, 0 to count, and is worked off on this thread. No height
        // index is handed over, so the worker decides whether to build its own.
        TUcWork w{0, list.l.count, list.l, d.mesh, &d.meshTree, d.section.p, 0, nullptr, nullptr, d.progress};
        stageExpect(d.progress, list.l.count);
        if (list.l.count) {
            w.decision = shareDecision(d, decision);
            if (freeGapWorker(&w, d.section.p) != kWorkerDone)
                fail(division::checkWorkerFailed);
        }
    } else if (std::strcmp(method, "thr") == 0) {
        CIdxListOwner list;
        keptTriangles(d, list, division::threadListMemory, division::threadListLength);
        static constexpr TThreadCodes kCodes{
            codeOf(division::noThreads),     codeOf(division::threadInlineFailed), codeOf(division::zeroSlice),
            codeOf(division::threadRecords), codeOf(division::threadHandles),      codeOf(division::threadCreate),
            codeOf(division::threadJoin),    codeOf(division::threadWorkerFailed)};
        if (list.l.count)
            runGapThreads(list.l, d.mesh, d.meshTree, d.section.p, d.prm.n_thr, kCodes,
                          shareDecision(d, decision), d.progress);
    } else if (std::strcmp(method, "ivl") == 0) {
        freeGapIntervals(d);
    }

    // A section from 350 to 20 gives -330, and adding 360 makes it the 30 degrees it really
    // covers.
    double span = d.prm.b_ph2 - d.prm.a_ph2;
    if (d.prm.a_ph2 > d.prm.b_ph2)
        span += 360.0;
    // For a section from 10 to 170 and f_prz of 25 the span is 160 and the least share 0.25. A gap
    // of 50 degrees stays; one of exactly 40 goes, because the share has to be greater than the
    // limit.
    const double least = d.prm.f_prz / 100.0;
    for (uint32_t i = 0; i < d.roi.count; ++i) {
        if (!d.kept.test(i))
            continue;
        if (!keepsFreeShare(d.section[d.roi.items[i]], span, least))
            d.kept.reset(i);
    }
}

// Builds all four lists in local owners and writes to the result only when every one has
// succeeded. A failure on the way leaves the result as it was, and the owners free what was built.
void saveResult(const CDivision& d, TUcRes& res)
{
    CIdxListOwner singular, regular;
    CIdxListsOwner singularLands, regularLands;
    if (!listFromBits(d.S, singular.l))
        fail(division::singularList);
    if (!findLands(d.adj.inc, d.S, singularLands.l))
        fail(division::singularLands);
    if (!listFromBits(d.R, regular.l))
        fail(division::regularList);
    if (!findLands(d.adj.inc, d.R, regularLands.l))
        fail(division::regularLands);
    // Hand over; the result's former lists are the caller's to release first.
    res.singular = singular.l;
    res.regular = regular.l;
    res.singularLands = singularLands.l;
    res.regularLands = regularLands.l;
    // The result now holds these arrays. Emptying the owners keeps their destructors from freeing
    // memory that the caller is about to read.
    initIdxList(singular.l);
    initIdxList(regular.l);
    initIdxList(singularLands.l);
    initIdxList(regularLands.l);
}

}  // namespace

// Makes a section that is still unnarrowed: the apex is the triangle's centroid and both
// directions lie flat in xy. Angles come in degrees and are converted for the sine and cosine.
TSECTOR initialSection(const T3DMESH& m, uint32_t t, double from, double to, double length)
{
    TSECTOR s{};
    s.from = from;
    s.to = to;
    s.apex = centroidOf(m, t);
    s.dirFrom = {std::cos(from * kDegToRad), std::sin(from * kDegToRad), 0.0};
    s.dirTo = {std::cos(to * kDegToRad), std::sin(to * kDegToRad), 0.0};
    s.length = length;
    return s;
}

namespace {

// Takes over the request and builds what the removals read. The order matters: the check comes
// before anything is dereferenced, the trees need their graphs, the propagated distance field
// needs the blank tree and the adjacency, and the feet need the nearest segments.
void loadAndBuild(CDivision& d, const TUcReq& req, CStageReport& rep)
{
    stage(rep, "load  :: dental mesh as binary {.stl} file", [&] { d.mesh = req.mesh; });
    stage(rep, "load  :: uc area (roi) in mesh as ascii text .{txt} file", [&] { d.roi = req.roi; });
    stage(rep, "load  :: border contour of blank as ascii .{pol} file", [&] { d.blank = req.blank; });
    stage(rep, "load  :: border contour of fixture as ascii .{pol} file", [&] { d.fixture = req.fixture; });
    checkRequest(d);

    stage(rep, "conv  :: blank and fixture polylines to psl graphs", [&] { buildGraphs(d); });
    stage(rep, "build :: aabb tree for 2d pslg blank graph", [&] {
        if (!d.blankTree.build(d.blankGraph.g))
            fail(division::blankTree);
    });
    stage(rep, "build :: aabb tree for 2d pslg fixture graph", [&] {
        if (!d.fixtureTree.build(d.fixtureGraph.g))
            fail(division::fixtureTree);
    });
    stage(rep, "build :: aabb tree for 3d dental mesh", [&] {
        if (!d.meshTree.build(d.mesh) || !cornersFinite(d.mesh))
            fail(division::meshTree);
    });
    stage(rep, "calc  :: t2t adjacency for dental prothesis msh", [&] { buildAdjacency(d); });
    stage(rep, "calc  :: distance field over a roi of triangles incl. nearest segments",
          [&] { distanceField(d); });
    stage(rep, "calc  :: proj. point of minimal distance to borderline blank", [&] { projectFeet(d); });
}

// The cheap removals, before the free gap: far from the blank border, facing
// away from it, or milled across the fixture.
void removeByBorders(CDivision& d, CStageReport& rep)
{
    // One bit per roi position, all set at first; the removals after this only clear bits. A
    // triangle exactly f_eps away from the border stays.
    stage(rep, "remove : uc triangles far away from blank border", [&] {
        if (!d.kept.resize(d.roi.count))
            fail(division::keptBits);
        d.kept.setAll();
        for (uint32_t i = 0; i < d.roi.count; ++i)
            if (d.dist[d.roi.items[i]] > d.prm.f_eps)
                d.kept.reset(i);
    });
    // The sign decides: with the foot in direction (1, 0) a normal pointing to (-1, 0) gives -1
    // and the triangle goes. One at a right angle gives 0 and stays.
    stage(rep, "remove : uc triangles backfaced from their nearest point to blank border", [&] {
        removeKept(d, [&](uint32_t t) {
            T3DVECF e1, e2, n;
            sub3d(e1, cornerOf(d.mesh, t, 1), cornerOf(d.mesh, t, 0));
            sub3d(e2, cornerOf(d.mesh, t, 2), cornerOf(d.mesh, t, 0));
            cross3d(n, e1, e2);
            T2DVECF m{n.x, n.y};
            normalize2d(m);
            return dot2d(towardsFoot(d, t), m) < 0.0;
        });
    });
    // The ray starts at the triangle's centre and points at its foot, so a hit on the fixture
    // border means that the way out towards the blank is taken.
    stage(rep, "remove : uc triangles if nearest point is on fixture border", [&] {
        removeKept(d, [&](uint32_t t) { return d.fixtureTree.hitByRay(T2DRAY{d.centreXY(t), towardsFoot(d, t)}); });
    });
    stage(rep, "remove : uc triangles if milling section cuts fixture border", [&] {
        removeKept(d, [&](uint32_t t) {
            const T2DVECF c = d.centreXY(t);
            TSECTOR s{};
            s.from = d.prm.a_ph2;
            s.to = d.prm.b_ph2;
            // The fixture is a flat contour, so the apex is put at height 0. The other fields of
            // the section stay zero.
            s.apex = {c.x, c.y, 0.0};
            return d.fixtureTree.hitBySector(s);
        });
    });
}

// Splits the roi into S, the triangles still kept, and R, the ones removed. Merging must come
// before saving, since the lists and lands are drawn from what it leaves in the two sets.
void divideKept(CDivision& d, TUcRes& res, CStageReport& rep)
{
    stage(rep, "divide : uc triangles in singular and regular millable triangle sets", [&] {
        // S and R have one bit per mesh triangle, unlike kept. That lets the land search combine
        // them directly with the adjacency, which uses triangle numbers too.
        if (!d.S.resize(d.mesh.triangleCount))
            fail(division::singularBits);
        if (!d.R.resize(d.mesh.triangleCount))
            fail(division::regularBits);
        d.S.resetAll();
        d.R.resetAll();
        for (uint32_t i = 0; i < d.roi.count; ++i)
            (d.kept.test(i) ? d.S : d.R).set(d.roi.items[i]);
    });
    stage(rep, "merging: small triangle lands enclosed (superset) or near by huge triangle lands",
          [&] { mergeLands(TMergeArgs{d.mesh, d.adj.inc, d.prm.f_srf}, d.S, d.R); });
    stage(rep, "save  :: singular and regular millable uc triangles", [&] { saveResult(d, res); });
}

}  // namespace

// Runs the stages from cheap to costly, so that the free gap sees only triangles which survived
// the border tests. The result is written in the last stage, so an earlier throw leaves it
// untouched.
void runDivision(const TUcReq& req, TUcRes& res)
{
    CDivision d;
    // Sets up the rounding constants of the exact geometric predicates, so it has to come before
    // the geometry stages.
    exactinit();
    copyDivParams(d.prm, divParams());
    // The request's angles replace the ones just copied from the shared parameters, so this order
    // must stay.
    d.prm.a_ph2 = req.a_ph2;
    d.prm.b_ph2 = req.b_ph2;
    CStageProgress progress(&req);
    d.progress = &progress;
    CStageReport rep(d.prm.b_rti != 0, stdout, &progress);

    loadAndBuild(d, req, rep);
    removeByBorders(d, rep);

    if (!d.section.alloc(d.mesh.triangleCount))
        fail(division::sections);
    // The apex lies inside its own triangle, which would otherwise count as an obstacle to its own
    // section.
    d.meshTree.setSkipOwn(1);
    // Sections for the kept triangles only, the ones the free gap reads: the
    // pages of the others are then never touched. They differ in the apex.
    const TSECTOR any = initialSection(d.mesh, 0, d.prm.a_ph2, d.prm.b_ph2, 10.0);
    for (uint32_t i = 0; i < d.roi.count; ++i)
        if (d.kept.test(i)) {
            TSECTOR& s = d.section[d.roi.items[i]];
            s = any;
            s.apex = centroidOf(d.mesh, d.roi.items[i]);
        }

    stage(rep, "remove : uc triangles if milling section cuts a significant part of mesh itself",
          [&] { freeGap(d); });
    divideKept(d, res, rep);
}
