/*
 * Checks the balanced search trees used for welding points, and the segment welding that turns
 * loose segments into a graph of shared vertices. The trees are inspected from outside: one helper
 * recomputes heights and compares them with the stored balance codes, another lists the nodes in
 * key order. Random runs are compared with std::map as the reference. Nodes may come from a fixed
 * pool, which has to outlive the tree that draws on it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "geokernel/gkAvl.h"

namespace {

using Tree3 = C3DWeldTree;
using Node3 = Tree3::Node;

// Height of a subtree, checking order and balance codes on the way.
template <class N, class Less>
int checkedHeight(const N* n, Less less, bool& ok)
{
    if (!n)
        return 0;
    // The order must be strict, so an equal key next to its parent also counts as an error.
    if (n->left && !less(n->left->pair.key, n->pair.key)) ok = false;
    if (n->right && !less(n->pair.key, n->right->pair.key)) ok = false;
    const int hl = checkedHeight(n->left, less, ok);
    const int hr = checkedHeight(n->right, less, ok);
    // The balance code is the height difference, right minus left, plus 1: 0 leans left, 1 is even
    // and 2 leans right.
    if (hr - hl != n->balance - 1) ok = false;
    return 1 + (hl > hr ? hl : hr);
}

// Left subtree, node, right subtree: the result is in ascending key order.
template <class N>
void collect(const N* n, std::vector<const N*>& out)
{
    if (!n) return;
    collect(n->left, out);
    out.push_back(n);
    collect(n->right, out);
}

struct P3Less {
    bool operator()(const T3DVECF& a, const T3DVECF& b) const
    {
        return std::tie(a.x, a.y, a.z) < std::tie(b.x, b.y, b.z);
    }
};

TEST(AvlTree, DuplicateKeyKeepsFirstValueAndBalances)
{
    Tree3 t;
    ASSERT_TRUE(t.insert({{1, 2, 3}, 10}));
    ASSERT_TRUE(t.insert({{0, 2, 3}, 11}));
    // A rejected duplicate must not touch the balance codes on its search path, as the tree has
    // not grown.
    const int32_t rootBalance = t.root->balance;
    EXPECT_FALSE(t.insert({{1, 2, 3}, 99}));
    EXPECT_EQ(t.root->balance, rootBalance);
    T3DWeldPair p{{1, 2, 3}, 0};
    ASSERT_TRUE(t.find(p));
    // The lookup fills in the value of the pair it is given; 10 shows that the later 99 did not
    // replace the first value.
    EXPECT_EQ(p.value, 10u);
    // Keys match exactly: the next double above 3 is already another key.
    p.key.z = std::nextafter(3.0, 4.0);
    EXPECT_FALSE(t.find(p));
}

TEST(AvlTree, AscendingInsertsGiveAPerfectTree)
{
    for (int k = 1; k <= 8; ++k) {
        Tree3 t;
        // A tree of 2^k - 1 nodes fits into height k only if every level is full; with k = 3 that
        // is 7 nodes on 3 levels. Ascending keys would form a chain without rotations.
        const int n = (1 << k) - 1;
        for (int i = 0; i < n; ++i)
            ASSERT_TRUE(t.insert({{double(i), 0, 0}, uint32_t(i)}));
        std::vector<const Node3*> nodes;
        collect(t.root, nodes);
        ASSERT_EQ(nodes.size(), size_t(n));
        for (auto* nd : nodes)
            EXPECT_EQ(nd->balance, 1);
        bool ok = true;
        EXPECT_EQ(checkedHeight(t.root, P3Less{}, ok), k);
        EXPECT_TRUE(ok);
    }
}

TEST(AvlTree, PooledTreeReturnsEveryNodeAndFailsWhenDry)
{
    Tree3::Pool pool{};
    ASSERT_TRUE(pool.init(5));
    {
        Tree3 t(&pool);
        t.clear();  // empty: nothing happens
        EXPECT_EQ(t.root, nullptr);
        for (int i = 0; i < 5; ++i)
            ASSERT_TRUE(t.insert({{0, double(i), 0}, 0}));
        // The pool's top counts the nodes still free: 0 when it is used up, 5 when all are back.
        EXPECT_EQ(pool.top, 0);
        // With no node left the insertion fails, and the key must not be findable afterwards.
        EXPECT_FALSE(t.insert({{9, 9, 9}, 0}));
        T3DWeldPair p{{9, 9, 9}, 0};
        EXPECT_FALSE(t.find(p));
        t.clear();
        EXPECT_EQ(pool.top, 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(pool.nodes[i].balance, 1);
        // Refilled from the same pool.
        ASSERT_TRUE(t.insert({{1, 1, 1}, 0}));
    }
    // Leaving the block destroyed the tree, which gave its last node back. Releasing the pool
    // comes after that, since the tree would otherwise return nodes to freed storage.
    EXPECT_EQ(pool.top, 5);
    pool.release();
    EXPECT_EQ(pool.nodes, nullptr);
}

// Random inserts and finds against std::map, over a small key grid so that
// duplicates are frequent, pooled and unpooled.
TEST(AvlTree, MatchesStandardMapOnRandomOperations)
{
    std::mt19937 rng(11);
    for (int pooled = 0; pooled < 2; ++pooled) {
        Tree3::Pool pool{};
        if (pooled) {
            // At most 12 * 12 * 12 = 1728 different keys exist, so this pool cannot run dry and an
            // insertion fails only for a duplicate.
            ASSERT_TRUE(pool.init(3000));
        }
        Tree3 t(pooled ? &pool : nullptr);
        std::map<T3DVECF, uint32_t, P3Less> ref;
        for (int step = 0; step < 6000; ++step) {
            T3DVECF k{double(rng() % 12), double(rng() % 12), double(rng() % 12) * 0.5};
            if (rng() % 2) {
                const uint32_t v = rng();
                const bool added = t.insert({k, v});
                const bool refAdded = ref.emplace(k, v).second;
                ASSERT_EQ(added, refAdded);
                // Inserting does not count; the caller keeps the count, and clear sets it back to
                // zero.
                if (added) ++t.count;
            } else {
                T3DWeldPair p{k, 0};
                const auto it = ref.find(k);
                ASSERT_EQ(t.find(p), it != ref.end());
                if (it != ref.end()) {
                    ASSERT_EQ(p.value, it->second);
                }
            }
        }
        EXPECT_EQ(t.count, ref.size());
        bool ok = true;
        const int h = checkedHeight(t.root, P3Less{}, ok);
        EXPECT_TRUE(ok);
        // The height of an AVL tree stays below about 1.44 * log2(n + 2); the factor here leaves a
        // little room.
        EXPECT_LE(h, 1.45 * std::log2(double(ref.size()) + 2));
        std::vector<const Node3*> nodes;
        collect(t.root, nodes);
        ASSERT_EQ(nodes.size(), ref.size());
        size_t i = 0;
        // The map iterates in key order too, so the nodes must agree with it position by position.
        for (const auto& [key, value] : ref) {
            EXPECT_EQ(nodes[i]->pair.value, value);
            ++i;
        }
        t.clear();
        EXPECT_EQ(t.count, 0u);
        if (pooled) {
            EXPECT_EQ(pool.top, pool.capacity);
            pool.release();
        }
    }
}

TEST(AvlTree, PlanarInstanceUsesXYOrder)
{
    C2DWeldTree t;
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(t.insert({{double(i % 5), double(-i)}, int32_t(i)}));
    bool ok = true;
    checkedHeight(t.root, [](const T2DVECF& a, const T2DVECF& b) { return lessXY(a, b); }, ok);
    EXPECT_TRUE(ok);
    T2DWeldPair p{{3, -13}, 0};
    ASSERT_TRUE(t.find(p));
    EXPECT_EQ(p.value, 13);
}

struct WeldOut {
    T3DPSLG g{};
    // Frees the graph even when a failed assertion leaves the test early.
    ~WeldOut() { releaseGraph(g); }
};

TEST(WeldSegments, SharedEndPointBecomesOneVertex)
{
    T3DSGM s[2] = {{{0, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {1, 1, 0}}};
    WeldOut o;
    ASSERT_EQ(weldSegments(T3DSGMLIST{s, 2}, o.g), 1);
    ASSERT_EQ(o.g.pointCount, 3u);
    ASSERT_EQ(o.g.segmentCount, 2u);
    // Vertices are numbered in order of first appearance, so the shared end point keeps number 1
    // in both segments.
    const uint32_t expect[4] = {0, 1, 1, 2};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(o.g.pairs[i], expect[i]);
    EXPECT_TRUE(equal3d(o.g.points[2], T3DVECF{1, 1, 0}));
}

TEST(WeldSegments, LastBitDifferencesAndDegenerateSegments)
{
    // Welding has no tolerance: a difference in the last bit makes a vertex of its own. The
    // segment of zero length is kept, as the pair (2, 2).
    const double x = std::nextafter(1.0, 2.0);
    T3DSGM s[2] = {{{0, 0, 0}, {1, 0, 0}}, {{x, 0, 0}, {x, 0, 0}}};
    WeldOut o;
    ASSERT_EQ(weldSegments(T3DSGMLIST{s, 2}, o.g), 1);
    EXPECT_EQ(o.g.pointCount, 3u);
    EXPECT_EQ(o.g.pairs[2], 2u);
    EXPECT_EQ(o.g.pairs[3], 2u);
}

TEST(WeldSegments, EmptyInputLeavesGraphUntouched)
{
    T3DPSLG g{};
    // The marker shows that neither a null array nor a zero count resets the caller's graph.
    g.pointCount = 77;
    EXPECT_EQ(weldSegments(T3DSGMLIST{nullptr, 5}, g), 0);
    T3DSGM s{};
    EXPECT_EQ(weldSegments(T3DSGMLIST{&s, 0}, g), 0);
    EXPECT_EQ(g.pointCount, 77u);
}

// Random segments on a coarse grid against a std::map weld.
TEST(WeldSegments, MatchesMapOracle)
{
    std::mt19937 rng(5);
    std::vector<T3DSGM> s(2000);
    // Only 9 * 9 * 3 = 243 different points are possible for 4000 end points, so most of them must
    // be merged.
    auto rp = [&] { return T3DVECF{double(rng() % 9), double(rng() % 9), double(rng() % 3)}; };
    for (auto& g : s) g = {rp(), rp()};
    WeldOut o;
    ASSERT_EQ(weldSegments(T3DSGMLIST{s.data(), uint32_t(s.size())}, o.g), 1);
    std::map<T3DVECF, uint32_t, P3Less> ids;
    std::vector<uint32_t> pairs;
    for (auto& g : s)
        for (auto* p : {&g.a, &g.b}) {
            // The new number is computed before the insertion, so numbers start at 0 and follow
            // first appearance; for a known point the map keeps the old one.
            auto [it, added] = ids.emplace(*p, uint32_t(ids.size()));
            pairs.push_back(it->second);
        }
    ASSERT_EQ(o.g.pointCount, ids.size());
    for (size_t i = 0; i < pairs.size(); ++i) ASSERT_EQ(o.g.pairs[i], pairs[i]);
    for (const auto& [p, id] : ids) EXPECT_TRUE(equal3d(o.g.points[id], p));
}

}  // namespace
