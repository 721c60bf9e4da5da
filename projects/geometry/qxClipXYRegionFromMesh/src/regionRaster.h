// The region raster: a quadtree that stores only the boundary cells of a
// polygon and marks whole empty blocks inside or outside once.
#pragma once

#include <cstdint>
#include <vector>

#include "geokernel/gkRecords.h"

struct TRegionGrid
{
    int32_t depth = 0;  // levels of the quadtree: size = 2^depth
    double cell = 0;
    double xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    int32_t size = 0;  // cells per side
};

constexpr int32_t kMaxGridSide = 1 << 20;

// The square grid over box {xmin, ymin, xmax, ymax} (already grown by a
// cell): side a power of two in cells, same centre. False when the cell is
// not positive and finite, the box not finite, or the side would exceed
// kMaxGridSide cells.
bool setUpRegionGrid(const double box[4], double cell, TRegionGrid& grid);

// Cells of the digital line from a to b, both ends included (Bresenham).
template <class Visit>
void rasteriseLine(int64_t x0, int64_t y0, int64_t x1, int64_t y1, Visit&& visit)
{
    const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, sx = x0 < x1 ? 1 : -1;
    const int64_t dy = y1 > y0 ? y0 - y1 : y1 - y0, sy = y0 < y1 ? 1 : -1;
    int64_t err = dx + dy;
    for (;;) {
        visit(x0, y0);
        if (x0 == x1 && y0 == y1)
            return;
        const int64_t e2 = 2 * err;
        if (e2 >= dy)
            err += dy, x0 += sx;
        if (e2 <= dx)
            err += dx, y0 += sy;
    }
}

class CRegionQuadtree
{
public:
    explicit CRegionQuadtree(const TRegionGrid& grid);

    // The cell of a coordinate by truncation; -1 for a value that is not a number or below the grid.
    int64_t cellX(double x) const;
    int64_t cellY(double y) const;

    // Stores the boundary cell (x, y); cells outside [0, size) are refused.
    void insert(int64_t x, int64_t y);
    // The closed region's boundary cells, its trace, rows and inside flags.
    // False when the region leaves no boundary cell or its trace fails.
    bool rasterise(const std::vector<T2DVECF>& region);
    // Whether the cell (x, y) lies inside the region or on its boundary; last is the last column
    // of the block of row y that decided it: every cell from x to last gets the same answer.
    bool cellInside(int64_t x, int64_t y, int64_t& last) const;

    size_t leafCount() const { return leaves_.size(); }

private:
    struct leaf
    {
        uint32_t x, y;
        uint8_t mark[4] = {0, 0, 0, 0};  // headings the trace left this cell in
    };
    struct node
    {
        int32_t child[4] = {-1, -1, -1, -1};  // nodes, or leaves below the last inner level
        int8_t flag[4] = {0, 0, 0, 0};         // 1 inside, -1 outside
    };

    int32_t leafAt(int64_t x, int64_t y) const;
    void listLeaves(int32_t n, int level, std::vector<uint32_t>& out) const;
    bool traceBoundary();
    void sortRows();
    void fillRegion(int32_t n, int level, uint32_t x0, uint32_t y0);

    TRegionGrid grid_;
    std::vector<node> nodes_;  // nodes_[0] is the root
    std::vector<leaf> leaves_;
    std::vector<uint32_t> byRow_;  // the leaves by row, then by x
};
