// A few near pairs of points that hold a shortest tree over them.
#pragma once
#include <cstdint>
#include <vector>
#include "qxGeo/point2d.h"

namespace qxdental {

struct nearPair {
    double squaredLength;
    uint32_t a, b;  // indices into the points, a < b
};

// For each point the nearest other point in each of eight sectors of 45 degrees around it, the
// pairs of points in different groups, each once, shortest first. Of every pair of points the
// shorter path over these pairs and over the groups has no longer step than the pair itself (a
// sector narrower than 60 degrees sees to that), so a shortest tree over the groups, the points
// of a group joined from the start, takes its steps from these pairs. About n log n for n points.
std::vector<nearPair> sectorNeighbours(const std::vector<qxGeo::point2d>& points, const std::vector<uint32_t>& group);

} // namespace qxdental
