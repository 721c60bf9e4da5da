// One point on a closed abutment contour: the arc-length middle of the
// longest run of similar turning angles among the runs whose mean angle is
// near the smallest.
#pragma once

#include <cstdint>

#include "flatRecords/flatRecords.h"
#include "flatRecords/statusText.h"

#define QXMILLMACROABUTMENT_API extern "C" __attribute__((visibility("default")))

// threshold: degrees, the spread bound of a run and the width of the window
// of mean angles. step: longest segment after resampling (0 or less: none).
// 0 done; -1 no point array; -2 no points; -3 threshold negative or not a
// number; -4 the run grouping fails; -5 angle array; -6 run records; -7 run
// point lists; -8 a run's points; -9 resampling would give more than 2^24
// points. point is written only on success.
QXMILLMACROABUTMENT_API int32_t Pnt(const T2DPOLY* contour, const double* threshold, const double* step,
                                    T2DVECF* point);

namespace pntStatus {

enum class code : int32_t {
    ok = 0,
    noPointArray = -1,
    noPoints = -2,
    threshold = -3, // negative or not a number
    runGrouping = -4,
    angleArray = -5,
    runRecords = -6,
    runPointLists = -7,
    runPoints = -8,
    tooManyPoints = -9, // resampling would give more than 2^24
};

inline constexpr flatStatus::named kTexts[] = {
    {0, "done"},
    {-1, "contour without point array"},
    {-2, "contour without points"},
    {-3, "threshold negative or not a number"},
    {-4, "run grouping"},
    {-5, "angle array"},
    {-6, "run records"},
    {-7, "run point lists"},
    {-8, "a run's points"},
    {-9, "resampling would give more than 2^24 points"},
};

// The text of a code of Pnt; "unknown code" for a number it never returns.
constexpr const char* statusText(int32_t status) { return flatStatus::textOf(kTexts, status); }

} // namespace pntStatus
