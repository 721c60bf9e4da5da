// Largest circle inside a set of closed polygons seen from above (x and y of
// 3D points).
#pragma once

#include <cstdint>

#include "flatRecords/flatRecords.h"

// 0 done; -1 no item array, -2 no items, -3 no polygon of three points,
// -4 a tree cannot be built, -5 a non-finite x or y or a null circle
// pointer. circle gets {cx, cy, r} only on success.
#define QXMAXINNER2DCIRCLE_API __attribute__((visibility("default")))

extern "C" QXMAXINNER2DCIRCLE_API int32_t max_cir(const T3DPOLYSET* polygons, double* circle);
