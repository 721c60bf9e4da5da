// 3D axis-aligned boxes, the base of the 3D bounding-box trees (node
// hierarchy and leaf table) and the box dump as an ASCII STL solid.
#pragma once

#include <cfloat>
#include <cstdint>
#include <cstdio>

#include "geokernel/gkRecords.h"

class C3DAABB
{
public:
    // Empty: extending it by any point gives that point's box.
    T3DVECF min{DBL_MAX, DBL_MAX, DBL_MAX};
    T3DVECF max{-DBL_MAX, -DBL_MAX, -DBL_MAX};

    C3DAABB() = default;
    C3DAABB(const T3DVECF& lo, const T3DVECF& hi) : min(lo), max(hi) {}
    C3DAABB(const C3DAABB&) = default;
    C3DAABB& operator=(const C3DAABB&) = default;
    virtual ~C3DAABB() = default;

    void include(const T3DVECF& p)
    {
        if (p.x < min.x) min.x = p.x;
        if (p.y < min.y) min.y = p.y;
        if (p.z < min.z) min.z = p.z;
        if (p.x > max.x) max.x = p.x;
        if (p.y > max.y) max.y = p.y;
        if (p.z > max.z) max.z = p.z;
    }
    void include(const C3DAABB& b)
    {
        include(b.min);
        include(b.max);
    }
};

// One element of a 3D tree (for the triangle tree one triangle).
struct T3DAABBLeaf
{
    uint32_t index;
    C3DAABB box;
};

// A node covers the leaf-table positions first .. last (inclusive); a leaf
// node has no children, an inner node always two.
struct T3DAABBNode
{
    T3DAABBNode* left = nullptr;
    T3DAABBNode* right = nullptr;
    C3DAABB box;
    uint32_t first = 1;
    uint32_t last = 0;

    bool isLeaf() const { return left == nullptr && right == nullptr; }
};

static_assert(sizeof(C3DAABB) == 56);
static_assert(sizeof(T3DAABBLeaf) == 64);
static_assert(sizeof(T3DAABBNode) == 80);

// Owns the hierarchy and the leaf table; a derived tree adds what it is
// built over, the build and the queries.
class C3DGeoAABBTree
{
public:
    T3DAABBNode* root = nullptr;
    T3DAABBLeaf** leaves = nullptr;
    uint32_t leafCount = 0;
    uint32_t leafSize = 5;  // minimum number of leaves per child

    C3DGeoAABBTree() = default;
    C3DGeoAABBTree(const C3DGeoAABBTree&) = delete;
    C3DGeoAABBTree& operator=(const C3DGeoAABBTree&) = delete;
    virtual ~C3DGeoAABBTree() { clear(); }

    // Debug dump of one node into the file at path.
    virtual void writeNodeStl(const T3DAABBNode* node, const char* path) const = 0;

    // Frees every node after its subtrees, then the one block that holds the
    // leaf table and the leaves. Safe on a partly built or empty tree.
    void clear();
};

// Writes the box as one closed ASCII STL solid "Box" at the stream's
// position; always true.
bool writeBoxStl(const C3DAABB& box, FILE* stream);
