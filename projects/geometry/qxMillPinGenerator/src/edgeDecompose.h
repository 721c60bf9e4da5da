// Cutting an edge polygon into pieces: connected components, consistently
// directed chains, point sequences and subsets of edges; and grouping of
// equal values (edges by label). Adjacency is by vertex index. Output arrays
// come from new[] and belong to the caller; a failed operation leaves
// nothing allocated behind.
#pragma once

#include <cstdint>

#include "edgePoly.h"

// One edge polygon per connected component, in order of each component's
// lowest edge, points welded by exact coordinates; edges whose two indices
// are equal are dropped. Out values null and 0 on failure.
bool edgePolyComponents(const T2DEPOLY& in, T2DEPOLY** out, uint32_t* count);
// Reverses edges so that each component follows its first edge's direction.
bool orientEdgeChains(T2DEPOLY& e);
// Point sequences: open chains from their first vertex, then closed loops
// and isolated vertices. Out values null and 0 on failure.
bool edgePolyChains(const T2DEPOLY& in, T2DPOLY** out, uint32_t* count);
// out := the given edges (repeats kept) over welded points, with their labels.
// out is zeroed first, not freed. False for a missing or out-of-range index.
bool edgePolySubset(const T2DEPOLY& in, T2DEPOLY& out, const uint32_t* indices, uint32_t n);

// Groups positions by value, groups numbered by first appearance; four
// malloc'ed arrays (lists[0] owns the position block). 0; -1 without values;
// -2 when an array cannot be allocated (all outputs null or 0).
int groupEqualValues(const int32_t* values, uint32_t n, int32_t*** lists, int32_t** groupValues,
                     uint32_t** sizes, uint32_t* groupCount);
void freeGroups(int32_t** lists, int32_t* groupValues, uint32_t* sizes);
