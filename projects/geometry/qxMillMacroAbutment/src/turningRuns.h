// The steps of the abutment point: resampling, turning angles and runs of
// similar angles. Each may throw std::bad_alloc.
#pragma once

#include <cstdint>
#include <vector>

#include "geokernel/gkRecords.h"

// Points of the closed polygon with every segment longer than step cut into
// the fewest power-of-two parts (at least 2) no longer than step. False when
// that would give more than maxPoints points.
bool resampleClosedPolyline(const T2DVECF* pts, uint32_t n, double step, uint32_t maxPoints,
                            std::vector<T2DVECF>& out);

// Counter-clockwise angle at each vertex from the edge to the next vertex to
// the edge to the previous one, degrees in [0, 360).
std::vector<double> turningAnglesDeg(const std::vector<T2DVECF>& pts);

// A run label per vertex: vertices seeded by ascending local spread grow
// forward, then backward, while the run's standard deviation stays below
// threshold.
std::vector<uint32_t> clusterRuns(const std::vector<double>& angles, double threshold);
