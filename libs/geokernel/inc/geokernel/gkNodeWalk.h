// Depth-first walk over a bounding-box tree in left-before-right order with
// an explicit stack, so that deep trees (fallback splits can make a tree some
// hundreds of levels deep) cannot exhaust the call stack. Shared by the 2D
// and 3D trees.
#pragma once

#include <cstddef>
#include <vector>

// enter(node) returns kWalkPrune, kWalkDescend, kWalkScan (handle the node's whole
// range like a leaf node's) or kWalkDescendRight (the right child first).
// atLeaf(node): false ends the walk. Returns false when atLeaf ended it.
enum : int { kWalkPrune = 0, kWalkDescend = 1, kWalkScan = 2, kWalkDescendRight = 3 };

// Stack of walk items (a node, or a node with what was learnt of it): the
// first 64 on the call stack, deeper ones on the heap.
template <class Item>
class NodeStack
{
public:
    bool empty() const { return top_ == 0; }
    void push(const Item& n)
    {
        if (top_ < kLocal)
            local_[top_] = n;
        else
            spill_.push_back(n);
        ++top_;
    }
    Item pop()
    {
        --top_;
        if (top_ < kLocal)
            return local_[top_];
        const Item n = spill_.back();
        spill_.pop_back();
        return n;
    }

private:
    static constexpr size_t kLocal = 64;
    Item local_[kLocal];
    std::vector<Item> spill_;
    size_t top_ = 0;
};

template <class Node, class Enter, class AtLeaf>
bool walkNodes(const Node* root, Enter enter, AtLeaf atLeaf)
{
    NodeStack<const Node*> stack;
    if (root)
        stack.push(root);
    while (!stack.empty()) {
        const Node* n = stack.pop();
        const int how = enter(n);
        if (how == kWalkPrune)
            continue;
        if (how == kWalkScan || (!n->left && !n->right)) {
            if (!atLeaf(n))
                return false;
            continue;
        }
        const Node* first = how == kWalkDescendRight ? n->right : n->left;
        const Node* second = how == kWalkDescendRight ? n->left : n->right;
        if (second)
            stack.push(second);
        if (first)
            stack.push(first);
    }
    return true;
}
