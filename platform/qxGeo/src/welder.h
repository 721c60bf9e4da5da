// Builds a mesh from triangle corners in file order, welding as meshfactory.h describes.
//
// While welding, each corner first gets a stand-in: a record of the first corner at its
// coordinates that a small table of recent coordinates did not know. take() then finds the
// stand-ins with equal coordinates in partitions small enough for the cache, makes the points in
// first-use order and rewrites the triangles. Lookups in one table of the whole mesh cost a
// memory access each, and fetching ahead does not hide it on these machines.
//
// Corners are compared as the type they arrive in: binary STL hands over floats, whose 12-byte
// keys hash and compare faster than doubles; the points are their exact doubles either way.
#pragma once
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>
#include "qxGeo/mesh3d.h"
#include "pointGrid.h"

namespace qxGeo::detail {

template <class Real>
class basicWelder {
    static_assert(std::is_same_v<Real, float> || std::is_same_v<Real, double>);

public:
    // tolerance < 0: no welding. expectedCorners sizes the tables.
    basicWelder(double tolerance, size_t expectedCorners);
    ~basicWelder();
    basicWelder(const basicWelder&) = delete;
    basicWelder& operator=(const basicWelder&) = delete;

    // Coordinates must be finite.
    void addTriangle(const Real c[9]) { addTriangles(c, 1); }
    // n triangles of nine coordinates each.
    void addTriangles(const Real* c, size_t n);
    // The stand-in of the point at (x, y, z); with addPatch, the two steps of addTriangle for
    // readers that know which corners repeat. Equal coordinates may get different stand-ins;
    // pass them on, never compare them.
    uint32_t corner(Real x, Real y, Real z);
    void addPatch(uint32_t a, uint32_t b, uint32_t c);
    // Triangles two of whose corners became one point; final once welding is done.
    size_t droppedTriangles();
    size_t corners() const { return mCorners; }
    mesh3d take();

private:
    // A coordinate's bits, with -0 made +0 so that equal coordinates have equal keys.
    using bits = std::conditional_t<sizeof(Real) == 4, uint32_t, uint64_t>;
    struct key { bits at[3]; };
    // A corner as it came, kept for the point it may become.
    struct coords { Real at[3]; };
    // A recent coordinate and its stand-in.
    struct known { bits at[3]; uint32_t ref; };

    // The stand-in tables while a batch of corners goes in.
    struct tables {
        known* recent;
        coords* at;
        uint32_t* hashes;
        size_t count;
    };

    static uint32_t standIn(tables& t, const Real* c, uint32_t hash);
    void roomFor(size_t more);
    void finish();
    std::vector<uint32_t> firstOfEqual() const;
    std::vector<uint32_t> makePoints(std::vector<uint32_t> first);
    void rewritePatches(const uint32_t* pointOf);
    void keepUsedPoints();

    double mTol;
    bool mFinished = false;
    size_t mDropped = 0;
    size_t mCorners = 0;
    // The stand-ins: their corners and key hashes, mStandIns of mRoom in use.
    std::unique_ptr<coords[]> mCoords;
    std::unique_ptr<uint32_t[]> mHashes;
    size_t mStandIns = 0, mRoom = 0;
    // Recent coordinates, one each per slot by hash: a small table that stays in the cache,
    // since the corners of a file mostly come back to points made not long before.
    std::vector<known> mKnown;
    std::vector<point3d> mPoints;
    std::vector<indexedTrianglePatch3d> mPatches;
    pointGrid mGrid;
};

extern template class basicWelder<float>;
extern template class basicWelder<double>;
using welder = basicWelder<double>;
using floatWelder = basicWelder<float>;

} // namespace qxGeo::detail
