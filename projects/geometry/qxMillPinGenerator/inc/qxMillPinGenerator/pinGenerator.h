// Connector pin generator: contacts between overlapping parts, supports
// across them, drop flags for given pins and pins along each part's contour.
//
// Every argument is passed by pointer and every function returns an int,
// 0 for success. Inputs are the caller's dynamic arrays in the plain layouts
// below; results are count-prefixed blocks that only this library releases.
//
// Release contract of a TPinRes:
//   - clr_out frees every block and every list in them, and `pairs`; it
//     empties `activeParts` but keeps its word storage. It does NOT free the
//     point arrays of the T2DPOLY entries of `contactChains` and
//     `contactStretches`: release each with clr_pin (or clr_edg) first.
//   - `activeParts` words come from malloc and survive clr_out (later calls
//     reuse them): free(activeParts.begin) when the record is dropped.
//   - DetPinsEntry overwrites the array fields of the record without freeing
//     them: pass a fresh (all-zero) record or one cleared by clr_out.
#pragma once

#include <cstdint>

#include "qxMillPinGenerator/pinRecords.h"
#include "qxMillPinGenerator/pinStatus.h"

#define QXMILLPINGENERATOR_API __attribute__((visibility("default")))

// Status of an unexpected failure caught at the boundary (out of memory in
// the library's own containers, for instance).
constexpr int32_t kPinUnexpected = int32_t(pinStatus::entry::unexpected);

extern "C" {

// 0, or: -1 no given-pin lists; -2 no contours; -3 no outlines; -4 contours
// and outlines, -5 contours and given-pin lists, -6 contours and flag lists,
// -7 contours and fixed-part bits differ in count; -8 .. -16 a working copy
// could not be made; -17 fewer zone lists, -18 fewer part-segment lists,
// -19 fewer part settings than parts; -20 a coordinate is not finite; -22 a
// bit vector's words hold fewer bits than its count; otherwise the
// generator's own code (-1 .. -24), or kPinUnexpected. The codes
// by name, and their texts: pinStatus.h.
QXMILLPINGENERATOR_API int DetPinsEntry(const int32_t* partIndex, const TPolyVec* contours, const TPolyVec* outlines,
                                        const TPinVec<TPolyVec>* zones, const TPinVec<TSegVec>* partSegments,
                                        const TPinVec<int32_t>* kinds, const TPinVec<TPinPartSet>* partSets,
                                        const TPinBits* fixedParts, const T2DPOLY* extraOutline,
                                        const TPinVec<TSegVec>* givenPins, const TPinVec<TPinBits>* givenPinFlags,
                                        TPinRes* result);
// Resolution := |*value| for every later call of the process.
QXMILLPINGENERATOR_API int set_res(const double* value);
QXMILLPINGENERATOR_API int clr_out(TPinRes* result);
// delete[] of *p when not null (point arrays of chains and stretches);
// *p itself is left as it is.
QXMILLPINGENERATOR_API int clr_edg(void** p);
QXMILLPINGENERATOR_API int clr_pin(void** p);
// A count-prefixed block of lists of 32-bit integers, or of T2DSEG.
QXMILLPINGENERATOR_API int clr_fnc(void** p);
QXMILLPINGENERATOR_API int clr_sup(void** p);
QXMILLPINGENERATOR_API int memleak();

}  // extern "C"
