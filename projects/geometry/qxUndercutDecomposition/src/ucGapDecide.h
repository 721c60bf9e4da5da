// The division's free-gap stage as a decision. The division keeps a
// triangle when its widest free gap is wider than least of the span; with
// least at one half or more such a gap holds the middle angle, so the
// blocked intervals next to the middle decide, found by a bounded walk of
// the triangle tree instead of cutting, welding and chaining all of them.
#pragma once

#include <cstdint>
#include <vector>

#include "geokernel/gkRecords.h"
#include "geokernel/gkTriTree.h"

enum class EGapDecision
{
    unsure,  // the full narrowing must answer
    removed,  // not kept: some chain blocks the middle, or the gap there is too narrow
    gap,  // the free gap around the middle
};

class CGapDecision
{
public:
    // False when the decision cannot stand in for the narrowing on this
    // run over the tree's mesh: least below one half or not finite, an empty
    // or non-finite section, an edge (by corner coordinates) in more than two
    // triangles, two edges without a common corner whose cuts of some plane
    // could round to one point, or two edges from one corner along one line
    // (as far as rounding can tell).
    bool prepare(const C3DTriAABBTree& tree, double a, double b, double least);

    // The decision for the initial section s of triangle t, narrowed as the
    // worker would (the tree's own-skip applies). gap: [g1, g2] is the
    // gap the narrowing would leave, or whose share decides the same way.
    EGapDecision decide(const C3DTriAABBTree& tree, const TSECTOR& s, uint32_t t, double& g1, double& g2) const;

    // Writes the decided gap (removed: an empty one) into s; false, with s
    // untouched, when unsure.
    bool apply(const C3DTriAABBTree& tree, TSECTOR& s, uint32_t t) const;

private:
    // prepare's checks and tables.
    bool gather(const C3DTriAABBTree& tree, double a, double b, double least);

    // Apex heights in [nearLow_[k], nearHigh_[k]] (disjoint, ascending) lie
    // so near some corner's height that the narrowing must answer.
    std::vector<double> nearLow_, nearHigh_;
    double a_ = 0.0, b_ = 0.0;
    double least_ = 0.0;  // the division's share
    double scale_ = 0.0;  // largest |x| or |y| of the corners
};
