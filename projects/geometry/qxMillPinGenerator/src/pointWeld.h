// Exact welding of planar points: one index per distinct coordinate pair,
// numbered in order of first appearance.
#pragma once

#include <cstdint>

#include "geokernel/gkAvl.h"

using TWeldVertex = CPair<T2DVECF, int32_t>;
using CPointWeld = AVLTree<TWeldVertex>;
static_assert(sizeof(TWeldVertex) == 20);

// The index of p, inserted with next (which then grows) when new. Throws
// std::bad_alloc when the tree cannot take the point.
int32_t weldPoint(CPointWeld& tree, const T2DVECF& p, int32_t& next);
// points[index] := key for every vertex of the tree; points must hold as many
// entries as indices were handed out. Throws std::bad_alloc.
void placeWeldedPoints(const CPointWeld& tree, int32_t vertexCount, T2DVECF* points);
