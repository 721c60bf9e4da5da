// Bounding-volume hierarchy over the triangles of a mesh, queried with rays
// and milling sections. The tree borrows the mesh arrays: keep them alive
// and unchanged until reset.
#pragma once

#include <cstdint>

#include "geokernel/gkBox3d.h"
#include "geokernel/gkRecords.h"

class C3DTriAABBTree : public C3DGeoAABBTree
{
public:
    T3DMESH mesh{};        // borrowed copy of the caller's record
    uint32_t reserved = 0; // always 0
    uint8_t skipOwn = 0;   // queries with an own triangle leave it out

    C3DTriAABBTree() = default;
    ~C3DTriAABBTree() override { reset(); }

    // Breadth-first build with centre splits and a sorted fallback that
    // gives every child at least leafSize leaves. False (empty tree) for a
    // mesh without vertices or triangles, or with an index beyond vertexCount.
    bool build(const T3DMESH& m);
    void reset();
    void setSkipOwn(uint8_t flag) { skipOwn = flag; }

    // Appends hits in tree order (leaf nodes left to right, leaves in table
    // order). Lists grow as needed; false when one could not.
    bool collectRayHits(const T3DVECF& origin, const T3DVECF& direction, TIDXLIST& hits) const;
    bool collectSectorHits(const TSECTOR& section, TIDXLIST& hits) const;
    bool collectSectorHitsSkip(const TSECTOR& section, uint32_t own, TIDXLIST& hits) const;
    bool anySectorHit(const TSECTOR& section, uint32_t own) const;

    void writeNodeStl(const T3DAABBNode* node, const char* path) const override;

    // Corners of triangle i.
    const T3DVECF& corner(uint32_t i, int k) const { return mesh.vertices[mesh.triangles[3 * size_t(i) + k]]; }
};

static_assert(sizeof(C3DTriAABBTree) == 64);
