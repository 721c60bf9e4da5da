// Compressed neighbour lists: for every point of a segment graph the segments
// that touch it, for every mesh vertex the triangles that use it, and for
// every triangle the triangles sharing an edge with it ("t2t").
//
// Each result holds three C-heap blocks: lists, counts and the shared buffer
// at lists[0]. Even a result over zero elements, or with no entries, carries
// one list slot and a buffer, so releaseIncidence can always reach it.
#pragma once

#include "geokernel/gkRecords.h"

// 0, or -1 no pairs pointer, -2 pointer array, -3 count array, -4 shared
// buffer, -5 a pair names a point at or beyond pointCount.
int pointSegmentIncidence(const T2DPSLG& graph, TINCIDENCE& out);
int pointSegmentIncidence(const T3DPSLG& graph, TINCIDENCE& out);

// 0, or -1 no triangles pointer, -2 pointer array, -3 count array, -4 shared
// buffer, -5 a triangle names a vertex at or beyond vertexCount.
int vertexTriangleIncidence(const T3DMESH& mesh, TINCIDENCE& out);

// 0, or -1 no triangles pointer, -2 vertexTriangleIncidence failed, -3
// pointer array, -4 count array, -5 shared buffer, -6 more neighbours than
// 32-bit counts can hold.
int triangleAdjacency(const T3DMESH& mesh, TINCIDENCE& out);
