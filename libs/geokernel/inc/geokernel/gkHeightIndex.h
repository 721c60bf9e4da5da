// The triangles of a triangle tree bucketed by height, in the tree's leaf
// order. A milling section lies in one horizontal plane, so only the
// triangles whose height range holds that plane can meet it: the index
// visits those (a few per bucket beside them) instead of walking boxes, and
// answers with the same triangles in the same order as the tree's
// collectSectorHits. It borrows nothing: the corners are copied.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "geokernel/gkRecords.h"
#include "geokernel/gkSpace.h"
#include "geokernel/gkTriTree.h"

class C3DTriHeightIndex
{
public:
    // False (and empty) for an empty tree, a corner that is not finite, or
    // exhausted memory; the tree then answers.
    bool build(const C3DTriAABBTree& tree);
    bool empty() const { return slots_.empty(); }

    // Calls visit(triangle, cut, code) for every triangle the section meets
    // (sectorHitsTriangle), leaving out `own` when skip is set, in the tree's
    // order; code and cut are sectionTriangleZ's at the apex height. False,
    // with nothing visited, when the section is not finite or the index is
    // empty: ask the tree.
    template <class Visit>
    bool visitSectorHits(const TSECTOR& s, bool skip, uint32_t own, Visit visit) const;

    // The hits appended to the list, as the tree's collectSectorHits(Skip).
    bool collectSectorHits(const TSECTOR& s, bool skip, uint32_t own, TIDXLIST& hits, bool& stored) const;

private:
    struct Slot
    {
        T3DVECF corner[3];
        double scale;  // largest |x| or |y| of the corners
        uint32_t triangle;
    };
    struct Span
    {
        double lo, hi;
    };
    std::vector<Slot> slots_;        // by leaf position
    std::vector<Span> heights_;      // by leaf position
    std::vector<uint32_t> first_;    // bucket b holds entries first_[b] .. first_[b + 1] - 1
    std::vector<uint32_t> entries_;  // leaf positions, ascending within a bucket
    double base_ = 0.0, top_ = 0.0, perHeight_ = 0.0;

    uint32_t bucketOf(double z) const;
    static bool finiteSection(const TSECTOR& s);
};

template <class Visit>
bool C3DTriHeightIndex::visitSectorHits(const TSECTOR& s, bool skip, uint32_t own, Visit visit) const
{
    if (slots_.empty() || !finiteSection(s))
        return false;
    const double h = s.apex.z;
    if (h < base_ || h > top_)
        return true;
    const uint32_t b = bucketOf(h);
    const double apexScale = std::fabs(s.apex.x) > std::fabs(s.apex.y) ? std::fabs(s.apex.x) : std::fabs(s.apex.y);
    const CWedgeSides wedge(s);
    for (uint32_t k = first_[b]; k < first_[b + 1]; ++k) {
        const uint32_t pos = entries_[k];
        if (!(heights_[pos].lo <= h && h <= heights_[pos].hi))
            continue;
        const Slot& t = slots_[pos];
        if (skip && t.triangle == own)
            continue;
        const double scale = t.scale > apexScale ? t.scale : apexScale;
        double cut[4];
        uint8_t code = 0;
        if (wedge.meets(s, t.corner, scale, cut, code))
            visit(t.triangle, static_cast<const double*>(cut), code);
    }
    return true;
}
