// Builds a mesh from triangle corners in file order, welding as meshfactory.h describes.
#pragma once
#include <cstdint>
#include <vector>
#include "qx/bulkIo.h"
#include "qxGeo/mesh3d.h"

namespace qxGeo::detail {

class welder {
public:
    // tolerance < 0: no welding. expectedCorners sizes the tables.
    welder(double tolerance, size_t expectedCorners);
    ~welder();
    welder(const welder&) = delete;
    welder& operator=(const welder&) = delete;

    // Coordinates must be finite.
    void addTriangle(const double c[9]) { addTriangles(c, 1); }
    // n triangles of nine coordinates each; looking ahead lets the table lookups overlap.
    void addTriangles(const double* c, size_t n);
    // The index of the point at (x, y, z), welded as the tolerance says; with addPatch, the
    // two steps of addTriangle for readers that know which corners repeat.
    uint32_t corner(double x, double y, double z);
    // Counts three corners; a triangle with two equal indices is dropped.
    void addPatch(uint32_t a, uint32_t b, uint32_t c);
    size_t droppedTriangles() const { return mDropped; }
    size_t corners() const { return mCorners; }
    mesh3d take();

private:
    // A table slot: the upper hash bits, so that most mismatches need no look at the key, and
    // the key's index.
    struct slot { uint32_t tag, key; };
    // A recent exact coordinate and the point it became.
    struct alignas(32) known { double x, y, z; uint32_t point; };

    void fetchAhead(const double* c, uint64_t hash);
    uint32_t recentOrNew(const double* c, uint64_t hash);
    uint32_t pointFor(const point3d& p, uint64_t hash);
    uint32_t newPoint(const point3d& p);
    uint32_t nearestWithin(const point3d& p);
    void insertIntoGrid(uint32_t index);
    void growExact();
    void growGrid();

    double mTol;
    double mCell = 0;
    size_t mDropped = 0;
    size_t mCorners = 0;
    std::vector<point3d> mPoints;
    std::vector<indexedTrianglePatch3d> mPatches;
    // The previous triangle's corners: neighbours in a file share most of them.
    point3d mRecent[3];
    uint32_t mRecentIndex[3];
    // Recent exact coordinates, one each per slot by hash: a small table that stays in the
    // cache, since the corners of a file mostly come back to points made not long before.
    std::vector<known> mKnown;

    // Exact coordinates seen so far: their slots name an index into mExact (with a tolerance)
    // or into mPoints (tolerance 0).
    std::vector<point3d> mExact;
    std::vector<uint32_t> mExactToPoint;
    std::vector<slot> mExactSlots;
    size_t mExactUsed = 0;

    // Grid cells of side 2 * tolerance: a slot names the newest point in its cell (whose
    // coordinates give the cell) and mNext chains the older ones.
    std::vector<slot> mCells;
    size_t mCellsUsed = 0;
    std::vector<uint32_t> mNext;
};

} // namespace qxGeo::detail
