// Builds a mesh from triangle corners in file order, welding as meshfactory.h describes.
//
// While welding, each corner first gets a stand-in: an entry of the point table for the first
// corner at its coordinates that the small caches did not know. take() then finds the stand-ins
// with equal coordinates in partitions small enough for the cache, makes the points in
// first-use order and rewrites the triangles. Lookups in one table of the whole mesh cost a
// memory access each, and fetching ahead does not hide it on these machines.
#pragma once
#include <cstdint>
#include <vector>
#include "qx/bulkIo.h"
#include "qxGeo/mesh3d.h"
#include "zeroedTable.h"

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
    // n triangles of nine coordinates each.
    void addTriangles(const double* c, size_t n);
    // The stand-in of the point at (x, y, z); with addPatch, the two steps of addTriangle for
    // readers that know which corners repeat. Equal coordinates may get different stand-ins;
    // pass them on, never compare them.
    uint32_t corner(double x, double y, double z);
    void addPatch(uint32_t a, uint32_t b, uint32_t c);
    // Triangles two of whose corners became one point; final once welding is done.
    size_t droppedTriangles();
    size_t corners() const { return mCorners; }
    mesh3d take();

private:
    // A recent exact coordinate and its stand-in.
    struct alignas(32) known { double x, y, z; uint32_t ref; };

    uint32_t standIn(const double* c);
    uint32_t newEntry(const point3d& p);
    void finish();
    std::vector<uint32_t> firstOfEqual() const;
    std::vector<uint32_t> makePoints(std::vector<uint32_t> first);
    void rewritePatches(const uint32_t* pointOf);
    uint32_t nearestWithin(point3d p) const;
    void insertIntoGrid(uint32_t index);

    double mTol;
    double mCell = 0;
    bool mFinished = false;
    size_t mDropped = 0;
    size_t mCorners = 0;
    // The points; while welding, the stand-ins' coordinates.
    std::vector<point3d> mPoints;
    std::vector<uint64_t> mHashes;
    std::vector<indexedTrianglePatch3d> mPatches;
    // The previous triangle's corners: neighbours in a file share most of them.
    point3d mRecent[3];
    uint32_t mRecentRef[3];
    // Recent exact coordinates, one each per slot by hash: a small table that stays in the
    // cache, since the corners of a file mostly come back to points made not long before.
    std::vector<known> mKnown;

    // Grid cells of side kCellSide tolerances: a slot names the newest point in its cell plus one
    // (zero: empty), whose coordinates give the cell, and mNext chains the older ones.
    struct slot { uint32_t tag, ref; };
    zeroedTable<slot> mCells;
    std::vector<uint32_t> mNext;
};

} // namespace qxGeo::detail
