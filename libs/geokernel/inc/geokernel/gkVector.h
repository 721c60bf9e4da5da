// Vector arithmetic, one-character point classifications, the closest point
// on a segment, a ray cast in the ray's own frame and a comparator sort.
#pragma once

#include <cstdint>

#include "geokernel/gkBox2d.h"
#include "geokernel/gkBox3d.h"
#include "geokernel/gkCircle.h"
#include "geokernel/gkFrames.h"
#include "geokernel/gkRecords.h"

// Results go to the first argument; aliasing an input is allowed.
void add2d(T2DVECF& r, const T2DVECF& a, const T2DVECF& b);
void add3d(T3DVECF& r, const T3DVECF& a, const T3DVECF& b);
void sub2d(T2DVECF& r, const T2DVECF& a, const T2DVECF& b);
void sub3d(T3DVECF& r, const T3DVECF& a, const T3DVECF& b);
void scale2d(T2DVECF& r, double s, const T2DVECF& v);
void scale3d(T3DVECF& r, double s, const T3DVECF& v);
// r = v when s is 0.
void divide2d(T2DVECF& r, const T2DVECF& v, double s);
void divide3d(T3DVECF& r, const T3DVECF& v, double s);
void addInPlace3d(T3DVECF& v, const T3DVECF& w);
void subInPlace3d(T3DVECF& v, const T3DVECF& w);
void scaleInPlace3d(T3DVECF& v, double s);
double dot2d(const T2DVECF& a, const T2DVECF& b);
double dot3d(const T3DVECF& a, const T3DVECF& b);
void cross3d(T3DVECF& r, const T3DVECF& a, const T3DVECF& b);
double length3d(const T3DVECF& v);
// A zero vector stays as it is.
void normalize2d(T2DVECF& v);
void normalize3d(T3DVECF& v);
// Direction angle in degrees, in [0, 360).
double angleDeg2d(const T2DVECF& v);
// With a NaN the second argument wins.
double max2(double a, double b);
double min2(double a, double b);
double max3(double a, double b, double c);
double min3(double a, double b, double c);

// '+' left of a->b, '-' right, 'a'/'b' on an end point, '1' on the segment,
// '<' on the line before a, '>' beyond b. Plain and robust side decision.
char classifyPointOnSegment(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b);
char classifyPointOnSegmentExact(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b);
// '1' inside, 'r' on the boundary, '0' outside, '?' degenerate shape.
char classifyPointInTriangle(const T2DVECF& p, const T2DVECF& t0, const T2DVECF& t1,
                             const T2DVECF& t2);
char classifyPointInQuad(const T2DVECF& p, const T2DVECF& q0, const T2DVECF& q1,
                         const T2DVECF& q2, const T2DVECF& q3);
// Reads from, to and the apex's x and y.
char classifyPointInSector(const T2DVECF& p, const TSECTOR& sector);
// Robust; see exactinit.
char classifyPointInCircle(const T2DVECF& p, const C2DCIRC& circle);
char classifyPointInBox3d(const T3DVECF& p, const C3DAABB& box);
bool boxInCircle(const C2DAABB& box, const C2DCIRC& circle);
bool boxInSector(const C2DAABB& box, const TSECTOR& sector);
bool intervalInside(const double a[2], const double b[2]);

T2DVECF closestPointOnSegment2d(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b);

T3DVECF pointToFrame(const TFRAME& frame, const T3DVECF& p);
void triangleToFrame(const TFRAME& frame, const T3DVECF in[3], T3DVECF out[3]);
T3DVECF pointFromFrame(const TFRAME& frame, const T3DVECF& q);

// '-' hit ahead of the origin, '+' behind, 'x' at the origin, 'l' the ray
// lies in the triangle's plane, '0' miss, '?' undefined height. hit gets the
// world point (meaningless after a miss outside the triangle).
char rayTriangleSide(const T3DVECF triangle[3], const T3DVECF& origin, const T3DVECF& direction,
                     T3DVECF& hit);

// Sorts items[first .. last] (inclusive) with a less-than callback; not stable.
void sortByComparator(uint64_t* items, int64_t first, int64_t last,
                      bool (*less)(uint64_t a, uint64_t b));
