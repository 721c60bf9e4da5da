// Free milling-section gap: narrows a triangle's section to the widest
// angular range its own mesh leaves free, inline or over POSIX threads.
#pragma once

#include <pthread.h>

#include <cstdint>

#include "geokernel/gkHeightIndex.h"
#include "geokernel/gkRecords.h"
#include "geokernel/gkTriTree.h"
#include "ucGapDecide.h"

class CStageProgress;

// One slice of the triangle list for one worker.
struct TUcWork
{
    uint32_t begin;
    uint32_t end;  // exclusive
    TIDXLIST triangles;
    T3DMESH mesh;
    const C3DTriAABBTree* tree;
    TSECTOR* sections;
    int status;  // the worker's result, read after the join
    const C3DTriHeightIndex* heights;  // shared by the slices; null: the worker builds its own
    const CGapDecision* decision;      // the division's share decision; null: narrow every section
    CStageProgress* progress;          // counts the slice's triangles done; null: not counted
};

// Splits a graph into polylines by a depth-first walk from each open end,
// then from each remaining point on a closed loop. False on missing points
// or exhausted memory; a graph without segments gives one-point polylines.
bool chainSegmentGraph(const T3DPSLG* graph, T3DPOLYLIST* out);

// Whether an angle lies in the section [a, b] (b < a wraps), as the pairs of
// blockedInterval take it.
bool angleInSection(double angle, double a, double b);
// The interval [lo, hi] two consecutive points at angles al and be block in
// [a, b]: false when either lies outside; when the section wraps, angles up
// to b count past 360.
bool pairInterval(double al, double be, double a, double b, double& lo, double& hi);
// The blocked interval [x, y] of one polyline seen from apex within the
// section [a, b] (b < a wraps; angles past 360 are kept); false when none.
bool blockedInterval(const T3DPOLY& poly, const T3DVECF& apex, double a, double b, T2DVECF& out);
// Widest free gap of [a, b] beside n >= 1 blocked intervals sorted ascending;
// the earlier gap wins on equal widths.
T2DVECF widestGap(const T2DVECF* blocked, uint32_t n, double a, double b);

// Whether a narrowed section keeps more than least of the span free, as
// the division decides; a section left wrapping is unwrapped in place.
bool keepsFreeShare(TSECTOR& s, double span, double least);

// Scratch a worker sizes once by the triangle count.
struct TGapScratch
{
    TIDXLIST candidates{};
    T3DSGM* segments = nullptr;
    T2DVECF* intervals = nullptr;  // blocked [x, y]
    uint32_t blocked = 0;          // intervals of the last narrowing, sorted
    const C3DTriHeightIndex* heights = nullptr;  // when set, finds the candidates in place of the tree
    ~TGapScratch();
};

// Codes of one narrowing: 0, or the failing step (weld, chain).
enum class EGapStep { ok, candidates, weld, chain };

// Narrows s by the candidate triangles in scratch.candidates, in their order.
EGapStep narrowByCandidates(const T3DMESH& mesh, TSECTOR& s, TGapScratch& scratch);
// Narrows s by the first count section segments in scratch.segments.
EGapStep narrowBySegments(const T3DMESH& mesh, TSECTOR& s, TGapScratch& scratch, uint32_t count);

// Lists shorter than this narrow with the tree alone: the height index costs
// about as much to build as a few dozen queries.
constexpr uint32_t kHeightIndexFrom = 64;

// Narrows sections[t] in place. withOwn: the triangle's own cut takes part
// (the inline method of the division), else the tree's own-skip applies.
EGapStep narrowSection(const C3DTriAABBTree& tree, TSECTOR* sections, uint32_t t, bool withOwn,
                       TGapScratch& scratch);

// What the free-gap worker answers (TUcWork::status); the stage that runs
// it turns a failure into a code of its own.
enum EWorkerStatus : int
{
    kWorkerDone = 0,
    kWorkerNoMesh = -1,
    kWorkerNoTree = -2,
    kWorkerNoSections = -3,
    kWorkerNoMemory = -4,  // the candidate list, or any allocation on the way
    kWorkerNoSegments = -5,
    kWorkerNoIntervals = -6,
    kWorkerWeld = -7,
    kWorkerChain = -8,
};

// An EWorkerStatus; never throws.
int freeGapWorker(TUcWork* work, TSECTOR* sections);
void* freeGapThread(void* arg);

// Codes a caller gives the threaded run (get_div and get_opt number them apart).
struct TThreadCodes
{
    int noThreads;     // n_thr 0
    int inlineFailed;  // inline worker returned non-zero
    int zeroSlice;
    int records;
    int handles;
    int create;
    int join;
    int workerFailed;  // some threaded worker returned non-zero
};

// Runs the worker over the list: inline when it is shorter than nThreads,
// else over slices of a repeat-free copy on threads, all joined before it
// returns. Throws the caller's code.
// A decision, when given, stands in for the narrowing where it is sure.
// Progress, when given, expects every triangle before any worker starts.
void runGapThreads(const TIDXLIST& list, const T3DMESH& mesh, const C3DTriAABBTree& tree,
                   TSECTOR* sections, uint32_t nThreads, const TThreadCodes& codes,
                   const CGapDecision* decision = nullptr, CStageProgress* progress = nullptr);

// Slice count of the partition (n >= nThreads >= 1).
uint32_t sliceCount(uint32_t n, uint32_t nThreads);

// Test seams: thread creation and join.
extern int (*ucThreadCreate)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
extern int (*ucThreadJoin)(pthread_t, void**);
