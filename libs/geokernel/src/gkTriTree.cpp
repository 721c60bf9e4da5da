#include "gkTriTree.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "gkB_IdxAppend.h"
#include "gkB_NodeWalk.h"
#include "gkSpace.h"

namespace {

inline double coord(const T3DVECF& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

// Twice the centre of a leaf box on an axis. NaN orders last so that the
// fallback sort stays a strict weak order on broken coordinates.
inline double centreKey(const T3DAABBLeaf* l, int axis) { return coord(l->box.min, axis) + coord(l->box.max, axis); }

inline bool keyLess(double a, double b) { return a < b || (!std::isnan(a) && std::isnan(b)); }

C3DAABB unionOf(T3DAABBLeaf* const* leaves, uint32_t first, uint32_t last)
{
    C3DAABB b;
    for (uint32_t k = first; k <= last; ++k)
        b.include(leaves[k]->box);
    return b;
}

}  // namespace

void C3DTriAABBTree::reset()
{
    C3DGeoAABBTree::clear();
    reserved = 0;
    skipOwn = 0;
    initMesh(mesh);
}

bool C3DTriAABBTree::build(const T3DMESH& m)
{
    reset();
    if (!m.vertices || !m.triangles || m.vertexCount == 0 || m.triangleCount == 0)
        return false;
    const size_t corners = size_t(m.triangleCount) * 3;
    for (size_t k = 0; k < corners; ++k)
        if (m.triangles[k] >= m.vertexCount)
            return false;
    mesh = m;

    const uint32_t n = m.triangleCount;
    const uint32_t minLeaves = leafSize ? leafSize : 1;
    leaves = new T3DAABBLeaf*[n]();
    leafCount = n;
    C3DAABB all;
    for (uint32_t i = 0; i < n; ++i) {
        auto* leaf = new T3DAABBLeaf{i, {}};
        for (int k = 0; k < 3; ++k)
            leaf->box.include(corner(i, k));
        leaves[i] = leaf;
        all.include(leaf->box);
    }

    root = new T3DAABBNode;
    root->box = all;
    root->first = 0;
    root->last = n - 1;

    std::vector<T3DAABBNode*> queue{root};
    for (size_t head = 0; head < queue.size(); ++head) {
        T3DAABBNode* node = queue[head];
        const uint32_t first = node->first, last = node->last;
        if (uint64_t(last) < uint64_t(first) + 2 * uint64_t(minLeaves))
            continue;

        // Largest extent; ties go to the later axis.
        const double ext[3] = {node->box.max.x - node->box.min.x, node->box.max.y - node->box.min.y,
                               node->box.max.z - node->box.min.z};
        int axis = 0;
        if (ext[1] >= ext[axis]) axis = 1;
        if (ext[2] >= ext[axis]) axis = 2;
        const double split = (coord(node->box.min, axis) + coord(node->box.max, axis)) * 0.5;
        auto isLeft = [&](int64_t k) { return split > centreKey(leaves[k], axis) * 0.5; };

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
            std::sort(leaves + first, leaves + uint64_t(last) + 1, [axis](const T3DAABBLeaf* a, const T3DAABBLeaf* b) {
                return keyLess(centreKey(a, axis), centreKey(b, axis));
            });
            i = int64_t(first) + minLeaves;
        }
        const uint32_t cut = uint32_t(i);

        auto* l = new T3DAABBNode;
        l->first = first;
        l->last = cut - 1;
        l->box = unionOf(leaves, first, cut - 1);
        node->left = l;
        auto* r = new T3DAABBNode;
        r->first = cut;
        r->last = last;
        r->box = unionOf(leaves, cut, last);
        node->right = r;
        queue.push_back(l);
        queue.push_back(r);
    }
    return true;
}

void C3DTriAABBTree::writeNodeStl(const T3DAABBNode* node, const char* path) const
{
    if (!node || !path || !leaves)
        return;
    FILE* f = std::fopen(path, "w");
    if (!f)
        return;
    std::fputs("solid Node\n", f);
    for (uint32_t k = node->first; k <= node->last && k < leafCount; ++k) {
        const uint32_t t = leaves[k]->index;
        const T3DVECF& a = corner(t, 0);
        const T3DVECF& b = corner(t, 1);
        const T3DVECF& c = corner(t, 2);
        const T3DVECF u{b.x - a.x, b.y - a.y, b.z - a.z}, v{c.x - a.x, c.y - a.y, c.z - a.z};
        T3DVECF nrm{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const double len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
        if (len > 0) {
            nrm.x /= len;
            nrm.y /= len;
            nrm.z /= len;
        }
        std::fprintf(f, " facet normal %lf %lf %lf\n", nrm.x, nrm.y, nrm.z);
        std::fputs("   outer loop            \n", f);
        for (const T3DVECF* p : {&a, &b, &c})
            std::fprintf(f, "     vertex %lf %lf %lf  \n", p->x, p->y, p->z);
        std::fputs("   endloop               \n", f);
        std::fputs(" endfacet                \n", f);
    }
    writeBoxStl(node->box, f);
    std::fputs("endsolid Node\n", f);
    std::fclose(f);
}

namespace {

struct Tri
{
    T3DVECF p[3];
};

inline Tri triangleOf(const C3DTriAABBTree& t, uint32_t i)
{
    return Tri{{t.corner(i, 0), t.corner(i, 1), t.corner(i, 2)}};
}

}  // namespace

bool C3DTriAABBTree::collectRayHits(const T3DVECF& origin, const T3DVECF& direction, TIDXLIST& hits) const
{
    bool stored = true;
    walkNodes(
        root, [&](const T3DAABBNode* n) { return rayHitsBox(n->box, origin, direction) ? kWalkDescend : kWalkPrune; },
        [&](const T3DAABBNode* n) {
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const T3DAABBLeaf* leaf = leaves[k];
                if (!rayHitsBox(leaf->box, origin, direction))
                    continue;
                const Tri tri = triangleOf(*this, leaf->index);
                if (rayHitsTriangle(origin, direction, tri.p))
                    stored = appendIdx(hits, leaf->index) && stored;
            }
            return true;
        });
    return stored;
}

bool C3DTriAABBTree::collectSectorHits(const TSECTOR& section, TIDXLIST& hits) const
{
    bool stored = true;
    walkNodes(
        root, [&](const T3DAABBNode* n) { return sectorHitsBox(n->box, section) ? kWalkDescend : kWalkPrune; },
        [&](const T3DAABBNode* n) {
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const uint32_t t = leaves[k]->index;
                if (sectorHitsTriangle(corner(t, 0), corner(t, 1), corner(t, 2), section))
                    stored = appendIdx(hits, t) && stored;
            }
            return true;
        });
    return stored;
}

bool C3DTriAABBTree::collectSectorHitsSkip(const TSECTOR& section, uint32_t own, TIDXLIST& hits) const
{
    bool stored = true;
    walkNodes(
        root, [&](const T3DAABBNode* n) { return sectorHitsBox(n->box, section) ? kWalkDescend : kWalkPrune; },
        [&](const T3DAABBNode* n) {
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const uint32_t t = leaves[k]->index;
                if (skipOwn && t == own)
                    continue;
                if (sectorHitsTriangle(corner(t, 0), corner(t, 1), corner(t, 2), section))
                    stored = appendIdx(hits, t) && stored;
            }
            return true;
        });
    return stored;
}

bool C3DTriAABBTree::anySectorHit(const TSECTOR& section, uint32_t own) const
{
    // The walk ends (returns false) at the first hit.
    return !walkNodes(
        root, [&](const T3DAABBNode* n) { return sectorHitsBox(n->box, section) ? kWalkDescend : kWalkPrune; },
        [&](const T3DAABBNode* n) {
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const T3DAABBLeaf* leaf = leaves[k];
                if (skipOwn && leaf->index == own)
                    continue;
                if (!sectorHitsBox(leaf->box, section))
                    continue;
                const uint32_t t = leaf->index;
                if (sectorHitsTriangle(corner(t, 0), corner(t, 1), corner(t, 2), section))
                    return false;
            }
            return true;
        });
}
