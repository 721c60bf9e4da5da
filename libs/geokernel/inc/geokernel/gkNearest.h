// Nearest segment of a planar graph by a plain scan over all its segments.
#pragma once

#include <cstdint>

#include "geokernel/gkRecords.h"

// Smallest distance from p to a segment of the graph; index gets that
// segment's position (the first one on ties), 0xFFFFFFFF and DBL_MAX when the
// graph has no segments or names points beyond its pointCount.
double nearestSegment(const T2DVECF& p, const T2DPSLG& graph, uint32_t& index);
