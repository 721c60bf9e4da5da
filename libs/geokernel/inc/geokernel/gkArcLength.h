// Arc-length parametrisation of closed and open polylines (length tables and
// the point at a length, with their one-line diagnostics on standard
// output), nearest points on polylines and the first hit of a ray on a
// closed polygon. A closed polyline does not repeat its first point. Length
// tables come from new[]; the caller releases them with delete[]. "No
// result" is the point (DBL_MAX, DBL_MAX) or the distance DBL_MAX.
#pragma once

#include <cstdint>

#include "geokernel/gkRecords.h"

// n + 1 entries, the last one the perimeter (closing segment included).
// Without points returns 0 and leaves table alone; a failed allocation
// returns 0 with table null.
double closedPolylineArcLengths(const T2DPOLY& poly, double*& table);
// The point at arc length *t from point 0, in either direction (wrapped).
T2DVECF& closedPolylinePointAt(T2DVECF& out, const T2DPOLY& poly, const double* table, const double* t);
// n entries, the last one the total length.
double polylineArcLengths(const T2DPOLY& poly, double*& table);
// Lengths outside [0, total] give the nearer end point.
T2DVECF& polylinePointAt(T2DVECF& out, const T2DPOLY& poly, const double* table, const double* t);

// Nearest point to q on the closed polyline (edge i runs from point i to
// point i + 1 mod n) or on the open one; the first minimum wins.
double closestPointOnClosedPolyline(const T2DVECF& q, const T2DPOLY& poly, T2DVECF& nearest, uint32_t& edge);
double closestPointOnPolyline(const T2DVECF& q, const T2DPOLY& poly, T2DVECF& nearest, uint32_t& segment);
double distancePointPolyline(const T2DVECF& q, const T2DPOLY& poly);
// ray[0] origin, ray[1] direction (any length). The nearest hit ahead of the
// origin along the direction; false when none.
bool rayPolygonFirstHit(const T2DVECF ray[2], const T2DPOLY& poly, T2DVECF& hit, uint32_t& edge);
