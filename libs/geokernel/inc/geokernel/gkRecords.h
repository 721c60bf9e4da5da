// The kernel's routines that clear, size, release and compare the flat records, and the
// kernel's own compressed incidence lists. Callers of the flat interfaces need only the records.
#pragma once

#include <cstddef>
#include <cstdint>
#include "flatRecords/flatRecords.h"

// Compressed per-element index lists: lists[k] points into one shared buffer
// that starts at lists[0]; counts[k] entries belong to element k.
struct TINCIDENCE
{
    uint32_t** lists;
    uint32_t* counts;
};

static_assert(sizeof(TINCIDENCE) == 16);

// Init routines only zero; release a filled record before initialising it again.
void initMesh(T3DMESH& m);
void initGraph(T2DPSLG& g);
void initGraph(T3DPSLG& g);
void initArray(T2DPOLY& a);
void initArray(T3DPOLY& a);
void initArray(T2DPOLYLIST& a);
void initArray(T3DPOLYLIST& a);
void initArray(T3DSGMLIST& a);
void initIdxList(TIDXLIST& l);
void initIdxList(TIDXLISTS& l);
void initIdxList(TINCIDENCE& l);

// Release routines accept zeroed and partly filled records and leave them zeroed.
void releaseMesh(T3DMESH& m);
void releaseGraph(T2DPSLG& g);
void releaseGraph(T3DPSLG& g);
void releasePolyList(T2DPOLYLIST& l);
void releasePolyList(T3DPOLYLIST& l);
void releaseIdxLists(TIDXLISTS& l);
void releaseIdxList(TIDXLIST& l);
void releaseArray(T2DPOLY& a);
void releaseArray(T3DPOLY& a);
void releaseArray(T2DPOLYLIST& a);
void releaseArray(T3DPOLYLIST& a);
void releaseArray(T3DSGMLIST& a);
void releaseIncidence(TINCIDENCE& inc);

// Sizing routines: arrays come from the C runtime heap; an allocation failure
// raises std::bad_alloc after undoing what was allocated.
bool allocGraph(T2DPSLG& g, uint32_t pointCount, uint32_t segmentCount);
bool allocSgmArray(T3DSGMLIST& a, uint32_t count);
bool allocIdxList(TIDXLIST& l, uint32_t capacity);

// Exact comparisons: no tolerance; NaN compares neither equal nor less.
// Inline: the weld trees and the section cuts call them in their inner loops.
inline bool equal2d(const T2DVECF& a, const T2DVECF& b) { return a.x == b.x && a.y == b.y; }
inline bool equal3d(const T3DVECF& a, const T3DVECF& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
inline bool lessXY(const T2DVECF& a, const T2DVECF& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); }
inline bool lessXYZ(const T3DVECF& a, const T3DVECF& b)
{
    return a.x < b.x || (a.x == b.x && (a.y < b.y || (a.y == b.y && a.z < b.z)));
}

// Every vertex index of the mesh's triangles is below its vertex count.
bool triangleIndicesInRange(const T3DMESH& m);

// Stage "conv": every contour of at least 3 points becomes a closed ring of the
// graph (a repeated closing point is dropped). False when no contour is usable.
bool contoursToGraph(const T2DPOLYLIST& contours, T2DPSLG& graph);
