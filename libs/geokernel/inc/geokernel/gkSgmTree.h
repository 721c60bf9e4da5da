// Bounding-box tree over the segments of a planar straight-line graph, for
// nearest-segment, ray and sector questions. The tree borrows the graph
// arrays: keep them alive and unchanged while it is queried.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geokernel/gkBox2d.h"
#include "geokernel/gkCircle.h"
#include "geokernel/gkRecords.h"

struct T2DAABBLeaf
{
    uint32_t index;  // segment number in the graph
    C2DAABB box;
};

// A node covers the leaf-table positions first .. last (inclusive).
struct T2DAABBNode
{
    T2DAABBNode* left = nullptr;
    T2DAABBNode* right = nullptr;
    C2DAABB box;
    uint32_t first = 1;
    uint32_t last = 0;

    bool isLeaf() const { return left == nullptr && right == nullptr; }
};

struct T2DRAY
{
    T2DVECF origin;
    T2DVECF direction;  // non-zero, normally of unit length
};

class C2DSgmAABBTree
{
public:
    T2DPSLG graph{};  // borrowed copy of the caller's record
    T2DAABBNode* root = nullptr;
    T2DAABBLeaf** leaves = nullptr;
    uint32_t leafCount = 0;
    uint32_t leafSize = 5;

    C2DSgmAABBTree() = default;
    C2DSgmAABBTree(const C2DSgmAABBTree&) = delete;
    C2DSgmAABBTree& operator=(const C2DSgmAABBTree&) = delete;
    virtual ~C2DSgmAABBTree() { clear(); }

    // False (empty tree) for a graph without points or segments, or with a
    // pair naming a point at or beyond pointCount.
    bool build(const T2DPSLG& g);
    void clear();

    // Smallest distance from the centre to a segment whose box meets the
    // circle (it may exceed the radius); DBL_MAX and 0xFFFFFFFF when none.
    double nearestSegmentInCircle(const C2DCIRC& circle, uint32_t& index) const;
    // Distance from p to the nearest segment, in one nearest-first descent,
    // within a few units in the last place of the coordinates' size of the
    // smallest distancePointSegment2d; DBL_MAX for an empty tree. With a
    // hint, the segment at that leaf-table position (a nearby query's
    // nearest, as left there by the last call) bounds the descent from the
    // start, and the hint receives the position of the nearest found.
    double nearestSegmentDistance(const T2DVECF& p, uint32_t* hint = nullptr) const;
    // True when some segment lies within the radius of the centre.
    bool touchesCircle(const C2DCIRC& circle) const;
    // Callers pass a unit direction; the tests take it as given.
    bool hitByRay(const T2DRAY& ray) const;
    // Only the sector's angles and its apex's x and y are read.
    bool hitBySector(const TSECTOR& sector) const;

    const T2DVECF& endA(uint32_t s) const { return graph.points[graph.pairs[2 * size_t(s)]]; }
    const T2DVECF& endB(uint32_t s) const { return graph.points[graph.pairs[2 * size_t(s) + 1]]; }

private:
    // The leaf table, the leaves, the nodes and the ends below live in this
    // one block.
    void* store_ = nullptr;
    size_t storeBytes_ = 0;
    // Both ends of the segment at each leaf-table position (2k and 2k + 1),
    // copied in table order: a leaf's segments then lie side by side, where
    // the graph's order scatters them over its point array.
    T2DVECF* ends_ = nullptr;
};
