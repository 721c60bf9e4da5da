// Union of two edge polygons over vertices welded by exact coordinates.
#pragma once

#include "edgePoly.h"

// a becomes a's edges, then b's, over welded vertices (indices by first
// appearance); edges whose ends weld together are dropped, duplicates stay;
// labels only when both have them. False on an allocation failure, with a
// unchanged.
bool mergeEdgePolys(T2DEPOLY& a, const T2DEPOLY& b);
