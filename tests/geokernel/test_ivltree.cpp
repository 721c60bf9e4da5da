/*
 * Tests queries that ask which closed intervals contain a value x, using a tree of centred nodes.
 * Each node keeps the intervals that contain its centre as two sorted runs in one shared entry
 * array, and sends the rest left or right. A builder in the test makes the nodes and runs, hands
 * them to the tree, and queries then append ids to a growable list. Worked cases cover one node,
 * growth and NaN; random sets are compared with a plain scan.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "geokernel/gkIvlTree.h"

namespace {

// A closed interval from lo to hi, with lo <= hi expected; id is what a query reports.
struct Ivl {
    double lo, hi;
    uint32_t id;
};

// Test-side filling: nothing in the kernel builds these trees, so the tests
// lay out centred nodes and their entry runs by hand.
struct Filler {
    std::vector<TIvlEntry> entries;

    // Builds a subtree and appends its runs to entries: first the node's intervals by ascending
    // hi, then the same ones by ascending lo. The positions are stored as indices, with lowerLast
    // inclusive, so growth of the vector does not disturb them. They must be taken before the
    // recursive calls, which append the children's runs.
    TIvlNode* build(std::vector<Ivl> ivls)
    {
        if (ivls.empty()) return nullptr;
        std::vector<double> ends;
        for (auto& v : ivls) ends.insert(ends.end(), {v.lo, v.hi});
        std::nth_element(ends.begin(), ends.begin() + ends.size() / 2, ends.end());
        // The centre is an end point of some interval, and that interval contains it and stays at
        // this node. Each child therefore gets fewer intervals, and the recursion ends.
        const double c = ends[ends.size() / 2];
        std::vector<Ivl> here, below, above;
        // The comparisons are strict, so an interval that only touches the centre stays here: with
        // c = 6, [2, 6] is kept and [2, 5] goes below.
        for (auto& v : ivls) (v.hi < c ? below : v.lo > c ? above : here).push_back(v);
        auto* n = new TIvlNode{c, nullptr, nullptr, 0, 0, 0};
        n->upperFirst = int64_t(entries.size());
        std::sort(here.begin(), here.end(), [](const Ivl& a, const Ivl& b) { return a.hi < b.hi; });
        for (auto& v : here) entries.push_back({v.id, v.hi, 0});
        n->lowerFirst = int64_t(entries.size());
        std::sort(here.begin(), here.end(), [](const Ivl& a, const Ivl& b) { return a.lo < b.lo; });
        for (auto& v : here) entries.push_back({v.id, v.lo, 0});
        n->lowerLast = int64_t(entries.size()) - 1;
        n->left = build(below);
        n->right = build(above);
        return n;
    }

    void fill(CIvlTree& t, const std::vector<Ivl>& ivls)
    {
        t.clear();
        entries.clear();
        t.root = build(ivls);
        // One extra entry keeps the request above zero bytes for an empty set. Nodes from new and
        // this block from malloc are both handed to the tree; the test does not free them.
        t.entries = static_cast<TIvlEntry*>(std::malloc(sizeof(TIvlEntry) * (entries.size() + 1)));
        std::copy(entries.begin(), entries.end(), t.entries);
    }
};

struct Hits {
    TIDXLIST l{};
    explicit Hits(uint32_t cap = 0) { allocIdxList(l, cap); }
    ~Hits() { releaseIdxList(l); }
    std::vector<uint32_t> ids() const { return {l.items, l.items + l.count}; }
};

TEST(IvlTree, EmptyTreeReportsNothing)
{
    C3DTriIvlTree t;
    Hits h(4);
    h.l.count = 2;
    // An empty tree counts as a successful query. The count stays at 2, so a query adds to what
    // the list already holds and does not reset it.
    EXPECT_TRUE(t.stab(1.0, h.l));
    EXPECT_EQ(h.l.count, 2u);
    t.clear();
    t.clear();
}

TEST(IvlTree, SingleNodeScans)
{
    CIvlTree t;
    // Centre 5, with the upper run starting at entry 0 and the lower run at entries 2 to 3.
    auto* n = new TIvlNode{5, nullptr, nullptr, 0, 2, 3};
    t.root = n;
    t.entries = static_cast<TIvlEntry*>(std::malloc(4 * sizeof(TIvlEntry)));
    // [2, 6] is id 0, [4, 9] id 1.
    t.entries[0] = {0, 6, 0};
    t.entries[1] = {1, 9, 0};
    t.entries[2] = {0, 2, 0};
    t.entries[3] = {1, 4, 0};
    const struct {
        double x;
        std::vector<uint32_t> ids;
    } cases[] = {{3, {0}}, {7, {1}}, {5, {0, 1}}, {2, {0}}, {9, {1}}, {1.5, {}}, {9.5, {}},
                 {std::numeric_limits<double>::quiet_NaN(), {}}};
    // For x = 3, below the centre, every interval here already has hi >= 5, so lo <= 3 decides and
    // only id 0 qualifies. For x = 7 it is hi >= 7, which leaves id 1. NaN fails each comparison
    // and finds nothing.
    for (const auto& c : cases) {
        Hits h(8);
        t.stab(c.x, h.l);
        EXPECT_EQ(h.ids(), c.ids) << c.x;
    }
}

TEST(IvlTree, FullListGrows)
{
    CIvlTree t;
    Filler f;
    std::vector<Ivl> ivls;
    // Every interval [-i, i] contains 0, so one query must return all 100 ids although the list
    // starts with room for 1.
    for (uint32_t i = 0; i < 100; ++i) ivls.push_back({-double(i), double(i), i});
    f.fill(t, ivls);
    Hits h(1);
    EXPECT_TRUE(t.stab(0.0, h.l));
    EXPECT_EQ(h.l.count, 100u);
    EXPECT_GE(h.l.capacity, 100u);
}

// Random intervals, including points and shared end points, against a scan.
TEST(IvlTree, StabMatchesBruteForce)
{
    std::mt19937 rng(23);
    for (int round = 0; round < 30; ++round) {
        std::vector<Ivl> ivls(rng() % 200);
        for (uint32_t i = 0; i < ivls.size(); ++i) {
            double a = double(rng() % 50), b = double(rng() % 50);
            if (a > b) std::swap(a, b);
            ivls[i] = {a, b, i};
        }
        C3DTriIvlTree t;
        Filler f;
        f.fill(t, ivls);
        for (int q = 0; q < 60; ++q) {
            // Gives -2.5 to 52 in steps of a half, so queries hit end points exactly, fall between
            // them, and lie outside the range on both sides.
            const double x = (double(rng() % 110) - 5) * 0.5;
            Hits h(4);
            ASSERT_TRUE(t.stab(x, h.l));
            auto got = h.ids();
            // The tree reports ids in node and run order, while the scan yields them ascending, so
            // the result is sorted before comparing.
            std::sort(got.begin(), got.end());
            std::vector<uint32_t> want;
            for (auto& v : ivls)
                if (v.lo <= x && x <= v.hi) want.push_back(v.id);
            ASSERT_EQ(got, want) << "x=" << x;
        }
    }
}

}  // namespace
