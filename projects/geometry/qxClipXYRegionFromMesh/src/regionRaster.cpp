/*
 * Turns a polygon into a quadtree raster that can tell whether a cell lies inside it. The
 * polygon's edges become boundary cells, stored as leaves. A walk along their outer contour then
 * marks which sides face outwards, and empty blocks are classed by the next boundary cell to their
 * right. These steps have to run in that order, so cellInside gives useful answers only after
 * rasterise has succeeded.
 */
#include "regionRaster.h"

#include <algorithm>
#include <cmath>
#include <utility>

bool setUpRegionGrid(const double box[4], double cell, TRegionGrid& grid)
{
    // Written as a negation so that a cell size that is not a number is refused too.
    if (!(cell > 0) || !std::isfinite(cell))
        return false;
    for (int k = 0; k < 4; ++k)
        if (!std::isfinite(box[k]))
            return false;
    const double width = box[2] - box[0], height = box[3] - box[1];
    const double cells = std::ceil(std::max(width, height) / cell);
    if (!(cells <= kMaxGridSide))
        return false;
    int32_t depth = 0;
    // Rounds the side up to a power of two. A box 5 by 3 with cell 0.5 needs 10 cells, so depth is
    // 4, size 16 and side 8; xmin then moves out by 1.5 and ymin by 2.5.
    while ((int64_t(1) << depth) < int64_t(cells))
        ++depth;
    const int32_t size = int32_t(1) << depth;
    const double side = size * cell;
    grid = TRegionGrid{depth, cell, 0, 0, 0, 0, size};
    grid.xmin = box[0] - (side - width) / 2;
    grid.ymin = box[1] - (side - height) / 2;
    grid.xmax = grid.xmin + side;
    grid.ymax = grid.ymin + side;
    return true;
}

namespace {

// Neighbouring entries are a quarter turn apart: index + 1 turns left and index + 3 turns right. A
// leaf's mark array uses the same indices, so mark[2] belongs to -x.
constexpr int64_t kHeading[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};

}  // namespace

CRegionQuadtree::CRegionQuadtree(const TRegionGrid& grid) : grid_(grid), nodes_(1) {}

int64_t CRegionQuadtree::cellX(double x) const
{
    const double c = (x - grid_.xmin) / grid_.cell;
    // The cap at 2^21 comes before the conversion, because converting a double too large for the
    // integer is undefined. It lies beyond the largest grid, so capped values still count as
    // outside.
    return c >= 0 ? int64_t(std::min(c, double(kMaxGridSide) * 2)) : -1;
}

int64_t CRegionQuadtree::cellY(double y) const
{
    const double c = (y - grid_.ymin) / grid_.cell;
    return c >= 0 ? int64_t(std::min(c, double(kMaxGridSide) * 2)) : -1;
}

void CRegionQuadtree::insert(int64_t x, int64_t y)
{
    if (x < 0 || y < 0 || x >= grid_.size || y >= grid_.size)
        return;
    int32_t n = 0;
    // One bit of y and one of x pick the child at each level. With depth 3, the cell x = 5, y = 3
    // takes child 1 at level 2 and child 2 at level 1, then leaf slot 3.
    for (int level = grid_.depth - 1; level >= 1; --level) {
        const int i = int(2 * ((y >> level) & 1) + ((x >> level) & 1));
        // Nodes are addressed by index because emplace_back may move the vector; a reference held
        // across it would dangle.
        if (nodes_[size_t(n)].child[i] < 0) {
            nodes_.emplace_back();
            nodes_[size_t(n)].child[i] = int32_t(nodes_.size() - 1);
        }
        n = nodes_[size_t(n)].child[i];
    }
    // A grid of one cell keeps its cell in the root's first slot.
    const int i = grid_.depth == 0 ? 0 : int(2 * (y & 1) + (x & 1));
    // A cell already stored is kept once, as edges meeting at a corner insert the same cell.
    if (nodes_[size_t(n)].child[i] < 0) {
        leaves_.push_back({uint32_t(x), uint32_t(y)});
        nodes_[size_t(n)].child[i] = int32_t(leaves_.size() - 1);
    }
}

int32_t CRegionQuadtree::leafAt(int64_t x, int64_t y) const
{
    if (x < 0 || y < 0 || x >= grid_.size || y >= grid_.size)
        return -1;
    int32_t n = 0;
    for (int level = grid_.depth - 1; level >= 1 && n >= 0; --level)
        n = nodes_[size_t(n)].child[2 * ((y >> level) & 1) + ((x >> level) & 1)];
    if (n < 0)
        return -1;
    // At the lowest level the child slot holds an index into leaves_, not nodes_, and -1 when the
    // cell is no boundary.
    return nodes_[size_t(n)].child[grid_.depth == 0 ? 0 : 2 * (y & 1) + (x & 1)];
}

void CRegionQuadtree::listLeaves(int32_t n, int level, std::vector<uint32_t>& out) const
{
    for (int i = 0; i < 4; ++i) {
        const int32_t c = nodes_[size_t(n)].child[i];
        if (c < 0)
            continue;
        if (level <= 1)
            out.push_back(uint32_t(c));
        else
            listLeaves(c, level - 1, out);
    }
}

// Walks the outer contour counter-clockwise, with h as the side of the current cell that faces
// outwards. Boundary cells the walk does not reach keep empty marks, which fillRegion reads as not
// facing outside.
bool CRegionQuadtree::traceBoundary()
{
    std::vector<uint32_t> order;
    listLeaves(0, grid_.depth, order);
    if (order.empty())
        return false;
    // Picks the topmost cell, the leftmost one on ties. Nothing lies above it, so its upper side,
    // heading 1, certainly faces outwards.
    uint32_t start = order[0];
    for (uint32_t l : order)
        if (leaves_[l].y > leaves_[start].y)
            start = l;
    int h = 1;
    if (leaves_[start].mark[h])
        return false;
    int64_t px = leaves_[start].x, py = leaves_[start].y, sumX = 0, sumY = 0;
    // Every cell can be left in four headings: more steps than that go round in circles.
    const uint64_t limit = 4 * uint64_t(leaves_.size()) + 4;
    for (uint64_t steps = 0; steps < limit; ++steps) {
        const int32_t here = leafAt(px, py);
        if (here < 0)
            return false;
        leaves_[size_t(here)].mark[h] = 1;
        const int h1 = (h + 1) % 4;
        // The diagonal cell is probed first because boundary lines may step diagonally; trying the
        // side cell first could cut off an outer cell. Moving diagonally turns right, moving
        // sideways keeps the heading, and with neither neighbour present the walk stays and turns
        // left.
        const int64_t probes[3][2] = {{px + kHeading[h][0] + kHeading[h1][0], py + kHeading[h][1] + kHeading[h1][1]},
                                      {px + kHeading[h1][0], py + kHeading[h1][1]},
                                      {px, py}};
        const int turns[3] = {3, 0, 1};
        for (int k = 0; k < 3; ++k)
            if (leafAt(probes[k][0], probes[k][1]) >= 0) {
                px = probes[k][0], py = probes[k][1];
                h = (h + turns[k]) % 4;
                break;
            }
        // Each step adds one unit side of the contour, and the walk is closed when the sides
        // cancel out. A lone cell takes four steps, through headings 2, 3, 0 and back to 1, which
        // marks its four sides.
        sumX += kHeading[h][0];
        sumY -= kHeading[h][1];
        if (sumX == 0 && sumY == 0)
            return true;
    }
    return false;
}

void CRegionQuadtree::sortRows()
{
    byRow_.resize(leaves_.size());
    for (uint32_t l = 0; l < leaves_.size(); ++l)
        byRow_[l] = l;
    // Only indices are sorted. The leaves must stay in place, since the tree's child slots point
    // to them by position.
    std::sort(byRow_.begin(), byRow_.end(), [&](uint32_t a, uint32_t b) {
        return leaves_[a].y != leaves_[b].y ? leaves_[a].y < leaves_[b].y : leaves_[a].x < leaves_[b].x;
    });
}

void CRegionQuadtree::fillRegion(int32_t n, int level, uint32_t x0, uint32_t y0)
{
    const uint32_t half = uint32_t(1) << (level - 1);
    for (int i = 0; i < 4; ++i) {
        const uint32_t cx = x0 + half * uint32_t(i & 1), cy = y0 + half * uint32_t(i >> 1);
        const int32_t c = nodes_[size_t(n)].child[i];
        if (c < 0) {
            // An empty block: inside when the next boundary cell to its right was not
            // left heading in -x.
            nodes_[size_t(n)].flag[i] = -1;
            // The block holds no boundary cell, so its lowest row answers for the whole block. The
            // search finds the first leaf after (cy, cx) in row order; if that leaf is in another
            // row or there is none, the block stays outside.
            const auto right = std::upper_bound(byRow_.begin(), byRow_.end(), std::pair(cy, cx),
                                                [&](const std::pair<uint32_t, uint32_t>& at, uint32_t l) {
                                                    return at.first != leaves_[l].y ? at.first < leaves_[l].y
                                                                                    : at.second < leaves_[l].x;
                                                });
            if (right != byRow_.end() && leaves_[*right].y == cy && !leaves_[*right].mark[2])
                nodes_[size_t(n)].flag[i] = 1;
        } else if (level > 1) {
            fillRegion(c, level - 1, cx, cy);
        } else {
            // Boundary cells count as inside.
            nodes_[size_t(n)].flag[i] = 1;
        }
    }
}

bool CRegionQuadtree::rasterise(const std::vector<T2DVECF>& region)
{
    const size_t n = region.size();
    // The upper limits are exclusive to match truncation: a point on xmax would fall into column
    // size, one past the last.
    auto inGrid = [&](const T2DVECF& p) {
        return p.x >= grid_.xmin && p.x < grid_.xmax && p.y >= grid_.ymin && p.y < grid_.ymax;
    };
    for (size_t i = 0; i < n; ++i) {
        // The modulo joins the last point to the first, so the polygon need not repeat its first
        // point; if it does, the extra edge is a single cell already stored.
        const T2DVECF &p = region[i], &q = region[(i + 1) % n];
        // An edge with an endpoint outside the grid is left out whole, not clipped.
        if (!inGrid(p) || !inGrid(q))
            continue;
        rasteriseLine(cellX(p.x), cellY(p.y), cellX(q.x), cellY(q.y), [&](int64_t x, int64_t y) { insert(x, y); });
    }
    if (!traceBoundary())
        return false;
    sortRows();
    // A grid of one cell has no blocks to class, and level 0 would shift by -1 in fillRegion.
    if (grid_.depth > 0)
        fillRegion(0, grid_.depth, 0, 0);
    return true;
}

bool CRegionQuadtree::cellInside(int64_t x, int64_t y, int64_t& last) const
{
    last = x;
    if (x < 0 || y < 0 || x >= grid_.size || y >= grid_.size)
        return false;
    if (grid_.depth == 0)
        return nodes_[0].child[0] >= 0;  // the one cell is boundary or nothing
    int32_t n = 0;
    for (int level = grid_.depth - 1; level >= 1; --level) {
        const int i = int(2 * ((y >> level) & 1) + ((x >> level) & 1));
        // The child's block is 2^level cells wide.
        last = (x | ((int64_t(1) << level) - 1));
        // Only empty blocks have a flag at this level; a child that is divided further has 0 and
        // is descended into. At level 2, x = 9 gives last = 9 | 3 = 11, so columns 9 to 11 share
        // the answer.
        if (nodes_[size_t(n)].flag[i] == 1)
            return true;
        n = nodes_[size_t(n)].child[i];
        if (n < 0)
            return false;
    }
    // At the lowest level neighbouring cells may differ, so the answer holds for this one column.
    last = x;
    return nodes_[size_t(n)].flag[2 * (y & 1) + (x & 1)] == 1;
}
