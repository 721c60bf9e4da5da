// Test helper: the structural invariants that the segment tree and the
// triangle tree share.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

namespace gkb {

// The leaf table is a permutation of the elements (leafCheck(leaf) checks a
// leaf's own box); the root covers the table; each node's box is the union
// of its leaves' boxes (sameBox); an inner node has two children over
// adjacent runs of at least five leaves; a leaf node holds at most ten
// unless the whole tree has fewer than eleven.
template <class Tree, class LeafCheck, class SameBox>
void checkTreeShape(const Tree& t, LeafCheck leafCheck, SameBox sameBox)
{
    using Node = std::remove_cvref_t<decltype(*t.root)>;
    using Box = decltype(t.root->box);
    ASSERT_NE(t.root, nullptr);
    std::vector<bool> seen(t.leafCount, false);
    for (uint32_t k = 0; k < t.leafCount; ++k) {
        const auto* l = t.leaves[k];
        ASSERT_LT(l->index, t.leafCount);
        ASSERT_FALSE(seen[l->index]);
        seen[l->index] = true;
        leafCheck(*l);
    }
    EXPECT_EQ(t.root->first, 0u);
    EXPECT_EQ(t.root->last, t.leafCount - 1);
    std::vector<const Node*> stack{t.root};
    uint32_t covered = 0;
    while (!stack.empty()) {
        const Node* n = stack.back();
        stack.pop_back();
        Box b;
        for (uint32_t k = n->first; k <= n->last; ++k) b.include(t.leaves[k]->box);
        EXPECT_TRUE(sameBox(b, n->box));
        const uint32_t size = n->last - n->first + 1;
        if (n->isLeaf()) {
            EXPECT_TRUE(size <= 10 || t.leafCount < 11) << size;
            covered += size;
            continue;
        }
        ASSERT_NE(n->left, nullptr);
        ASSERT_NE(n->right, nullptr);
        EXPECT_GE(size, 11u);
        EXPECT_EQ(n->left->first, n->first);
        EXPECT_EQ(n->left->last + 1, n->right->first);
        EXPECT_EQ(n->right->last, n->last);
        EXPECT_GE(n->left->last - n->left->first + 1, 5u);
        EXPECT_GE(n->right->last - n->right->first + 1, 5u);
        stack.push_back(n->right);
        stack.push_back(n->left);
    }
    EXPECT_EQ(covered, t.leafCount);
}

// Levels from the root down to the deepest node (a lone root has depth 1).
template <class Tree>
uint32_t treeDepth(const Tree& t)
{
    using Node = std::remove_cvref_t<decltype(*t.root)>;
    uint32_t deepest = 0;
    std::vector<std::pair<const Node*, uint32_t>> stack;
    if (t.root) stack.push_back({t.root, 1});
    while (!stack.empty()) {
        const auto [n, depth] = stack.back();
        stack.pop_back();
        deepest = depth > deepest ? depth : deepest;
        if (n->left) stack.push_back({n->left, depth + 1});
        if (n->right) stack.push_back({n->right, depth + 1});
    }
    return deepest;
}

}  // namespace gkb
