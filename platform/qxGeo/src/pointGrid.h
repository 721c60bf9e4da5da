// The earliest point within a tolerance among the points made so far, found through a grid of
// cells a few tolerances wide.
#pragma once
#include <cstdint>
#include <vector>
#include "qxGeo/point3d.h"
#include "zeroedTable.h"

namespace qxGeo::detail {

class pointGrid {
public:
    pointGrid() = default;
    // tolerance > 0; room for up to capacity points, so the grid never grows.
    pointGrid(double tolerance, size_t capacity);

    // The smallest index of a filed point within the tolerance of p (Euclidean, inclusive),
    // else UINT32_MAX. pts holds the filed points by index.
    uint32_t earliestWithin(const point3d* pts, point3d p) const;
    // Files pts[index]; indices arrive in increasing order.
    void insert(const point3d* pts, uint32_t index);

private:
    // A slot names the newest point in its cell plus one (zero: empty), whose coordinates give
    // the cell, and mNext chains the older ones.
    struct slot { uint32_t tag, ref; };

    double mTol = 0;
    double mCell = 0;
    zeroedTable<slot> mCells;
    std::vector<uint32_t> mNext;
};

} // namespace qxGeo::detail
