// Largest circle inside a set of closed contours, with the point where it
// touches the flattest part of them.
#pragma once

#include <cstdint>

#include "flatRecords/flatRecords.h"
#include "flatRecords/statusText.h"

// 0 done; -1 no working copy, -2 no polygon of three points, -3/-4 no
// arc-length tables, -5 a tree cannot be built (nothing written up to here),
// -6 no gap array, -7 no edge with a finite gap (circle written), -8 a
// non-finite coordinate or a null circle or contact pointer (nothing
// written). circle gets {cx, cy, r}; contact is written only when found.
#define QXMAXINNER2DCIRCLEMACRO_API __attribute__((visibility("default")))

extern "C" QXMAXINNER2DCIRCLEMACRO_API int32_t ins_mac(const T2DPOLYSET* contours, double* circle, T2DVECF* contact);

namespace insMacStatus {

enum class code : int32_t {
    ok = 0,
    workingCopy = -1,
    noPolygon = -2, // none of three points
    arcLengths = -3,
    noArcLengthTables = -4,
    tree = -5,
    gapArray = -6,    // circle written
    noFiniteGap = -7, // circle written
    notFinite = -8,   // or a null circle or contact pointer
};

inline constexpr flatStatus::named kTexts[] = {
    {0, "done"},
    {-1, "the working copy of the contours"},
    {-2, "segment graph: no polygon of three points"},
    {-3, "arc-length tables"},
    {-4, "arc-length tables"},
    {-5, "trees"},
    {-6, "gap array"},
    {-7, "no edge with a finite gap"},
    {-8, "a coordinate is not finite"},
};

// The text of a code of ins_mac; "unknown code" for a number it never returns.
constexpr const char* statusText(int32_t status) { return flatStatus::textOf(kTexts, status); }

} // namespace insMacStatus
