// A keep mask over a mesh's triangles: each triangle's class against a region
// of the xy plane, decided on a raster of square cells ('i' inside, 'o'
// outside, 'r' both, '?' no cell), and against a height ('u' all corners
// above, 'l' all below, 'r' otherwise; none for a triangle repeating a vertex,
// which only '-' passes)
// must pass a two-letter filter each.
#pragma once

#include <cstdint>

#include "flatRecords/flatRecords.h"
#include "flatRecords/statusText.h"

#define QXCLIPXYREGIONFROMMESH_API extern "C" __attribute__((visibility("default")))

// A filter passes a class when one of its first two characters is '-' or the
// class itself; it is read up to its terminator, so an empty filter passes
// nothing. 0 done; -1/-2/-3/-4 mesh without vertex array, triangle array,
// vertices or triangles; -12 a triangle names a vertex beyond the vertices
// (no mask); -5 no mask. From here on *mask is the caller's, filled only on
// success: -6 the grid cannot be set up (cell not positive and finite, or
// more than 2^20 cells a side); -7 the region raster fails; -8/-9 the class
// arrays.
QXCLIPXYREGIONFROMMESH_API int32_t clipMsh2d(const T3DMESH* mesh, const T2DPOLY* region, const double* cell,
                                             const char* regionFilter, const double* height,
                                             const char* heightFilter, uint8_t** mask);
// The same with the region's z ignored.
QXCLIPXYREGIONFROMMESH_API int32_t clipMsh3d(const T3DMESH* mesh, const T3DPOLY* region, const double* cell,
                                             const char* regionFilter, const double* height,
                                             const char* heightFilter, uint8_t** mask);
QXCLIPXYREGIONFROMMESH_API int32_t clrMem(uint8_t** mask);

// The codes of clipMsh2d and clipMsh3d.
namespace clipMshStatus {

enum class code : int32_t {
    ok = 0,
    noVertexArray = -1,
    noTriangleArray = -2,
    noVertices = -3,
    noTriangles = -4,
    maskMemory = -5,
    grid = -6,
    regionRaster = -7,
    regionClasses = -8,
    heightClasses = -9,
    vertexIndex = -12, // a triangle names a vertex beyond the vertices
};

inline constexpr flatStatus::named kTexts[] = {
    {0, "done"},
    {-1, "mesh without vertex array"},
    {-2, "mesh without triangle array"},
    {-3, "mesh without vertices"},
    {-4, "mesh without triangles"},
    {-5, "no memory for the mask"},
    {-6, "grid: cell not positive and finite, or more than 2^20 cells a side"},
    {-7, "region raster: no boundary cell or a broken trace"},
    {-8, "region classes"},
    {-9, "height classes"},
    {-12, "a triangle names a vertex beyond the vertices"},
};

// The text of a code of clipMsh2d or clipMsh3d; "unknown code" for a number they never return.
constexpr const char* statusText(int32_t status) { return flatStatus::textOf(kTexts, status); }

} // namespace clipMshStatus
