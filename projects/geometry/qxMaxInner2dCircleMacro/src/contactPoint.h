// Curvature of a closed contour around an arc length: the flatness measure
// that picks the contact point.
#pragma once

#include <cstdint>

#include "geokernel/gkRecords.h"

// Eigenvalues (larger first) and unnormalised eigenvectors of
// [[a, m01], [m10, b]]; false when none can be formed.
bool eigen2x2(double a, double m01, double m10, double b, double lambda[2], T2DVECF vec[2]);
// Centroid and normal of the least-squares line through m points: 0, -1
// without points, -2 for m <= 2, -3 when the eigenvectors fail.
int32_t fitLine2d(const T2DVECF* points, uint32_t m, T2DVECF& centroid, T2DVECF& normal);
// Twice the parabola coefficient of seven samples 0.05 apart around t;
// DBL_MAX when the fit fails.
double contourCurvature(const T2DPOLY& polygon, const double* table, double t);
