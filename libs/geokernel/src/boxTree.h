// Build and release of the bounding-box trees (the 2D segment tree and the 3D
// triangle tree): a table of leaves, binary nodes over contiguous runs of it.
// Internal to the kernel sources.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "spareBlock.h"

namespace gk_detail {

// NaN orders last so that the fallback sort stays a strict weak order.
inline bool keyLess(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

template <class Leaf>
auto unionOf(Leaf* const* leaves, uint32_t first, uint32_t last)
{
    decltype(leaves[0]->box) b;
    for (uint32_t k = first; k <= last; ++k)
        b.include(leaves[k]->box);
    return b;
}

// Above this many leaves a run that the centre split cannot divide is cut at
// its median instead of after minLeaves: a far outlier (a contour's one
// spike, a stray sliver in a mesh) keeps every node's centre split failing,
// and a run cut minLeaves at a time made a chain as deep as the run over
// minLeaves, each level sorting the rest again. Real meshes and contours
// fall back on runs of a few hundred leaves at most.
constexpr uint64_t kMedianCutAbove = 512;

// Breadth-first build over the filled leaf table leaves[0 .. n - 1] (n > 0)
// whose boxes make up all. A node splits at the centre of its box on
// Split::axis(box); when that leaves a child with fewer than minLeaves
// leaves, the run is sorted by Split::sortKey and cut after minLeaves (at
// its median when it holds more than kMedianCutAbove leaves).
// Split also gives coord(point, axis). Nodes come from newNode() and hang on
// root as they are made, so that the owner's clear frees them if it throws.
template <class Split, class Node, class Leaf, class Box, class NewNode>
void buildNodes(Node*& root, Leaf** leaves, uint32_t n, const Box& all, uint32_t minLeaves, NewNode newNode)
{
    root = newNode();
    root->box = all;
    root->first = 0;
    root->last = n - 1;

    std::vector<Node*> queue{root};
    for (size_t head = 0; head < queue.size(); ++head) {
        Node* node = queue[head];
        const uint32_t first = node->first, last = node->last;
        if (uint64_t(last) < uint64_t(first) + 2 * uint64_t(minLeaves))
            continue;

        const int axis = Split::axis(node->box);
        const double split = (Split::coord(node->box.min, axis) + Split::coord(node->box.max, axis)) * 0.5;
        auto isLeft = [&](int64_t k) {
            const Leaf* l = leaves[k];
            return (Split::coord(l->box.min, axis) + Split::coord(l->box.max, axis)) * 0.5 < split;
        };

        int64_t i = first, j = last;
        while (i <= j) {
            if (isLeft(i)) {
                ++i;
                continue;
            }
            while (j >= i && !isLeft(j))
                --j;
            if (i < j) {
                std::swap(leaves[i], leaves[j]);
                ++i;
                --j;
            } else {
                break;
            }
        }
        if (i < int64_t(first) + minLeaves || int64_t(last) + 1 < i + minLeaves) {
            std::sort(leaves + first, leaves + uint64_t(last) + 1, [axis](const Leaf* a, const Leaf* b) {
                return keyLess(Split::sortKey(a, axis), Split::sortKey(b, axis));
            });
            const uint64_t count = uint64_t(last) - first + 1;
            i = int64_t(first) + (count > kMedianCutAbove ? int64_t(count / 2) : int64_t(minLeaves));
        }
        const uint32_t cut = uint32_t(i);

        Node* l = newNode();
        l->first = first;
        l->last = cut - 1;
        l->box = unionOf(leaves, first, cut - 1);
        node->left = l;
        Node* r = newNode();
        r->first = cut;
        r->last = last;
        r->box = unionOf(leaves, cut, last);
        node->right = r;
        queue.push_back(l);
        queue.push_back(r);
    }
}

template <class Split, class Node, class Leaf, class Box>
void buildNodes(Node*& root, Leaf** leaves, uint32_t n, const Box& all, uint32_t minLeaves)
{
    buildNodes<Split>(root, leaves, n, all, minLeaves, [] { return new Node; });
}

// The 3D tree's leaf table and its leaves share one block: the table of
// pointers first, rounded up to the leaves' alignment, then the leaves.
template <class Leaf>
size_t leafTableBytes(uint32_t n)
{
    const size_t a = alignof(Leaf);
    return (size_t(n) * sizeof(Leaf*) + a - 1) / a * a;
}

template <class Leaf>
size_t leafBlockBytes(uint32_t n)
{
    return leafTableBytes<Leaf>(n) + size_t(n) * sizeof(Leaf);
}

// Frees every node, then the block of leaves and their table, and empties
// the fields. Explicit stack: fallback splits can make a tree some hundreds
// of levels deep.
template <class Node, class Leaf>
void freeTree(Node*& root, Leaf**& leaves, uint32_t& leafCount)
{
    std::vector<Node*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        if (n->left)
            stack.push_back(n->left);
        if (n->right)
            stack.push_back(n->right);
        delete n;
    }
    root = nullptr;
    giveSpareBlock(leaves, leafBlockBytes<Leaf>(leafCount));
    leaves = nullptr;
    leafCount = 0;
}

}  // namespace gk_detail
