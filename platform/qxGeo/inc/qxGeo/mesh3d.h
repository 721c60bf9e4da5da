// A triangle mesh: a point table and triangles of three indices into it.
#pragma once
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>
#include "qxGeo/boundBox3d.h"
#include "qxGeo/matrix3d.h"

namespace qxGeo {

namespace detail { struct meshTables; }

// One triangle: indices into its mesh's point table, counter-clockwise seen from outside.
struct indexedTrianglePatch3d {
    uint32_t idx[3];
    uint32_t operator[](int k) const { return idx[k]; }
    bool operator==(const indexedTrianglePatch3d&) const = default;
};
static_assert(sizeof(indexedTrianglePatch3d) == 12, "three 32-bit indices, as the files store them");

class QXGEO_API mesh3d {
public:
    mesh3d() = default;
    // Takes the tables; an index outside the point table throws qx::exception.
    mesh3d(std::vector<point3d> points, std::vector<indexedTrianglePatch3d> patches);

    size_t nrOfPoints() const { return mPoints.size(); }
    size_t nrOfPatches() const { return mPatches.size(); }
    bool empty() const { return mPatches.empty(); }
    const point3d& pointAtTableOffset(size_t i) const { return mPoints.at(i); }
    const indexedTrianglePatch3d& patchAt(size_t i) const { return mPatches.at(i); }
    const std::vector<point3d>& points() const { return mPoints; }
    const std::vector<indexedTrianglePatch3d>& patches() const { return mPatches; }
    auto pointsBegin() const { return mPoints.begin(); }
    auto pointsEnd() const { return mPoints.end(); }
    auto patchesBegin() const { return mPatches.begin(); }
    auto patchesEnd() const { return mPatches.end(); }

    void reserve(size_t points, size_t patches);
    // Answers the new point's index.
    uint32_t addPoint(const point3d& p);
    // Indices must name existing points (qx::exception otherwise).
    void addPatch(const indexedTrianglePatch3d& t);
    // Appends another mesh's points and triangles.
    void addMesh(const mesh3d& m);
    void clear();

    void transformBy(const matrix3d& m);
    boundBox3d boundingBox() const;
    // The box in the frame m: of the points expressed in m's coordinates (m's inverse applied).
    // A singular m throws matrixException.
    boundBox3d boundingBox(const matrix3d& m) const;

private:
    // The file readers hand over tables whose indices they checked while reading.
    friend struct detail::meshTables;
    struct checked {};
    mesh3d(checked, std::vector<point3d>&& points, std::vector<indexedTrianglePatch3d>&& patches)
        : mPoints(std::move(points)), mPatches(std::move(patches)) {}

    std::vector<point3d> mPoints;
    std::vector<indexedTrianglePatch3d> mPatches;
};

} // namespace qxGeo
