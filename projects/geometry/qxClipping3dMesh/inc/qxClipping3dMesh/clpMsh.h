// Mesh clipping against contours seen from above: each triangle is inside,
// outside or across the contours; a chosen class set, or one connected piece
// of it, comes back as triangle indices.
#pragma once

#include <cstddef>
#include <cstdint>

#include "flatRecords/flatRecords.h"
#include "flatRecords/statusText.h"

#define QXCLIPPING3DMESH_API extern "C" __attribute__((visibility("default")))

#pragma pack(push, 4)
// Triangle indices that clp_msh allocates and clr_set frees.
struct TIDXSET
{
    uint32_t* items;
    uint32_t count;
};
#pragma pack(pop)
static_assert(sizeof(TIDXSET) == 12 && offsetof(TIDXSET, count) == 8);

// classes: any of "i" (inside), "o" (outside), "r" (across or touching).
// choice: "a" every selected triangle ascending; else "l", "t", "0" … "6"
// pick one connected piece (highest first), applied in that order, the last
// that applies wins. 0 done (possibly empty); -3 a contour of fewer than three
// points; -4/-5/-6 mesh without vertices, triangles or triangle count; -7
// contour tree; -8 candidate list; -9 selection list; -10 bit vector; -11 no
// triangle of a selected class; -12 components; -13 class array; -14 a
// triangle names a vertex beyond the vertices; -15 no memory for the result.
// The result is reset first without freeing what it held.
QXCLIPPING3DMESH_API int32_t clp_msh(const T3DMESH* mesh, const T3DPOLYSET* contours, const char* classes,
                                     const char* choice, TIDXSET* result);
QXCLIPPING3DMESH_API int32_t clr_set(TIDXSET* set);

namespace clpMshStatus {

enum class code : int32_t {
    ok = 0,
    shortContour = -3, // fewer than three points
    noVertexArray = -4,
    noTriangleArray = -5,
    noTriangles = -6,
    contourTree = -7,
    candidateList = -8,
    selectionList = -9,
    bitVector = -10,
    noneSelected = -11, // no triangle of a selected class
    components = -12,
    classArray = -13,
    vertexIndex = -14, // a triangle names a vertex beyond the vertices
    resultMemory = -15,
};

inline constexpr flatStatus::named kTexts[] = {
    {0, "done"},
    {-3, "contours: a polygon of fewer than three points"},
    {-4, "mesh without vertices"},
    {-5, "mesh without triangles"},
    {-6, "mesh without triangles"},
    {-7, "contour tree"},
    {-8, "candidate list"},
    {-9, "selection list"},
    {-10, "bit vector"},
    {-11, "no triangle of the selected classes"},
    {-12, "connected pieces"},
    {-13, "class array"},
    {-14, "a triangle names a vertex beyond the vertices"},
    {-15, "no memory for the result"},
};

// The text of a code of clp_msh; "unknown code" for a number it never returns.
constexpr const char* statusText(int32_t status) { return flatStatus::textOf(kTexts, status); }

} // namespace clpMshStatus
