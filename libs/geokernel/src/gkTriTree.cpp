/*
 * Builds a bounding-box tree over a mesh's triangles and answers ray and sector queries with it.
 * The build checks the mesh, makes one leaf per triangle and hands the leaf table to the node
 * builder; a node covers an inclusive range of that table. A query walks from the root, drops
 * nodes whose box misses, and runs the triangle test on what remains, reporting the triangle
 * numbers held in the leaves. A null root gives no hits.
 */
#include "geokernel/gkTriTree.h"

#include <cmath>
#include <cstdio>
#include <new>

#include "boxTree.h"
#include "idxAppend.h"
#include "geokernel/gkNodeWalk.h"
#include "spareBlock.h"
#include "stlFacet.h"
#include "geokernel/gkSpace.h"

namespace {

struct TriSplit
{
    static double coord(const T3DVECF& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }
    // Largest extent; ties go to the later axis.
    static int axis(const C3DAABB& b)
    {
        // Extents 5, 5 and 2 give axis 1: the tie moves the choice from 0 to 1, and 2 does not
        // reach 5.
        const double ext[3] = {b.max.x - b.min.x, b.max.y - b.min.y, b.max.z - b.min.z};
        int axis = 0;
        if (ext[1] >= ext[axis]) axis = 1;
        if (ext[2] >= ext[axis]) axis = 2;
        return axis;
    }
    // Twice the centre of a leaf box on an axis.
    static double sortKey(const T3DAABBLeaf* l, int axis) { return coord(l->box.min, axis) + coord(l->box.max, axis); }
};

}  // namespace

// skipOwn falls back to 0 here and build starts with a reset, so a caller that wants its own
// triangle skipped must set skipOwn after building.
void C3DTriAABBTree::reset()
{
    C3DGeoAABBTree::clear();
    reserved = 0;
    skipOwn = 0;
    initMesh(mesh);
}

bool C3DTriAABBTree::build(const T3DMESH& m)
{
    // The previous tree is gone even when the checks below reject the new mesh.
    reset();
    if (!m.vertices || !m.triangles || m.vertexCount == 0 || m.triangleCount == 0)
        return false;
    // Widened before multiplying: 1500000000 triangles have 4500000000 corners, more than 32 bits
    // hold.
    const size_t corners = size_t(m.triangleCount) * 3;
    for (size_t k = 0; k < corners; ++k)
        if (m.triangles[k] >= m.vertexCount)
            return false;
    mesh = m;

    const uint32_t n = m.triangleCount;
    const uint32_t minLeaves = leafSize ? leafSize : 1;
    // The table and the leaves in one block: a leaf allocated on its own, some
    // hundred thousand times over, cost more to allocate and free than the build.
    size_t got = 0;
    char* raw = static_cast<char*>(gk_detail::takeSpareBlock(gk_detail::leafBlockBytes<T3DAABBLeaf>(n), got));
    leaves = reinterpret_cast<T3DAABBLeaf**>(raw);
    auto* leaf = reinterpret_cast<T3DAABBLeaf*>(raw + gk_detail::leafTableBytes<T3DAABBLeaf>(n));
    leafCount = n;
    C3DAABB all;
    for (uint32_t i = 0; i < n; ++i) {
        // The triangle number travels with the leaf, so readers use index and not the position in
        // the table.
        T3DAABBLeaf* l = leaves[i] = new (leaf + i) T3DAABBLeaf{i, {}};
        for (int k = 0; k < 3; ++k)
            l->box.include(corner(i, k));
        all.include(l->box);
    }

    gk_detail::buildNodes<TriSplit>(root, leaves, n, all, minLeaves);
    return true;
}

// Writes the node's triangles and then its box as one solid. A null argument, a missing leaf table
// or a file that cannot be opened ends the call without a report.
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
        // Edges (2,0,0) and (0,3,0) give (0,0,6), which the length 6 scales to (0,0,1).
        T3DVECF nrm{u.y * v.z - u.z * v.y, u.z * v.x - u.x * v.z, u.x * v.y - u.y * v.x};
        const double len = std::sqrt(nrm.x * nrm.x + nrm.y * nrm.y + nrm.z * nrm.z);
        // A triangle without area keeps the normal (0,0,0) instead of being divided by zero.
        if (len > 0) {
            nrm.x /= len;
            nrm.y /= len;
            nrm.z /= len;
        }
        const double normal[3] = {nrm.x, nrm.y, nrm.z};
        gk_detail::writeStlFacet(f, normal, a, b, c);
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

// Section hits in tree order; with skip set, triangle own is left out.
bool collectSection(const C3DTriAABBTree& t, const TSECTOR& section, bool skip, uint32_t own, TIDXLIST& hits)
{
    bool stored = true;
    walkNodes(
        t.root, [&](const T3DAABBNode* n) { return sectorHitsBox(n->box, section) ? kWalkDescend : kWalkPrune; },
        [&](const T3DAABBNode* n) {
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const uint32_t i = t.leaves[k]->index;
                if (skip && i == own)
                    continue;
                // The append stands before && so that it is tried for later hits even after one
                // could not be stored.
                if (sectorHitsTriangle(t.corner(i, 0), t.corner(i, 1), t.corner(i, 2), section))
                    stored = appendIdx(hits, i) && stored;
            }
            return true;
        });
    return stored;
}

}  // namespace

// Adds to hits without emptying it first. The leaf handler never ends the walk, so the walk's own
// result is ignored; false here means at least one hit was lost.
bool C3DTriAABBTree::collectRayHits(const T3DVECF& origin, const T3DVECF& direction, TIDXLIST& hits) const
{
    bool stored = true;
    walkNodes(
        root, [&](const T3DAABBNode* n) { return rayHitsBox(n->box, origin, direction) ? kWalkDescend : kWalkPrune; },
        [&](const T3DAABBNode* n) {
            for (uint32_t k = n->first; k <= n->last; ++k) {
                const T3DAABBLeaf* leaf = leaves[k];
                // The leaf's own box is tried first, sparing the triangle test where the ray
                // passes it by.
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
    return collectSection(*this, section, false, 0, hits);
}

// own matters only while skipOwn is set; otherwise the result equals that of collectSectorHits.
bool C3DTriAABBTree::collectSectorHitsSkip(const TSECTOR& section, uint32_t own, TIDXLIST& hits) const
{
    return collectSection(*this, section, skipOwn != 0, own, hits);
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
