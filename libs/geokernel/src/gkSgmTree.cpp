/*
 * Builds a bounding-box tree over the segments of a planar graph and answers nearest-segment,
 * circle, ray and sector queries on it. build() borrows the caller's point and pair arrays, which
 * must stay alive while the tree is in use, and puts its own data in one block that clear() hands
 * back. Building reorders the leaves, so a position in leaves or ends_ is not a segment number;
 * that number is kept in the leaf's index. The yes/no queries share anySegment, while the two
 * distance queries run their own walks.
 */
#include "geokernel/gkSgmTree.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <utility>

#include "boxTree.h"
#include "geokernel/gkNodeWalk.h"
#include "spareBlock.h"
#include "geokernel/gkPlanar.h"
#include "geokernel/gkVector.h"

namespace {

// Split rule for buildNodes. A box 4 wide and 3 high is split along x, where a leaf spanning 2 to
// 6 gets the sort key 4, the middle of its box.
struct SgmSplit
{
    static double coord(const T2DVECF& p, int axis) { return axis == 0 ? p.x : p.y; }
    // Longer side; ties go to x.
    static int axis(const C2DAABB& b) { return std::fabs(b.max.x - b.min.x) >= std::fabs(b.max.y - b.min.y) ? 0 : 1; }
    static double sortKey(const T2DAABBLeaf* l, int axis) { return (coord(l->box.min, axis) + coord(l->box.max, axis)) * 0.5; }
};

// Early-out yes/no search: boxes that miss the region are pruned, a node box
// wholly inside it answers at once, otherwise the first leaf whose box and
// segment both meet the region ends the walk.
template <class Meets, class Inside, class Hits>
bool anySegment(const C2DSgmAABBTree& t, Meets meets, Inside inside, Hits hits)
{
    bool found = false;
    walkNodes(
        t.root,
        [&](const T2DAABBNode* n) {
            if (!meets(n->box))
                return kWalkPrune;
            if (inside(n->box)) {
                // The box bounds at least one segment, so one lies in the region. The leaf
                // callback then sees found and stops the walk.
                found = true;
                return kWalkScan;
            }
            return kWalkDescend;
        },
        [&](const T2DAABBNode* n) {
            if (found)
                return false;
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const T2DAABBLeaf* leaf = t.leaves[k];
                if (meets(leaf->box) && hits(leaf->index)) {
                    found = true;
                    return false;
                }
            }
            return true;
        });
    return found;
}

}  // namespace

void C2DSgmAABBTree::clear()
{
    // Leaves, nodes and ends_ live inside this block, so the pointers to them are reset with it.
    // The graph's arrays belong to the caller and are not freed.
    gk_detail::giveSpareBlock(store_, storeBytes_);
    store_ = nullptr;
    storeBytes_ = 0;
    root = nullptr;
    leaves = nullptr;
    ends_ = nullptr;
    leafCount = 0;
    initGraph(graph);
}

bool C2DSgmAABBTree::build(const T2DPSLG& g)
{
    // The old tree is dropped even if g is then refused. g must not be this tree's own graph,
    // which this call empties.
    clear();
    if (!g.points || !g.pairs || g.pointCount == 0 || g.segmentCount == 0)
        return false;
    const size_t ends = size_t(g.segmentCount) * 2;
    for (size_t k = 0; k < ends; ++k)
        if (g.pairs[k] >= g.pointCount)
            return false;
    graph = g;

    const uint32_t n = g.segmentCount;
    // A leafSize of 0 counts as 1, which also keeps the division below valid. Ten segments with
    // minLeaves 4 allow 10 / 4 = 2 leaf nodes, so 3 nodes in all.
    const uint32_t minLeaves = leafSize ? leafSize : 1;
    // Every node the build ends with holds at least minLeaves leaves (the
    // root aside), so there are at most n / minLeaves of them and one fewer
    // inner nodes.
    const size_t nodeCap = 2 * std::max<size_t>(1, n / minLeaves) - 1;
    // One block holds leaf pointers, leaves, nodes and endpoints, in that order. These checks
    // ensure that each array starts aligned where the one before it ends, so changing the order
    // means changing them.
    static_assert(alignof(T2DAABBLeaf) <= alignof(T2DAABBLeaf*) && alignof(T2DAABBNode) <= alignof(T2DAABBLeaf*));
    static_assert(sizeof(T2DAABBLeaf) % alignof(T2DAABBNode) == 0);
    static_assert(sizeof(T2DAABBNode) % alignof(T2DVECF) == 0 && alignof(T2DVECF) <= alignof(T2DAABBNode));
    const size_t tableBytes = n * sizeof(T2DAABBLeaf*), leafBytes = n * sizeof(T2DAABBLeaf);
    const size_t nodeBytes = nodeCap * sizeof(T2DAABBNode), endBytes = 2 * size_t(n) * sizeof(T2DVECF);
    store_ = gk_detail::takeSpareBlock(tableBytes + leafBytes + nodeBytes + endBytes, storeBytes_);
    char* raw = static_cast<char*>(store_);
    leaves = reinterpret_cast<T2DAABBLeaf**>(raw);
    auto* leaf = reinterpret_cast<T2DAABBLeaf*>(raw + tableBytes);
    auto* pool = reinterpret_cast<T2DAABBNode*>(raw + tableBytes + leafBytes);
    auto* segEnds = reinterpret_cast<T2DVECF*>(raw + tableBytes + leafBytes + nodeBytes);
    leafCount = n;
    C2DAABB all;
    for (uint32_t i = 0; i < n; ++i) {
        T2DAABBLeaf* l = leaves[i] = new (leaf + i) T2DAABBLeaf{i, {}};
        l->box.include(endA(i));
        l->box.include(endB(i));
        all.include(l->box);
    }

    size_t used = 0;
    gk_detail::buildNodes<SgmSplit>(root, leaves, n, all, minLeaves, [&] {
        if (used == nodeCap)
            throw std::bad_alloc();  // cannot happen, see nodeCap
        return new (pool + used++) T2DAABBNode;
    });
    // Must follow buildNodes, which settles the leaf order. Copying endpoints in that order lets a
    // node's first to last range be read straight through.
    for (uint32_t k = 0; k < n; ++k) {
        segEnds[2 * size_t(k)] = endA(leaves[k]->index);
        segEnds[2 * size_t(k) + 1] = endB(leaves[k]->index);
    }
    ends_ = segEnds;
    return true;
}

double C2DSgmAABBTree::nearestSegmentInCircle(const C2DCIRC& circle, uint32_t& index) const
{
    index = 0xFFFFFFFFu;
    double best = DBL_MAX;
    const T2DVECF centre{circle.cx, circle.cy};
    walkNodes(
        root,
        [&](const T2DAABBNode* n) {
            if (!circleTouchesBox(n->box, circle))
                return kWalkPrune;
            // Inside the circle no child box could be pruned, so the leaves are scanned directly.
            return boxInCircle(n->box, circle) ? kWalkScan : kWalkDescend;
        },
        [&](const T2DAABBNode* n) {
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const T2DAABBLeaf* leaf = leaves[k];
                if (!circleTouchesBox(leaf->box, circle))
                    continue;
                const double d = distancePointSegment2d(centre, endA(leaf->index), endB(leaf->index));
                if (d < best) {
                    best = d;
                    index = leaf->index;
                }
            }
            return true;
        });
    return best;
}

// hint is a position in leaf order, not a segment number. On entry it gives a first upper bound
// for pruning, and on return it holds the winning position, or 0xFFFFFFFF if there are no
// segments. An outdated value that is still in range costs only speed, as it names a real segment.
double C2DSgmAABBTree::nearestSegmentDistance(const T2DVECF& p, uint32_t* hint) const
{
    // Squared distances throughout, nearer child first; a box is dropped
    // only when it is strictly farther than the best segment so far. Each
    // box's distance is taken once, when its parent orders the children.
    struct Item
    {
        const T2DAABBNode* node;
        double boxSq;
    };
    double bestSq = DBL_MAX;
    bool any = false;
    uint32_t at = 0xFFFFFFFFu;
    if (hint && *hint < leafCount) {
        at = *hint;
        bestSq = segmentDistanceSq2d(p, ends_[2 * size_t(at)], ends_[2 * size_t(at) + 1]);
        any = true;
    }
    NodeStack<Item> stack;
    if (root)
        stack.push({root, pointBoxDistanceSq(p, root->box)});
    while (!stack.empty()) {
        const Item it = stack.pop();
        // bestSq may have shrunk since this box was pushed. With bestSq at 9, a box at 16 is
        // skipped but one at 9 is still opened.
        if (it.boxSq > bestSq)
            continue;
        const T2DAABBNode* n = it.node;
        if (n->isLeaf()) {
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const double d = segmentDistanceSq2d(p, ends_[2 * size_t(k)], ends_[2 * size_t(k) + 1]);
                if (!any || d < bestSq) {
                    bestSq = d;
                    any = true;
                    at = k;
                }
            }
            continue;
        }
        Item near{n->left, pointBoxDistanceSq(p, n->left->box)};
        Item far{n->right, pointBoxDistanceSq(p, n->right->box)};
        if (far.boxSq < near.boxSq)
            std::swap(near, far);
        // The last push is popped first, so the nearer child can tighten bestSq before the farther
        // one comes up.
        stack.push(far);
        stack.push(near);
    }
    if (hint)
        *hint = at;
    return any ? std::sqrt(bestSq) : DBL_MAX;
}

bool C2DSgmAABBTree::touchesCircle(const C2DCIRC& circle) const
{
    const T2DVECF centre{circle.cx, circle.cy};
    return anySegment(
        *this, [&](const C2DAABB& b) { return circleTouchesBox(b, circle); },
        [&](const C2DAABB& b) { return boxInCircle(b, circle); },
        [&](uint32_t s) { return distancePointSegment2d(centre, endA(s), endB(s)) <= circle.r; });
}

// A ray has no area to contain a box, so boxes only prune and a yes comes from a segment test.
bool C2DSgmAABBTree::hitByRay(const T2DRAY& ray) const
{
    const T2DVECF o = ray.origin;
    const T2DVECF d = ray.direction;
    return anySegment(
        *this, [&](const C2DAABB& b) { return boxHitsRay2d(b, o, d); }, [](const C2DAABB&) { return false; },
        [&](uint32_t s) { return segmentHitsRay2d(endA(s), endB(s), o, d); });
}

// A node that boxHitsSector2d rejects is dropped with everything below it, so that test must not
// miss a box holding a segment that hits.
bool C2DSgmAABBTree::hitBySector(const TSECTOR& sector) const
{
    // A box wholly inside the sector answers at once.
    return anySegment(
        *this, [&](const C2DAABB& b) { return boxHitsSector2d(b, sector); },
        [&](const C2DAABB& b) { return boxInSector(b, sector); },
        [&](uint32_t s) { return segmentHitsSector2dRobust(endA(s), endB(s), sector); });
}
