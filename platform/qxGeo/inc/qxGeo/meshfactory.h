// Reading meshes from files and writing them as STL.
//
// One reader for every mesh file: binary STL, ASCII STL and 3DF, told apart by content, not
// by the name. A binary STL is 84 header bytes and 50 bytes per triangle; a file whose size
// matches the count in its header is binary even when its header starts with "solid".
//
// Welding: each corner, in file order, becomes the earliest point already in the table that
// lies within the tolerance (Euclidean, inclusive), else a new point at its own coordinates.
// Triangles keep their order; a triangle two of whose corners became one point is dropped, and
// so is a point that only dropped triangles used. Points are numbered as the kept triangles
// first use them.
// Tolerance 0 joins only identical coordinates; noWelding keeps every corner as its own point.
//
// Failures are qx::readFileException naming the file, with a meshFormatError cause giving the
// reason (and the line for ASCII): empty, truncated or oversized counts, non-finite
// coordinates, syntax errors, indices outside their chunk.
#pragma once
#include <cstddef>
#include "qx/file.h"
#include "qxGeo/mesh3d.h"
#include "qxGeo/mesh3dSet.h"

namespace qxGeo::meshfactory {

constexpr double noWelding = -1.0;

enum class meshFileFormat { stlBinary, stlAscii, file3df };
QXGEO_API const char16_t* formatName(meshFileFormat f);

// What a read saw before welding.
struct meshReadInfo {
    meshFileFormat format = meshFileFormat::stlBinary;
    size_t fileTriangles = 0;   // triangles in the file
    size_t fileCorners = 0;     // points in the file: 3 per STL triangle, the chunks' points for 3DF
    size_t droppedTriangles = 0;
    size_t chunks = 0;          // 3DF chunks; 1 for STL
};

QXGEO_API mesh3d readMeshFromFile(const qx::file& file, double tolerance, meshReadInfo* info = nullptr);
// The loaders' form: mesh becomes a new mesh read from the file (the old one is released only
// on success). flag and options are switches of the maker's reader for data that mesh3d does
// not hold (normals, edge tables; the loaders pass false/0 and true/0x3E00): they are
// accepted and change nothing, so both forms read the same mesh.
QXGEO_API void readMeshFromFile(const qx::file& file, double tolerance, qx::sharedPtr<mesh3d>& mesh, bool flag,
                                unsigned options);
// The same from bytes in memory; name only labels the errors.
QXGEO_API mesh3d readMeshFromMemory(const void* data, size_t size, const qx::string& name, double tolerance,
                                    meshReadInfo* info = nullptr);
// Every 3DF chunk as a mesh of its own, each welded alone; an STL gives one mesh.
QXGEO_API mesh3dSet readMeshSetFromFile(const qx::file& file, double tolerance);

// Binary STL with facet normals from the corners. Throws qx::writeFileException, also for a
// corner that a float cannot hold; the target is replaced only when the whole file is written.
QXGEO_API void writeMeshToStl(const mesh3d& mesh, const qx::file& target);

} // namespace qxGeo::meshfactory
