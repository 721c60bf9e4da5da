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

    // The cells a search around a point reads, worked out once. Making it asks for their slots:
    // they are spread over the whole table, so a search that waits for them waits on memory;
    // a plan made some points ahead of its search lets the memory come meanwhile.
    static constexpr int kMaxAxisCells = 4;
    struct plan {
        uint32_t cells, own; // how many, and which is p's own
        uint64_t start[kMaxAxisCells * kMaxAxisCells * kMaxAxisCells];
        uint32_t tag[kMaxAxisCells * kMaxAxisCells * kMaxAxisCells];
    };
    void planFor(const point3d& p, plan& r) const;

    // The earliest filed point within the tolerance of p (Euclidean, inclusive); when there is
    // none, p is filed as point `fresh` and fresh returned. pts holds the filed points by index;
    // fresh is one past the last; around is p's plan.
    uint32_t pointFor(const point3d* pts, const point3d& p, uint32_t fresh, const plan& around);

private:
    // A slot names the newest point of its cells plus one (zero: empty), and mNext chains the
    // older ones. Cells are told apart by their tags only: two cells that share a tag share the
    // slot, and their chain holds the points of both. A search still sees every point of the
    // cells it reads; the others fail the distance test.
    struct slot { uint32_t tag, ref; };

    size_t slotOf(size_t start, uint32_t tag) const;

    double mTol = 0;
    double mCell = 0;
    zeroedTable<slot> mCells;
    std::vector<uint32_t> mNext;
};

} // namespace qxGeo::detail
