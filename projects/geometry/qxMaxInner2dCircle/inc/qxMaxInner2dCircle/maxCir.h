// Largest circle inside a set of closed polygons seen from above (x and y of
// 3D points).
#pragma once

#include <cstdint>

#include "flatRecords/flatRecords.h"
#include "flatRecords/statusText.h"

// 0 done; -1 no item array, -2 no items, -3 no polygon of three points,
// -4 a tree cannot be built, -5 a non-finite x or y or a null circle
// pointer. circle gets {cx, cy, r} only on success.
#define QXMAXINNER2DCIRCLE_API __attribute__((visibility("default")))

extern "C" QXMAXINNER2DCIRCLE_API int32_t max_cir(const T3DPOLYSET* polygons, double* circle);

namespace maxCirStatus {

enum class code : int32_t {
    ok = 0,
    noItemArray = -1,
    noItems = -2,
    noPolygon = -3, // none of three points
    tree = -4,
    notFinite = -5, // or a null circle pointer
};

inline constexpr flatStatus::named kTexts[] = {
    {0, "done"},
    {-1, "no item array"},
    {-2, "no items"},
    {-3, "segment graph: no polygon of three points"},
    {-4, "trees"},
    {-5, "a coordinate is not finite"},
};

// The text of a code of max_cir; "unknown code" for a number it never returns.
constexpr const char* statusText(int32_t status) { return flatStatus::textOf(kTexts, status); }

} // namespace maxCirStatus
