// One point on a closed abutment contour: the arc-length middle of the
// longest run of similar turning angles among the runs whose mean angle is
// near the smallest.
#pragma once

#include <cstdint>

#include "flatRecords/flatRecords.h"

#define QXMILLMACROABUTMENT_API extern "C" __attribute__((visibility("default")))

// threshold: degrees, the spread bound of a run and the width of the window
// of mean angles. step: longest segment after resampling (0 or less: none).
// 0 done; -1 no point array; -2 no points; -3 threshold negative or not a
// number; -4 the run grouping fails; -5 angle array; -6 run records; -7 run
// point lists; -8 a run's points; -9 resampling would give more than 2^24
// points. point is written only on success.
QXMILLMACROABUTMENT_API int32_t Pnt(const T2DPOLY* contour, const double* threshold, const double* step,
                                    T2DVECF* point);
