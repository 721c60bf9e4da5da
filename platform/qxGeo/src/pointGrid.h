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

    // The earliest filed point within the tolerance of p (Euclidean, inclusive); when there is
    // none, p is filed as point `fresh` and fresh returned. pts holds the filed points by index;
    // fresh is one past the last. The slots that a search around `later` will read are asked for
    // meanwhile: they are spread over the whole table, so a search that waits for them waits on
    // memory.
    uint32_t pointFor(const point3d* pts, point3d p, uint32_t fresh, point3d later);

private:
    // A slot names the newest point in its cell plus one (zero: empty), whose coordinates give
    // the cell, and mNext chains the older ones.
    struct slot { uint32_t tag, ref; };
    struct found {
        size_t slot;
        uint32_t tag;
    };

    found slotOf(const point3d* pts, const int64_t cell[3]) const;

    double mTol = 0;
    double mCell = 0;
    zeroedTable<slot> mCells;
    std::vector<uint32_t> mNext;
};

} // namespace qxGeo::detail
