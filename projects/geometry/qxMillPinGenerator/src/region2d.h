// Boolean operations on two closed edge polygons, sampled on a square grid
// whose nodes exist only in a narrow band around the input edges (a sparse
// quadtree). Each node holds its distance to the nearest input edge and the
// class of its position in the combined region; the result's outline is the
// zero contour of class x distance, traced cell by cell and welded, each
// edge labelled with its cell's common input label.
#pragma once

#include <cstdint>

#include "edgePoly.h"
#include "geokernel/gkPolyIvlTree.h"
#include "regionParams.h"

struct TRegionNode
{
    int32_t ix, iy;
    double value;  // class in the combined region: < 0 inside, 0 on, > 0 outside
    double dist;   // smallest distance to an input edge found so far
    int32_t edge;  // running number of the last edge that stamped the node
    int32_t label;
};
static_assert(sizeof(TRegionNode) == 32);

struct TADRESS
{
    int32_t ix, iy;
};

// 'i' inside, 'o' outside, 'e' on an edge, 'v' on an edge's end, '!' empty.
char locatePoint(const C2DPolyIvlTree& locator, const T2DVECF& p);

struct CRegion2D
{
    void* root;  // inner node: four child pointers
    TRegionNode** leaves;
    uint32_t leafCount;
    TRegionParams params;
    C2DPolyIvlTree locators[2];
    // The inputs of the last build, borrowed as the locators borrow their arrays: nodes and
    // points on an edge are classified against them.
    T2DEPOLY inputs[2];

    CRegion2D() { init(); }
    CRegion2D(const CRegion2D&) = delete;
    CRegion2D& operator=(const CRegion2D&) = delete;
    ~CRegion2D() { destroy(); }

    void init();
    bool setParams(const TRegionParams& p);
    // False, with "!P", "!E", "!n" or "!m" on standard error for an input
    // without points, edges or counts; false too for a grid of depth 0, a
    // non-finite point, edges too long in cells all together, or an
    // allocation failure.
    bool build(const T2DEPOLY& a, const T2DEPOLY& b);
    // An empty result is an edge polygon without points and edges. out is
    // overwritten, not freed.
    bool contour(T2DEPOLY& out);
    bool isEmpty();
    void clear();
    void destroy();

    TRegionNode* findNode(int32_t ix, int32_t iy) const;
    bool setNode(int32_t ix, int32_t iy, double d, int32_t e, int32_t l);
    bool stampEdge(const T2DSEG& s, int32_t e, int32_t l);
    bool collectLeaves();
    // A point on an input's boundary takes the side a small step right and up leads to.
    double classify(const T2DVECF& p) const;
    // The mode's class of the combined region for the classes a and b of the two inputs.
    double combine(int a, int b) const;
    // Sets the node's value; a node on an input edge takes the stepped rule and distance 0.
    void classifyNode(TRegionNode& n) const;
    // Up to two segments of the cell whose lower-left node is (ix, iy); label
    // is the corners' common label or -1. False when the cell has no
    // segment to give.
    bool cellContour(int32_t ix, int32_t iy, T2DSEG out[2], uint32_t& count, int32_t& label) const;

private:
    T2DVECF position(int32_t ix, int32_t iy) const;
};

// Frees a subtree whose leaves lie `level` steps below node.
void freeQuadTree(void* node, int32_t level);
