/*
 * Narrows milling sections, the angular ranges around triangle centroids, to the widest part that
 * the mesh leaves free. The triangles meeting a section are cut at the height of its apex, the
 * cuts are welded and chained into polylines, and these become blocked angle intervals whose
 * widest gap replaces the section in place. A worker does this for one slice of a triangle list,
 * and a prepared decision may settle a section before it is narrowed. The threaded entry deals the
 * list out to several workers. They share mesh, tree and index for reading and write only their
 * own sections, so no triangle may be in two slices.
 */
#include "ucGap.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <new>
#include <vector>

#include "geokernel/gkFrames.h"
#include "geokernel/gkIncidence.h"
#include "geokernel/gkAvl.h"
#include "geokernel/gkSpace.h"
#include "geokernel/gkVector.h"
#include "ucWorkData.h"
#include "ucStage.h"

// runWorkers starts and joins through these two pointers, so either call can be replaced. Its
// retry of a refused join goes to pthread_join directly.
int (*ucThreadCreate)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*) = pthread_create;
int (*ucThreadJoin)(pthread_t, void**) = pthread_join;

namespace {

constexpr double kDegToRad = 0.017453292519943295;

}  // namespace

// Both ends belong to the section. With b below a the section runs through 0: for 350 to 20 the
// angles 355 and 10 are inside, while 180 is above b and below a and so outside.
bool angleInSection(double angle, double a, double b)
{
    return b >= a ? !(angle < a || angle > b) : !(angle > b && angle < a);
}

// Turns the angles of two neighbouring polyline points into an ordered interval. A pair with
// either end outside the section yields nothing.
bool pairInterval(double al, double be, double a, double b, double& lo, double& hi)
{
    if (!angleInSection(al, a, b) || !angleInSection(be, a, b))
        return false;
    // In a section through 0 the angles past the turn are lifted by 360 so that plain comparison
    // works. For 350 to 20 the pair 10 and 355 becomes 370 and 355, hence the interval 355 to 370
    // and not 10 to 355.
    if (b < a) {
        if (al <= b)
            al += 360.0;
        if (be <= b)
            be += 360.0;
    }
    lo = al > be ? be : al;
    hi = al > be ? al : be;
    return true;
}

// Joins the intervals of all usable point pairs of one polyline into a single range, which also
// covers what lies between them. Returns false if no pair counted; out is then 0 to 0 and must not
// be used.
bool blockedInterval(const T3DPOLY& poly, const T3DVECF& apex, double a, double b, T2DVECF& out)
{
    bool any = false;
    double lo = 0.0, hi = 0.0;
    auto angleOf = [&](const T3DVECF& p) { return angleDeg2d(T2DVECF{p.x - apex.x, p.y - apex.y}); };
    // An inner point ends one pair and starts the next: its angle is taken once.
    double next = poly.count ? angleOf(poly.points[0]) : 0.0;
    for (uint32_t i = 0; i + 1 < poly.count; ++i) {
        const double al = next;
        const double be = angleOf(poly.points[i + 1]);
        next = be;
        double pl, ph;
        if (!pairInterval(al, be, a, b, pl, ph))
            continue;
        lo = any ? std::fmin(lo, pl) : pl;
        hi = any ? std::fmax(hi, ph) : ph;
        any = true;
    }
    out = {lo, hi};
    return any;
}

// Sweeps over blocked intervals sorted by their start and needs at least one. For 10 to 170 with
// 40-60, 50-80 and 120-130 the first gap is 30 wide. The first two intervals merge to 40-80, and
// 80 to 120 wins with 40. The last gap, 130 to 170, is as wide but does not replace it, since ties
// keep the earlier one.
T2DVECF widestGap(const T2DVECF* iv, uint32_t n, double a, double b)
{
    T2DVECF best{a, iv[0].x};
    double cur[2] = {iv[0].x, iv[0].y};
    auto offer = [&](double lo, double hi) {
        if (hi - lo > best.y - best.x)
            best = {lo, hi};
    };
    for (uint32_t k = 1; k < n; ++k) {
        const double j[2] = {iv[k].x, iv[k].y};
        if (intervalInside(j, cur))
            continue;
        // The new interval starts no earlier and is not contained in the current one, so it
        // reaches further and its end becomes the new end.
        if (intervalsOverlap(j, cur)) {
            cur[1] = j[1];
        } else {
            offer(cur[1], j[0]);
            cur[0] = j[0];
            cur[1] = j[1];
        }
    }
    // In a section through 0 the interval ends were lifted above b, so b has to be lifted too. For
    // 350 to 20 and a block from 355 to 370 the last gap is 370 to 380, not 370 to 20.
    offer(cur[1], cur[1] > b ? b + 360.0 : b);
    return best;
}

// Tests whether the free part is more than the least share of the full span. It changes the
// section: an end below the start is raised by 360, so 350 to 20 is stored as 350 to 380.
bool keepsFreeShare(TSECTOR& s, double span, double least)
{
    if (s.from > s.to)
        s.to += 360.0;
    // A zero span leaves no free share at all.
    return span > 0.0 && (s.to - s.from) / span > least;
}

TGapScratch::~TGapScratch()
{
    releaseIdxList(candidates);
    std::free(segments);
    std::free(intervals);
}

// Breaks a segment graph into polylines, open chains first and closed loops after them. True with
// an empty list is a valid result; false means unusable input or no memory, and the output is then
// left empty.
bool chainSegmentGraph(const T3DPSLG* graph, T3DPOLYLIST* out)
{
    initArray(*out);
    if (!graph->points || graph->pointCount == 0)
        return false;
    const uint32_t n = graph->pointCount;
    try {
        // Chain k is flat[starts[k] .. starts[k + 1]).
        std::vector<uint32_t> flat, starts;
        // Without segments each point becomes a chain of its own.
        if (!graph->pairs || graph->segmentCount == 0) {
            for (uint32_t p = 0; p < n; ++p) {
                starts.push_back(p);
                flat.push_back(p);
            }
        } else {
            CIncidenceOwner inc;
            if (pointSegmentIncidence(*graph, inc.inc) != 0)
                return false;
            std::vector<uint8_t> visited(n, 0);
            std::vector<uint32_t> link(n, 0xFFFFFFFFu);
            std::vector<uint32_t> stack;
            // Collects the points connected to start that no walk has visited yet. link points
            // from each one to the point taken before it, so reading back from the last lists the
            // chain from its far end to start. Points are marked when pushed, which keeps them
            // from entering the stack twice.
            auto walk = [&](uint32_t start) {
                visited[start] = 1;
                stack.push_back(start);
                uint32_t previous = 0xFFFFFFFFu;
                while (!stack.empty()) {
                    const uint32_t v = stack.back();
                    stack.pop_back();
                    link[v] = previous;
                    previous = v;
                    for (uint32_t k = 0; k < inc.inc.counts[v]; ++k) {
                        const uint32_t sg = inc.inc.lists[v][k];
                        for (uint32_t e = 0; e < 2; ++e) {
                            const uint32_t q = graph->pairs[2 * size_t(sg) + e];
                            if (!visited[q]) {
                                visited[q] = 1;
                                stack.push_back(q);
                            }
                        }
                    }
                }
                starts.push_back(uint32_t(flat.size()));
                for (uint32_t v = previous; v != 0xFFFFFFFFu; v = link[v])
                    flat.push_back(v);
            };
            // Points with a single segment are the ends of open chains. They go first, because a
            // walk begun in the middle of a chain would not list its points from end to end.
            for (uint32_t p = 0; p < n; ++p)
                if (inc.inc.counts[p] == 1 && !visited[p])
                    walk(p);
            for (uint32_t p = 0; p < n; ++p)
                if (inc.inc.counts[p] >= 1 && !visited[p]) {
                    // What is left has no free end. A square 0-1-2-3 walked as 0, 3, 2, 1 is
                    // stored as 1, 2, 3, 0 and closed by another 1; without that the side from 0
                    // to 1 would be missing from the intervals.
                    walk(p);
                    flat.push_back(flat[starts.back()]);
                }
        }
        if (starts.empty())
            return true;
        // The closing entry gives the last chain an end as well, so the lengths below need no
        // special case.
        starts.push_back(uint32_t(flat.size()));
        const size_t chains = starts.size() - 1;
        out->items = static_cast<T3DPOLY*>(std::calloc(chains, sizeof(T3DPOLY)));
        if (!out->items)
            return false;
        for (size_t c = 0; c < chains; ++c) {
            // The polyline is counted before its points are allocated. The array was zeroed, so a
            // release after a failure finds null where nothing has been allocated yet.
            T3DPOLY& poly = out->items[out->count++];
            poly.points = static_cast<T3DVECF*>(std::malloc(sizeof(T3DVECF) * (starts[c + 1] - starts[c])));
            if (!poly.points) {
                releasePolyList(*out);
                return false;
            }
            for (uint32_t k = starts[c]; k < starts[c + 1]; ++k)
                poly.points[poly.count++] = graph->points[flat[k]];
        }
        return true;
    } catch (const std::bad_alloc&) {
        releasePolyList(*out);
        return false;
    }
}

namespace {

// The tree's two questions answered by the height index in one pass: whether
// any triangle but t (unless the tree keeps it) meets the section, and the
// section segments of the candidates in the tree's order. False: ask the tree.
bool narrowByHeights(const C3DTriAABBTree& tree, TSECTOR& s, uint32_t t, bool withOwn, TGapScratch& scratch,
                     EGapStep& step)
{
    // Two separate rules: skipAny decides whether a hit on t itself counts as an obstacle being
    // there, skipCollected whether its cut is collected. With own cuts wanted, t alone leaves the
    // section as it is, but its cut blocks as soon as another triangle is hit.
    const bool skipAny = tree.skipOwn != 0;
    const bool skipCollected = !withOwn && skipAny;
    bool anyOther = false;
    uint32_t count = 0;
    const uint32_t room = tree.mesh.triangleCount;
    const double z = s.apex.z;
    const bool answered = scratch.heights->visitSectorHits(s, skipCollected, t, [&](uint32_t u, const double* cut, uint8_t code) {
        anyOther = anyOther || !(skipAny && u == t);
        // Code 2 stands for a cut that is a proper segment. Other hits still count for anyOther
        // but add nothing that could block an angle.
        if (code == 2 && count < room)
            scratch.segments[count++] = T3DSGM{{cut[0], cut[1], z}, {cut[2], cut[3], z}};
    });
    if (!answered)
        return false;
    step = anyOther ? narrowBySegments(tree.mesh, s, scratch, count) : EGapStep::ok;
    return true;
}

}  // namespace

// Narrows sections[t] in place, through the height index if there is one and it can answer,
// otherwise through the tree. The tree is first asked whether anything is hit at all, so a free
// section costs no collecting. Any result but ok leaves the section unchanged.
EGapStep narrowSection(const C3DTriAABBTree& tree, TSECTOR* sections, uint32_t t, bool withOwn,
                       TGapScratch& scratch)
{
    TSECTOR& s = sections[t];
    EGapStep step;
    if (scratch.heights && narrowByHeights(tree, s, t, withOwn, scratch, step))
        return step;
    if (!tree.anySectorHit(s, t))
        return EGapStep::ok;
    TIDXLIST& cand = scratch.candidates;
    cand.count = 0;
    const bool stored = withOwn ? tree.collectSectorHits(s, cand) : tree.collectSectorHitsSkip(s, t, cand);
    if (!stored)
        return EGapStep::candidates;
    return narrowByCandidates(tree.mesh, s, scratch);
}

// Cuts the collected triangles with the horizontal plane through the apex. Only those giving a
// real segment go on. The bound is the mesh's triangle count, for which the caller must have sized
// the buffers.
EGapStep narrowByCandidates(const T3DMESH& mesh, TSECTOR& s, TGapScratch& scratch)
{
    const TIDXLIST& cand = scratch.candidates;
    const double z = s.apex.z;
    uint32_t segCount = 0;
    for (uint32_t k = 0; k < cand.count && segCount < mesh.triangleCount; ++k) {
        const uint32_t u = cand.items[k];
        const T3DVECF tri[3] = {cornerOf(mesh, u, 0), cornerOf(mesh, u, 1), cornerOf(mesh, u, 2)};
        double cut[4];
        if (sectionTriangleZ(tri, z, cut) == 2)
            scratch.segments[segCount++] = T3DSGM{{cut[0], cut[1], z}, {cut[2], cut[3], z}};
    }
    return narrowBySegments(mesh, s, scratch, segCount);
}

// The common second half of both ways: welding, chaining, intervals, widest gap. Without segments
// or blocked intervals it returns ok and the section keeps its full width.
EGapStep narrowBySegments(const T3DMESH& mesh, TSECTOR& s, TGapScratch& scratch, uint32_t segCount)
{
    scratch.blocked = 0;
    if (segCount == 0)
        return EGapStep::ok;

    CGraph3d graph;
    if (weldSegments(T3DSGMLIST{scratch.segments, segCount}, graph.g) != 1)
        return EGapStep::weld;
    CPolyList3d polys;
    if (graph.g.pointCount && graph.g.segmentCount && !chainSegmentGraph(&graph.g, &polys.l))
        return EGapStep::chain;

    uint32_t blocked = 0;
    // An interval that is not used is overwritten by the next polyline, since blocked moves on
    // only after a success. Polylines of one point span no angle and are passed over.
    for (uint32_t k = 0; k < polys.l.count && blocked < mesh.triangleCount; ++k)
        if (polys.l.items[k].count >= 2 &&
            blockedInterval(polys.l.items[k], s.apex, s.from, s.to, scratch.intervals[blocked]))
            ++blocked;
    if (blocked == 0)
        return EGapStep::ok;

    // widestGap compares each interval only with the run before it, so the order is essential. The
    // last index is inclusive, and blocked is at least 1 here.
    heapSortXY(scratch.intervals, 0, blocked - 1);
    scratch.blocked = blocked;
    const T2DVECF best = widestGap(scratch.intervals, blocked, s.from, s.to);
    s.from = best.x;
    s.to = best.y;
    // The directions must follow the new angles. These may exceed 360 after a section through 0,
    // which makes no difference to sine and cosine.
    s.dirFrom = {std::cos(s.from * kDegToRad), std::sin(s.from * kDegToRad), 0.0};
    s.dirTo = {std::cos(s.to * kDegToRad), std::sin(s.to * kDegToRad), 0.0};
    return EGapStep::ok;
}

namespace {

// The triangles ts[0 .. n) as the tree's leaves list them.
std::vector<uint32_t> inLeafOrder(const C3DTriAABBTree& tree, const uint32_t* ts, uint32_t n)
{
    // place[t] is the position of triangle t among the leaves, so the sort compares two lookups
    // instead of searching the tree.
    std::vector<uint32_t> place(tree.mesh.triangleCount, 0);
    for (uint32_t k = 0; k < tree.leafCount; ++k)
        place[tree.leaves[k]->index] = k;
    std::vector<uint32_t> order(ts, ts + n);
    std::sort(order.begin(), order.end(), [&](uint32_t i, uint32_t j) { return place[i] < place[j]; });
    return order;
}

}  // namespace

// Works off positions begin to end of the list and returns a status. It stops at the first
// failure, with the sections before it already narrowed.
int freeGapWorker(TUcWork* work, TSECTOR* sections)
{
    try {
        const T3DMESH& mesh = work->mesh;
        if (!mesh.vertices || !mesh.triangles || mesh.triangleCount == 0)
            return kWorkerNoMesh;
        if (!work->tree)
            return kWorkerNoTree;
        if (!sections)
            return kWorkerNoSections;
        const uint32_t n = mesh.triangleCount;
        TGapScratch scratch;
        if (!allocIdxList(scratch.candidates, n))
            return kWorkerNoMemory;
        scratch.segments = static_cast<T3DSGM*>(std::malloc(sizeof(T3DSGM) * n));
        if (!scratch.segments)
            return kWorkerNoSegments;
        scratch.intervals = static_cast<T2DVECF*>(std::malloc(sizeof(T2DVECF) * n));
        if (!scratch.intervals)
            return kWorkerNoIntervals;
        C3DTriHeightIndex own;
        scratch.heights = work->heights;
        // With a decision only the few unsure triangles are narrowed: the tree answers them.
        if (!scratch.heights && !work->decision && work->end - work->begin >= kHeightIndexFrom &&
            own.build(*work->tree))
            scratch.heights = &own;
        // Each section is decided on its own; in the tree's leaf order one
        // decision's walk goes down much the same nodes as the last one's.
        std::vector<uint32_t> order;
        if (work->decision) {
            try {
                order = inLeafOrder(*work->tree, work->triangles.items + work->begin, work->end - work->begin);
            } catch (const std::bad_alloc&) {
                order.clear();  // the list's own order gives the same sections
            }
        }
        CStageSteps steps(work->progress);
        for (uint32_t pos = work->begin; pos < work->end; ++pos, steps.step()) {
            const uint32_t t = order.empty() ? work->triangles.items[pos] : order[pos - work->begin];
            // True means that the decision has settled this section and the costly narrowing is
            // left out.
            if (work->decision && work->decision->apply(*work->tree, sections[t], t))
                continue;
            switch (narrowSection(*work->tree, sections, t, false, scratch)) {
            case EGapStep::ok: break;
            case EGapStep::candidates: return kWorkerNoMemory;
            case EGapStep::weld: return kWorkerWeld;
            case EGapStep::chain: return kWorkerChain;
            }
        }
        return kWorkerDone;
    } catch (const std::bad_alloc&) {
        // Out of memory inside a kernel routine (the only throw there): the
        // worker reports, never throws, as it may run on a thread of its own.
        return kWorkerNoMemory;
    }
}

// The status goes into the record and not through the return value. runWorkers reads it only after
// the join, so it needs no lock.
void* freeGapThread(void* arg)
{
    auto* work = static_cast<TUcWork*>(arg);
    work->status = freeGapWorker(work, work->sections);
    return nullptr;
}

// Number of slices of n / nThreads triangles, plus one for a remainder. It can exceed the number
// of threads asked for: 100 triangles on 3 threads give slices of 33 and a fourth with 1. n must
// be at least nThreads, or the second division is by zero.
uint32_t sliceCount(uint32_t n, uint32_t nThreads)
{
    const uint32_t per = n / nThreads;
    const uint32_t full = n / per;
    return full + (n - full * per > 0 ? 1 : 0);
}

namespace {

struct CWorkRecords
{
    TUcWork* work = nullptr;
    pthread_t* handles = nullptr;
    ~CWorkRecords()
    {
        std::free(work);
        std::free(handles);
    }
};

}  // namespace

namespace {

// Two slices must never share a triangle: the list without repeats, in order.
std::vector<uint32_t> distinctTriangles(const TIDXLIST& list, uint32_t triangleCount)
{
    std::vector<uint32_t> distinct;
    distinct.reserve(list.count);
    std::vector<uint8_t> seen(triangleCount, 0);
    for (uint32_t i = 0; i < list.count; ++i) {
        const uint32_t t = list.items[i];
        if (!seen[t]) {
            seen[t] = 1;
            distinct.push_back(t);
        }
    }
    return distinct;
}

// The slices take runs of the list in turn: the cost of a triangle follows
// its place on the mesh, and one slice of a single stretch could hold most
// of it. Each triangle is narrowed on its own, so any arrangement gives
// the same sections. Slice k holds positions [k * per, its end).
std::vector<uint32_t> dealRuns(const std::vector<uint32_t>& distinct, uint32_t count, uint32_t per)
{
    const uint32_t n = uint32_t(distinct.size());
    std::vector<uint32_t> dealt(n);
    std::vector<uint32_t> fill(count), end(count);
    for (uint32_t k = 0; k < count; ++k) {
        fill[k] = k * per;
        // The last slice ends at n, so the capacities add up to exactly n. Some slice thus has
        // room as long as triangles are left, and the loop below ends.
        end[k] = k + 1 < count ? fill[k] + per : n;
    }
    constexpr uint32_t kRun = 32;
    for (uint32_t i = 0, k = 0; i < n; k = (k + 1) % count) {
        if (fill[k] == end[k])
            continue;
        // With 100 triangles and slices of 33, 33, 33 and 1 the first three take runs of 32. The
        // fourth takes number 96, and 97 to 99 fill the one free place in each of the first three.
        const uint32_t take = std::min({kRun, end[k] - fill[k], n - i});
        std::copy(distinct.begin() + i, distinct.begin() + i + take, dealt.begin() + fill[k]);
        fill[k] += take;
        i += take;
    }
    return dealt;
}

// Starts a worker per record and joins every started one before the records
// go; a refused join is retried once directly so that no worker outlives
// the stage.
void runWorkers(CWorkRecords& rec, uint32_t count, const TThreadCodes& codes)
{
    uint32_t started = 0;
    int failure = 0;
    for (; started < count; ++started)
        if (ucThreadCreate(&rec.handles[started], nullptr, freeGapThread, &rec.work[started]) != 0) {
            failure = codes.create;
            break;
        }
    // Only handles below started are valid. They are joined even after a failed start, because
    // those workers still use the records and the list.
    for (uint32_t k = 0; k < started; ++k)
        if (ucThreadJoin(rec.handles[k], nullptr) != 0) {
            pthread_join(rec.handles[k], nullptr);
            // The first failure is the one reported, so a failed start is not hidden by a join
            // that fails after it.
            if (failure == 0)
                failure = codes.join;
        }
    if (failure != 0)
        throw failure;
    for (uint32_t k = 0; k < count; ++k)
        if (rec.work[k].status != kWorkerDone)
            throw codes.workerFailed;
}

}  // namespace

// Narrows the sections of the listed triangles on several threads, or on the calling one when
// there are fewer triangles than threads. It returns or throws only after all started workers have
// been joined. Sections narrowed before a failure stay narrowed.
void runGapThreads(const TIDXLIST& list, const T3DMESH& mesh, const C3DTriAABBTree& tree,
                   TSECTOR* sections, uint32_t nThreads, const TThreadCodes& codes,
                   const CGapDecision* decision, CStageProgress* progress)
{
    if (nThreads == 0)
        throw codes.noThreads;
    if (list.count < nThreads) {
        stageExpect(progress, list.count);
        TUcWork w{0, list.count, list, mesh, &tree, sections, 0, nullptr, decision, progress};
        if (freeGapWorker(&w, sections) != kWorkerDone)
            throw codes.inlineFailed;
        return;
    }
    std::vector<uint32_t> distinct = distinctTriangles(list, mesh.triangleCount);
    const TIDXLIST slices{distinct.data(), uint32_t(distinct.size()), uint32_t(distinct.size())};
    const uint32_t n = slices.count;
    stageExpect(progress, n);
    // Dropping repeats may have left fewer triangles than threads, so the size is tested again.
    // From here on n is at least nThreads and a slice holds at least one triangle.
    if (n < nThreads) {
        TUcWork w{0, n, slices, mesh, &tree, sections, 0, nullptr, decision, progress};
        if (freeGapWorker(&w, sections) != kWorkerDone)
            throw codes.inlineFailed;
        return;
    }
    const uint32_t per = n / nThreads;
    if (per == 0)
        throw codes.zeroSlice;
    const uint32_t count = sliceCount(n, nThreads);

    CWorkRecords rec;
    rec.work = static_cast<TUcWork*>(std::calloc(count, sizeof(TUcWork)));
    if (!rec.work)
        throw codes.records;
    rec.handles = static_cast<pthread_t*>(std::calloc(count, sizeof(pthread_t)));
    if (!rec.handles)
        throw codes.handles;
    std::vector<uint32_t> dealt = dealRuns(distinct, count, per);
    // The records refer to this array without owning it. It has to live until the joins in
    // runWorkers are done.
    const TIDXLIST arranged{dealt.data(), n, n};
    // One index for all slices, built before they start and only read.
    C3DTriHeightIndex heights;
    // With a decision few triangles are expected to need narrowing, so no index is built. If the
    // build fails the workers get null, and one with a large enough slice tries to build its own.
    const bool indexed = !decision && n >= kHeightIndexFrom && heights.build(tree);
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t b = k * per;
        rec.work[k] = TUcWork{b, k + 1 < count ? b + per : n, arranged, mesh, &tree, sections, 0,
                              indexed ? &heights : nullptr, decision, progress};
    }
    runWorkers(rec, count, codes);
}
