// Depth-first walk over a bounding-box tree in left-before-right order with
// an explicit stack, so that deep trees (a fallback split can make a tree as
// deep as n / leafSize) cannot exhaust the call stack. Shared by the 2D and
// 3D trees.
#pragma once

#include <cstddef>
#include <vector>

// enter(node) returns kWalkPrune, kWalkDescend, or kWalkScan (handle the node's whole
// range like a leaf node's). atLeaf(node): false ends the walk. Returns false
// when atLeaf ended it.
enum : int { kWalkPrune = 0, kWalkDescend = 1, kWalkScan = 2 };

template <class Node, class Enter, class AtLeaf>
bool walkNodes(const Node* root, Enter enter, AtLeaf atLeaf)
{
    constexpr size_t kLocal = 64;
    const Node* local[kLocal];
    std::vector<const Node*> spill;
    size_t top = 0;
    auto push = [&](const Node* n) {
        if (top < kLocal)
            local[top] = n;
        else
            spill.push_back(n);
        ++top;
    };
    auto pop = [&]() -> const Node* {
        --top;
        if (top < kLocal)
            return local[top];
        const Node* n = spill.back();
        spill.pop_back();
        return n;
    };
    if (root)
        push(root);
    while (top) {
        const Node* n = pop();
        const int how = enter(n);
        if (how == kWalkPrune)
            continue;
        if (how == kWalkScan || (!n->left && !n->right)) {
            if (!atLeaf(n))
                return false;
            continue;
        }
        if (n->right)
            push(n->right);
        if (n->left)
            push(n->left);
    }
    return true;
}
