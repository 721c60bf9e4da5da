// The pin generator's own point and vector primitives and sort comparisons;
// the common ones (sum, difference, scaling, dot, distances, lessXY) are the
// kernel's.
#pragma once

#include "geokernel/gkRecords.h"

// v := s v; returns the new x.
double scaleInPlace(T2DVECF& v, double s);
// v := v + w; returns the new x.
double addInPlace(T2DVECF& v, const T2DVECF& w);
double length2d(const T2DVECF& v);
// v turned by +90 degrees.
T2DVECF& perpendicular2d(T2DVECF& out, const T2DVECF& v);
// v / |v|; v itself when its length is 0.
T2DVECF& normalize2d(T2DVECF& out, const T2DVECF& v);
// Counter-clockwise angle from direction a to direction b, in (0, 360]:
// equal directions give 360.
double ccwAngleDeg(const T2DVECF& a, const T2DVECF& b);
// (p - o) . perpendicular(v): positive when p lies left of the direction.
double sideOfRay(const T2DVECF& p, const T2DVECF& o, const T2DVECF& v);
// m = {a, b, c, d} in row order.
double det2x2(const double m[4]);
// False (x untouched) when the determinant is 0.
bool solve2x2(const double m[4], const double r[2], double x[2]);
double maxOf(double a, double b);
double minOf(double a, double b);
// Sort comparisons on records that start with two doubles (x, y).
bool greaterProduct(const T2DVECF& r, const T2DVECF& s);
bool lessFirst(const double* r, const double* s);
bool lessXYOrder(const T2DVECF& r, const T2DVECF& s);
