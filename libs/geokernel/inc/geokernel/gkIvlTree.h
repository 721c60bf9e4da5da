// Centred interval trees: every node holds a centre value and the intervals
// that contain it; a stabbing query reports the ids of all intervals that
// contain a value.
#pragma once

#include <cstdint>

#include "geokernel/gkRecords.h"

struct TIvlEntry
{
    uint32_t id;      // interval id (a triangle index in the triangle variant)
    double value;     // one end point of the interval
    uint64_t spare;   // not read by the query
};

// A node's intervals: entries upperFirst .. lowerFirst - 1 hold their upper
// end points ascending, lowerFirst .. lowerLast their lower end points ascending.
struct TIvlNode
{
    double centre;
    TIvlNode* left;   // intervals wholly below the centre
    TIvlNode* right;  // intervals wholly above it
    int64_t upperFirst;
    int64_t lowerFirst;
    int64_t lowerLast;
};

static_assert(sizeof(TIvlEntry) == 24);
static_assert(sizeof(TIvlNode) == 48);

// Frees a subtree of any node type whose children are `left` and `right`;
// nodes come from new.
template <class N>
void freeIvlNodes(N* node)
{
    if (!node)
        return;
    freeIvlNodes(node->left);
    freeIvlNodes(node->right);
    delete node;
}

// Owns its nodes (new) and its three arrays (C heap).
class CIvlTree
{
public:
    TIvlNode* root = nullptr;
    TIvlEntry* entries = nullptr;
    void* spareA = nullptr;
    void* spareB = nullptr;

    CIvlTree() = default;
    CIvlTree(const CIvlTree&) = delete;
    CIvlTree& operator=(const CIvlTree&) = delete;
    virtual ~CIvlTree() { CIvlTree::clear(); }

    // Appends the id of every interval of the subtree at node that contains x
    // (end points included). The list grows as needed; false when it could
    // not, with the hits found so far kept.
    bool stab(const TIvlNode* node, double x, TIDXLIST& hits) const;
    bool stab(double x, TIDXLIST& hits) const { return stab(root, x, hits); }

    void clear();
};

class C3DTriIvlTree : public CIvlTree
{
public:
    T3DMESH mesh{};  // borrowed

    ~C3DTriIvlTree() override { clear(); }
    void clear();
};
