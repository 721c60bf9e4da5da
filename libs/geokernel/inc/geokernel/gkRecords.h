// Plain records of the geometry kernel and the routines that clear, size and
// release them. Records that cross a flat interface are packed to 4 bytes; their
// byte layout is part of those interfaces.
#pragma once

#include <cstddef>
#include <cstdint>

struct T2DVECF
{
    double x;
    double y;
};

struct T3DVECF
{
    double x;
    double y;
    double z;
};

#pragma pack(push, 4)

struct T3DMESH
{
    T3DVECF* vertices;
    uint32_t vertexCount;
    uint32_t* triangles;  // three vertex indices per triangle, in winding order
    uint32_t triangleCount;
};

struct T2DPOLY
{
    T2DVECF* points;
    uint32_t count;
};

struct T3DPOLY
{
    T3DVECF* points;
    uint32_t count;
};

struct T2DPOLYLIST
{
    T2DPOLY* items;
    uint32_t count;
};

struct T3DPOLYLIST
{
    T3DPOLY* items;
    uint32_t count;
};

// Sets of closed polygons on the flat interfaces: the list records under a
// second name.
using T2DPOLYSET = T2DPOLYLIST;
using T3DPOLYSET = T3DPOLYLIST;

struct T2DPSLG
{
    T2DVECF* points;
    uint32_t pointCount;
    uint32_t* pairs;  // two point indices per segment
    uint32_t segmentCount;
};

struct T3DPSLG
{
    T3DVECF* points;
    uint32_t pointCount;
    uint32_t* pairs;
    uint32_t segmentCount;
};

struct T3DSGM
{
    T3DVECF a;
    T3DVECF b;
};

struct T3DSGMLIST
{
    T3DSGM* items;
    uint32_t count;
};

struct TIDXLIST
{
    uint32_t* items;
    uint32_t count;
    uint32_t capacity;
};

struct TIDXLISTS
{
    TIDXLIST* items;
    uint32_t count;
    uint32_t capacity;
};

#pragma pack(pop)

// Compressed per-element index lists: lists[k] points into one shared buffer
// that starts at lists[0]; counts[k] entries belong to element k.
struct TINCIDENCE
{
    uint32_t** lists;
    uint32_t* counts;
};

// Milling section: the infinite horizontal wedge at apex.z between the rays
// apex + t*dirFrom and apex + t*dirTo, counter-clockwise from `from` to `to`.
// Its first four doubles double as a planar sector.
struct TSECTOR
{
    double from;
    double to;
    T3DVECF apex;
    T3DVECF dirFrom;
    T3DVECF dirTo;
    double length;
};

static_assert(sizeof(T2DVECF) == 16);
static_assert(sizeof(T3DVECF) == 24);
static_assert(sizeof(T3DMESH) == 24 && offsetof(T3DMESH, vertexCount) == 8 &&
              offsetof(T3DMESH, triangles) == 12 && offsetof(T3DMESH, triangleCount) == 20);
static_assert(sizeof(T2DPOLY) == 12 && offsetof(T2DPOLY, count) == 8);
static_assert(sizeof(T3DPOLY) == 12 && offsetof(T3DPOLY, count) == 8);
static_assert(sizeof(T2DPOLYLIST) == 12 && offsetof(T2DPOLYLIST, count) == 8);
static_assert(sizeof(T3DPOLYLIST) == 12 && offsetof(T3DPOLYLIST, count) == 8);
static_assert(sizeof(T2DPSLG) == 24 && offsetof(T2DPSLG, pointCount) == 8 &&
              offsetof(T2DPSLG, pairs) == 12 && offsetof(T2DPSLG, segmentCount) == 20);
static_assert(sizeof(T3DPSLG) == 24 && offsetof(T3DPSLG, pairs) == 12);
static_assert(sizeof(T3DSGM) == 48);
static_assert(sizeof(T3DSGMLIST) == 12 && offsetof(T3DSGMLIST, count) == 8);
static_assert(sizeof(TIDXLIST) == 16 && sizeof(TIDXLISTS) == 16);
static_assert(sizeof(TINCIDENCE) == 16);
static_assert(sizeof(TSECTOR) == 96);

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
bool equal2d(const T2DVECF& a, const T2DVECF& b);
bool equal3d(const T3DVECF& a, const T3DVECF& b);
bool lessXY(const T2DVECF& a, const T2DVECF& b);
bool lessXYZ(const T3DVECF& a, const T3DVECF& b);

// Every vertex index of the mesh's triangles is below its vertex count.
bool triangleIndicesInRange(const T3DMESH& m);

// Stage "conv": every contour of at least 3 points becomes a closed ring of the
// graph (a repeated closing point is dropped). False when no contour is usable.
bool contoursToGraph(const T2DPOLYLIST& contours, T2DPSLG& graph);
