// Point location in a set of polygons given as a segment graph: a centred
// interval tree over the edges' y-extents whose build splits each slice at
// its median. A query walks one root-to-leaf path and counts the crossings of
// the point's horizontal line to its left and to its right.
//
// C2DPolyIvlTree is the plain 32-byte locator (32-bit node positions);
// CEdgeIvlTree is the clipping libraries' variant (64-bit positions) that also
// finds every edge whose y-interval meets a range. Both trees borrow the
// graph's arrays, which must outlive them.
#pragma once

#include <cstdint>

#include "geokernel/gkRecords.h"

// One end of an edge's y-interval.
struct TIvlEndpoint
{
    int32_t edge;  // -1 (0 in the variant) until filled
    double y;
    char kind;     // 'a' lower end, 'b' upper end, '!' until filled
    uint8_t mark;  // work mark of the split
};

// The node's slice [start, end]: upper ends ('b') ascending in
// [start, aStart - 1], lower ends ('a') ascending in [aStart, end].
template <class Pos>
struct TPolyIvlNode
{
    TPolyIvlNode* left = nullptr;
    TPolyIvlNode* right = nullptr;
    double split = 0.0;
    Pos start = 0, aStart = 0, end = 0;
};

struct C2DPolyIvlTree
{
    TIvlEndpoint* endpoints = nullptr;
    TPolyIvlNode<int32_t>* root = nullptr;
    const T2DVECF* points = nullptr;  // borrowed
    const uint32_t* edges = nullptr;  // borrowed, two point indices per edge

    C2DPolyIvlTree() = default;
    C2DPolyIvlTree(const C2DPolyIvlTree&) = delete;
    C2DPolyIvlTree& operator=(const C2DPolyIvlTree&) = delete;
    ~C2DPolyIvlTree() { clear(); }

    // Clears, then builds over the edges. False without a point or edge
    // array, or when an allocation fails (the tree is then empty).
    bool build(const T2DPSLG& graph);
    bool build(const T2DVECF* pts, const uint32_t* edgePairs, uint32_t edgeCount);
    // -1.0 inside, +1.0 outside, 0.0 on the boundary; DBL_MAX when empty.
    double locate(const T2DVECF& p) const;
    // 'v' when p equals an end of a visited edge, '?' otherwise; adds the
    // crossings left and right of p to the counts.
    char walk(const T2DVECF& p, int64_t& leftCount, int64_t& rightCount) const;
    void clear();
};
static_assert(sizeof(C2DPolyIvlTree) == 32);

class CEdgeIvlTree
{
public:
    TIvlEndpoint* endpoints = nullptr;
    TIvlEndpoint* scratch = nullptr;  // build only
    int64_t* positions = nullptr;     // build only
    TPolyIvlNode<int64_t>* root = nullptr;
    T2DPSLG graph{};  // copy; arrays borrowed

    CEdgeIvlTree() = default;
    CEdgeIvlTree(const CEdgeIvlTree&) = delete;
    CEdgeIvlTree& operator=(const CEdgeIvlTree&) = delete;
    virtual ~CEdgeIvlTree() { clear(); }

    // False without points, point array, edges or edge array, or when an
    // allocation fails.
    bool build(const T2DPSLG& g);
    // Appends every edge whose closed y-interval meets [ylo, yhi], once each.
    // False when the list could not grow (what was found stays).
    bool collectOverlapping(double ylo, double yhi, TIDXLIST& list) const;
    // '?' empty tree, 'v' on an edge's end, 'e' on an edge, 'i' inside, 'o' outside.
    char locate(const T2DVECF& p) const;
    char walk(const T2DVECF& p, int64_t& leftCount, int64_t& rightCount) const;
    void clear();
};
