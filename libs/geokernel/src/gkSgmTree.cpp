#include "gkSgmTree.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "gkB_NodeWalk.h"
#include "gkPlanar.h"
#include "gkVector.h"

namespace {

inline double coord(const T2DVECF& p, int axis) { return axis == 0 ? p.x : p.y; }

inline double centre(const T2DAABBLeaf* l, int axis) { return (coord(l->box.min, axis) + coord(l->box.max, axis)) * 0.5; }

// NaN orders last so that the fallback sort stays a strict weak order.
inline bool keyLess(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

C2DAABB unionOf(T2DAABBLeaf* const* leaves, uint32_t first, uint32_t last)
{
    C2DAABB b;
    for (uint32_t k = first; k <= last; ++k)
        b.include(leaves[k]->box);
    return b;
}

}  // namespace

void C2DSgmAABBTree::clear()
{
    // Explicit stack: a fallback split can make the tree as deep as n / leafSize.
    std::vector<T2DAABBNode*> stack;
    if (root)
        stack.push_back(root);
    while (!stack.empty()) {
        T2DAABBNode* n = stack.back();
        stack.pop_back();
        if (n->left)
            stack.push_back(n->left);
        if (n->right)
            stack.push_back(n->right);
        delete n;
    }
    root = nullptr;
    if (leaves) {
        for (uint32_t i = 0; i < leafCount; ++i)
            delete leaves[i];
        delete[] leaves;
    }
    leaves = nullptr;
    leafCount = 0;
    initGraph(graph);
}

bool C2DSgmAABBTree::build(const T2DPSLG& g)
{
    clear();
    if (!g.points || !g.pairs || g.pointCount == 0 || g.segmentCount == 0)
        return false;
    const size_t ends = size_t(g.segmentCount) * 2;
    for (size_t k = 0; k < ends; ++k)
        if (g.pairs[k] >= g.pointCount)
            return false;
    graph = g;

    const uint32_t n = g.segmentCount;
    const uint32_t minLeaves = leafSize ? leafSize : 1;
    leaves = new T2DAABBLeaf*[n]();
    leafCount = n;
    for (uint32_t i = 0; i < n; ++i)
        leaves[i] = new T2DAABBLeaf{0, {}};
    C2DAABB all;
    for (uint32_t i = 0; i < n; ++i) {
        T2DAABBLeaf* leaf = leaves[i];
        leaf->index = i;
        leaf->box.include(endA(i));
        leaf->box.include(endB(i));
        all.include(leaf->box);
    }

    root = new T2DAABBNode;
    root->box = all;
    root->first = 0;
    root->last = n - 1;

    std::vector<T2DAABBNode*> queue{root};
    for (size_t head = 0; head < queue.size(); ++head) {
        T2DAABBNode* node = queue[head];
        const uint32_t f = node->first, l = node->last;
        if (uint64_t(l) < uint64_t(f) + 2 * uint64_t(minLeaves))
            continue;
        // Longer side; ties go to x.
        const int axis = std::fabs(node->box.max.x - node->box.min.x) >= std::fabs(node->box.max.y - node->box.min.y) ? 0 : 1;
        const double s = (coord(node->box.min, axis) + coord(node->box.max, axis)) * 0.5;
        auto below = [&](int64_t k) { return centre(leaves[k], axis) < s; };

        int64_t i = f, j = l;
        while (i <= j) {
            if (below(i)) {
                ++i;
                continue;
            }
            while (j >= i && !below(j))
                --j;
            if (i < j) {
                std::swap(leaves[i], leaves[j]);
                ++i;
                --j;
            } else {
                break;
            }
        }
        if (i < int64_t(f) + minLeaves || int64_t(l) + 1 < i + minLeaves) {
            std::sort(leaves + f, leaves + uint64_t(l) + 1, [axis](const T2DAABBLeaf* a, const T2DAABBLeaf* b) {
                return keyLess(centre(a, axis), centre(b, axis));
            });
            i = int64_t(f) + minLeaves;
        }
        const uint32_t cut = uint32_t(i);
        auto* left = new T2DAABBNode;
        left->first = f;
        left->last = cut - 1;
        left->box = unionOf(leaves, f, cut - 1);
        auto* right = new T2DAABBNode;
        right->first = cut;
        right->last = l;
        right->box = unionOf(leaves, cut, l);
        node->left = left;
        node->right = right;
        queue.push_back(left);
        queue.push_back(right);
    }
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

bool C2DSgmAABBTree::touchesCircle(const C2DCIRC& circle) const
{
    const T2DVECF centre{circle.cx, circle.cy};
    bool found = false;
    walkNodes(
        root,
        [&](const T2DAABBNode* n) {
            if (!circleTouchesBox(n->box, circle))
                return kWalkPrune;
            if (boxInCircle(n->box, circle)) {
                found = true;
                return kWalkScan;
            }
            return kWalkDescend;
        },
        [&](const T2DAABBNode* n) {
            if (found)
                return false;
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const T2DAABBLeaf* leaf = leaves[k];
                if (circleTouchesBox(leaf->box, circle) &&
                    distancePointSegment2d(centre, endA(leaf->index), endB(leaf->index)) <= circle.r) {
                    found = true;
                    return false;
                }
            }
            return true;
        });
    return found;
}

bool C2DSgmAABBTree::hitByRay(const T2DRAY& ray) const
{
    const T2DVECF o = ray.origin;
    const T2DVECF d = ray.direction;
    bool found = false;
    walkNodes(
        root, [&](const T2DAABBNode* n) { return boxHitsRay2d(n->box, o, d) ? kWalkDescend : kWalkPrune; },
        [&](const T2DAABBNode* n) {
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const T2DAABBLeaf* leaf = leaves[k];
                if (boxHitsRay2d(leaf->box, o, d) && segmentHitsRay2d(endA(leaf->index), endB(leaf->index), o, d)) {
                    found = true;
                    return false;
                }
            }
            return true;
        });
    return found;
}

bool C2DSgmAABBTree::hitBySector(const TSECTOR& sector) const
{
    bool found = false;
    walkNodes(
        root,
        [&](const T2DAABBNode* n) {
            if (!boxHitsSector2d(n->box, sector))
                return kWalkPrune;
            // A box wholly inside the sector answers at once.
            if (boxInSector(n->box, sector)) {
                found = true;
                return kWalkScan;
            }
            return kWalkDescend;
        },
        [&](const T2DAABBNode* n) {
            if (found)
                return false;
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const T2DAABBLeaf* leaf = leaves[k];
                if (boxHitsSector2d(leaf->box, sector) &&
                    segmentHitsSector2dRobust(endA(leaf->index), endB(leaf->index), sector)) {
                    found = true;
                    return false;
                }
            }
            return true;
        });
    return found;
}
