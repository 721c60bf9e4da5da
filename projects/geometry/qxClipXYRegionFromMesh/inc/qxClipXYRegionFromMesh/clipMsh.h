// A keep mask over a mesh's triangles: each triangle's class against a region
// of the xy plane, decided on a raster of square cells ('i' inside, 'o'
// outside, 'r' both, '?' no cell), and against a height ('u' all corners
// above, 'l' all below, 'r' otherwise; none for a triangle repeating a vertex,
// which only '-' passes)
// must pass a two-letter filter each.
#pragma once

#include <cstdint>

#include "flatRecords/flatRecords.h"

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
