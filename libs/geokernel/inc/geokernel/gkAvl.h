// Point-keyed dictionary: an AVL tree that offers find and insert only, with
// nodes that may come from a preallocated pool so that a weld allocates
// nothing per point. Also the segment welding built on it.
#pragma once

#include <cstdint>
#include <new>

#include "geokernel/gkRecords.h"

// A block of nodes and a stack of the free ones. Nodes are reused last-in
// first-out. The pool does not know its users: its owner clears every tree or
// queue that takes from it before releasing it.
template <class N>
struct TNodePool
{
    N* nodes;
    N** freeList;
    int32_t capacity;
    int32_t top;  // valid entries of freeList

    // n < 1 leaves the pool untouched.
    bool init(int32_t n)
    {
        if (n < 1)
            return false;
        release();
        nodes = new N[static_cast<size_t>(n)]();
        try {
            freeList = new N*[static_cast<size_t>(n)];
        } catch (...) {
            delete[] nodes;
            nodes = nullptr;
            throw;
        }
        for (int32_t i = 0; i < n; ++i)
            freeList[i] = nodes + i;
        capacity = top = n;
        return true;
    }

    // init without the exception: a failed allocation leaves an empty pool.
    bool setup(int32_t n) noexcept
    {
        try {
            return init(n);
        } catch (const std::bad_alloc&) {
            release();
            return false;
        }
    }

    void release()
    {
        delete[] nodes;
        delete[] freeList;
        nodes = nullptr;
        freeList = nullptr;
        capacity = top = 0;
    }

    N* take() { return top < 1 ? nullptr : freeList[--top]; }

    // False when the free list is full.
    bool give(N* n)
    {
        if (top >= capacity)
            return false;
        freeList[top++] = n;
        return true;
    }

    bool owns(const N* n) const { return nodes && n >= nodes && n < nodes + capacity; }
};

// Packed so that a node's balance word follows the value directly.
#pragma pack(push, 4)
template <class K, class V>
struct CPair
{
    K key;
    V value;
};
#pragma pack(pop)

// Key order: lexicographic and exact for points; plain < for anything else.
struct CKeyLess
{
    bool operator()(const T3DVECF& a, const T3DVECF& b) const { return lessXYZ(a, b); }
    bool operator()(const T2DVECF& a, const T2DVECF& b) const { return lessXY(a, b); }
    template <class K>
    bool operator()(const K& a, const K& b) const { return a < b; }
};

template <class P>
struct TAvlNode
{
    P pair{};
    int32_t balance = 1;  // 0 left higher, 1 even, 2 right higher
    TAvlNode* left = nullptr;
    TAvlNode* right = nullptr;
};

template <class P, class Less = CKeyLess>
class AVLTree
{
public:
    using Node = TAvlNode<P>;
    using Pool = TNodePool<Node>;

    uint32_t count = 0;  // kept by the callers that insert
    Node* root = nullptr;
    Pool* pool = nullptr;  // borrowed, may be null

    AVLTree() = default;
    explicit AVLTree(Pool* p) : pool(p) {}
    AVLTree(const AVLTree&) = delete;
    AVLTree& operator=(const AVLTree&) = delete;
    virtual ~AVLTree() { clear(); }

    // On a hit copies the stored key and value into pair.
    bool find(Node* const* slot, P& pair) const
    {
        const Node* n = *slot;
        while (n) {
            if (less_(pair.key, n->pair.key))
                n = n->left;
            else if (less_(n->pair.key, pair.key))
                n = n->right;
            else {
                pair = n->pair;
                return true;
            }
        }
        return false;
    }
    bool find(P& pair) const { return find(&root, pair); }

    // True when a node was added; false for a present key (value unchanged) or
    // an exhausted pool. grew tells the caller whether the subtree got higher.
    bool insert(Node** slot, const P& pair, uint8_t& grew)
    {
        Node* n = *slot;
        if (!n) {
            n = takeNode();
            if (!n) {
                grew = 0;
                return false;
            }
            n->pair = pair;
            grew = 1;
            *slot = n;
            return true;
        }
        if (less_(pair.key, n->pair.key)) {
            const bool added = insert(&n->left, pair, grew);
            if (grew) {
                if (n->balance == 2) {
                    n->balance = 1;
                    grew = 0;
                } else if (n->balance == 1) {
                    n->balance = 0;
                } else {
                    *slot = fixLeft(n);
                    grew = 0;
                }
            }
            return added;
        }
        if (less_(n->pair.key, pair.key)) {
            const bool added = insert(&n->right, pair, grew);
            if (grew) {
                if (n->balance == 0) {
                    n->balance = 1;
                    grew = 0;
                } else if (n->balance == 1) {
                    n->balance = 2;
                } else {
                    *slot = fixRight(n);
                    grew = 0;
                }
            }
            return added;
        }
        grew = 0;
        return false;
    }
    bool insert(const P& pair)
    {
        uint8_t grew = 0;
        return insert(&root, pair, grew);
    }

    // Writes the subtree at slot in preorder (node, left, right) to
    // out[at], out[at + 1], ..., counting up; an empty slot writes
    // nothing. out must hold every node of the subtree.
    bool dumpPreorder(const Node* const* slot, P* out, uint32_t& at) const
    {
        const Node* n = *slot;
        if (!n)
            return true;
        out[at++] = n->pair;
        dumpPreorder(&n->left, out, at);
        dumpPreorder(&n->right, out, at);
        return true;
    }

    void releaseSubtree(Node* n)
    {
        if (!n)
            return;
        releaseSubtree(n->left);
        releaseSubtree(n->right);
        releaseNode(n);
    }

    void clear()
    {
        if (root) {
            releaseSubtree(root->left);
            releaseSubtree(root->right);
            releaseNode(root);
        }
        root = nullptr;
        count = 0;
    }

private:
    Less less_{};

    Node* takeNode()
    {
        if (pool)
            return pool->take();
        return new Node();
    }

    void releaseNode(Node* n)
    {
        if (pool && pool->owns(n)) {
            n->balance = 1;
            n->left = n->right = nullptr;
            pool->give(n);
        } else {
            delete n;
        }
    }

    static Node* rotateRight(Node* n)
    {
        Node* c = n->left;
        n->left = c->right;
        c->right = n;
        return c;
    }

    static Node* rotateLeft(Node* n)
    {
        Node* c = n->right;
        n->right = c->left;
        c->left = n;
        return c;
    }

    // The left subtree of n grew past balance 0.
    static Node* fixLeft(Node* n)
    {
        Node* c = n->left;
        if (c->balance == 2) {
            Node* g = c->right;
            if (g->balance == 0) {
                n->balance = 2;
                c->balance = 1;
            } else if (g->balance == 1) {
                n->balance = 1;
                c->balance = 1;
            } else {
                n->balance = 1;
                c->balance = 0;
            }
            g->balance = 1;
            n->left = rotateLeft(c);
            return rotateRight(n);
        }
        if (c->balance == 0) {
            n->balance = 1;
            c->balance = 1;
        } else {
            n->balance = 0;
            c->balance = 2;
        }
        return rotateRight(n);
    }

    static Node* fixRight(Node* n)
    {
        Node* c = n->right;
        if (c->balance == 0) {
            Node* g = c->left;
            if (g->balance == 0) {
                n->balance = 1;
                c->balance = 2;
            } else if (g->balance == 1) {
                n->balance = 1;
                c->balance = 1;
            } else {
                n->balance = 0;
                c->balance = 1;
            }
            g->balance = 1;
            n->right = rotateRight(c);
            return rotateLeft(n);
        }
        if (c->balance == 2) {
            n->balance = 1;
            c->balance = 1;
        } else {
            n->balance = 2;
            c->balance = 0;
        }
        return rotateLeft(n);
    }
};

using T3DWeldPair = CPair<T3DVECF, uint32_t>;
using T2DWeldPair = CPair<T2DVECF, int32_t>;
using C3DWeldTree = AVLTree<T3DWeldPair>;
using C2DWeldTree = AVLTree<T2DWeldPair>;

static_assert(sizeof(TAvlNode<T3DWeldPair>) == 48);
static_assert(sizeof(TAvlNode<T2DWeldPair>) == 40);
static_assert(sizeof(TNodePool<TAvlNode<T3DWeldPair>>) == 24);

// Welds coincident end points (exact coordinates) into an indexed graph:
// vertices numbered in order of first appearance, one pair per segment.
// 1 on success; 0 for an empty input, leaving graph untouched.
int weldSegments(const T3DSGMLIST& segments, T3DPSLG& graph);
