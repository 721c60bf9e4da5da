// Frames and planes, closed intervals (the angle ranges of milling
// sections) and the kernel's two sorts.
#pragma once

#include <cstdint>

#include "geokernel/gkRecords.h"

struct TPLANE
{
    T3DVECF p;  // a point of the plane
    T3DVECF n;  // its normal
};

// Right-handed: u x w = n; u and w span the plane.
struct TFRAME
{
    T3DVECF u;
    T3DVECF w;
    T3DVECF n;
    T3DVECF origin;
};

#pragma pack(push, 4)
struct TKEYIDX
{
    double key;
    uint32_t index;
};
#pragma pack(pop)

static_assert(sizeof(TPLANE) == 48);
static_assert(sizeof(TFRAME) == 96);
static_assert(sizeof(TKEYIDX) == 12);

// Frame with n as its third axis (n need not be unit length) at p. A zero
// normal gives the identity frame at the world origin.
bool frameFromNormal(const TPLANE& plane, TFRAME& out);
bool frameFromPlane(const TPLANE& plane, TFRAME& out);
bool normalisePlane(const TPLANE& plane, TPLANE& out);
// (a, unit normal of (b - a) x (c - a)); zero normal for a degenerate triangle.
bool planeOfTriangle(const T3DVECF& a, const T3DVECF& b, const T3DVECF& c, TPLANE& out);
// DBL_MAX for a zero normal.
double signedPlaneDistance(const T3DVECF& q, const TPLANE& plane);

// Intervals are two doubles in either order; touching ends overlap.
bool intervalsOverlap(const double a[2], const double b[2]);
bool intervalIntersection(const double a[2], const double b[2], double out[2]);

// Sort positions lo .. hi inclusive; neither sort is stable.
void heapSortXY(T2DVECF* items, uint32_t lo, uint32_t hi);
void quickSortByKey(TKEYIDX* items, uint32_t lo, uint32_t hi);
