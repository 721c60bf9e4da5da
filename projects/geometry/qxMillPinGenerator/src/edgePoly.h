// Edge polygons (points, index pairs and optional edge labels), segments and
// the small operations on them and on plain point polygons. Arrays come from
// new[] and go with delete[], except the malloc'ed incidence lists.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geokernel/gkRecords.h"
#include "qxMillPinGenerator/pinRecords.h"

#pragma pack(push, 4)
struct T2DEPOLY
{
    T2DVECF* points;
    uint32_t pointCount;
    uint32_t* edges;  // first and second vertex index per edge
    uint32_t edgeCount;
    int32_t* edgeLabels;  // one per edge, or null
};
#pragma pack(pop)
static_assert(sizeof(T2DEPOLY) == 32 && offsetof(T2DEPOLY, pointCount) == 8 && offsetof(T2DEPOLY, edges) == 12 &&
              offsetof(T2DEPOLY, edgeCount) == 20 && offsetof(T2DEPOLY, edgeLabels) == 24);


// out zeroed, then n points and the edges (i, i + 1 mod n); false (out
// zeroed) when an array cannot be allocated.
bool polyToEdgePoly(const T2DPOLY& in, T2DEPOLY& out);
bool copyPoly(const T2DPOLY& in, T2DPOLY& out);
void initPoly(T2DPOLY& p);
bool allocPoly(T2DPOLY& p, uint32_t n);
bool reversePoly(T2DPOLY& p);
// Frees each entry's points and the array; false for a null array.
bool freePolyArray(T2DPOLY** array, uint32_t* count);
void initEdgePoly(T2DEPOLY& e);
void clearEdgePoly(T2DEPOLY& e);
bool freeEdgePolyArray(T2DEPOLY** array, uint32_t* count);
// Swaps the two indices of every edge; false without edges.
bool reverseEdges(T2DEPOLY& e);
// Every label := *value, allocating the labels when missing (an existing
// array is reused).
bool setEdgeLabels(T2DEPOLY& e, const int32_t* value);

// Signed areas, positive counter-clockwise.
double polyArea(const T2DPOLY& p);
double edgePolyArea(const T2DEPOLY& e);
int8_t polyOrientation(const T2DPOLY& p);
int8_t edgePolyOrientation(const T2DEPOLY& e);
// Mean of the vertices; (0, 0) without points.
T2DVECF& polyCentroid(T2DVECF& out, const T2DPOLY& p);
// {xmin, ymin, xmax, ymax}; no points leave the inverted empty box.
void polyBox(double out[4], const T2DPOLY& p);

// Compressed lists (malloc): per vertex the edges that use it, per edge the
// other edges that share a vertex index with it. 0, or a negative stage code.
int vertexEdgeIncidence(const uint32_t* pairs, uint32_t vertexCount, uint32_t edgeCount, uint32_t*** lists,
                        uint32_t** counts);
int edgeAdjacency(const uint32_t* pairs, uint32_t vertexCount, uint32_t edgeCount, uint32_t*** lists,
                  uint32_t** counts);
// Releases what the two routines above return.
void freeIncidenceLists(uint32_t** lists, uint32_t* counts);

// rows pointers into one block of rows x a x b bytes; null on failure.
void** allocRowMatrix(uint32_t rows, size_t a, size_t b);
void freeRowMatrix(void** rows);
