// Largest circle inside a set of closed contours, with the point where it
// touches the flattest part of them.
#pragma once

#include <cstdint>

#include "flatRecords/flatRecords.h"

// 0 done; -1 no working copy, -2 no polygon of three points, -3/-4 no
// arc-length tables, -5 a tree cannot be built (nothing written up to here),
// -6 no gap array, -7 no edge with a finite gap (circle written), -8 a
// non-finite coordinate or a null circle or contact pointer (nothing
// written). circle gets {cx, cy, r}; contact is written only when found.
#define QXMAXINNER2DCIRCLEMACRO_API __attribute__((visibility("default")))

extern "C" QXMAXINNER2DCIRCLEMACRO_API int32_t ins_mac(const T2DPOLYSET* contours, double* circle, T2DVECF* contact);
