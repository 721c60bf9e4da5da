// The flat entry: checks the caller's arrays, makes the working copies,
// runs the core and hands the result out. No exception leaves it.
#include <cmath>
#include <cstdlib>
#include <new>

#include "edgeMerge.h"
#include "pinResult.h"
#include "qxMillPinGenerator/pinGenerator.h"
#include "qxMillPinGenerator/pinStatus.h"

namespace {

// A null begin counts as an empty list, whatever end holds.
template <class T>
size_t countOf(const TPinVec<T>& v)
{
    return v.begin ? size_t(v.end - v.begin) : 0;
}

template <class T>
std::vector<T> copyOf(const TPinVec<T>& v)
{
    return v.begin ? std::vector<T>(v.begin, v.end) : std::vector<T>();
}

// Unpacks 32-bit words, lowest bit first, into one byte per bit: bit 37 comes from word 1, bit 5.
// It trusts bitCount, so bitsHeld must have accepted the vector first.
std::vector<uint8_t> bitsOf(const TPinBits& b)
{
    std::vector<uint8_t> out(size_t(b.bitCount));
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = uint8_t((b.begin[i / 32] >> (i % 32)) & 1u);
    return out;
}

// A bit vector whose words (none, say) cannot hold its bit count would be read beyond them.
bool bitsHeld(const TPinBits& b)
{
    // The number of whole words available, 0 when there is no storage. One word holds 32 bits, so
    // a bitCount of 33 fails with one word and passes with two; a bitCount of 0 passes even
    // without storage.
    const uint64_t words = b.begin && b.end > b.begin ? uint64_t(b.end - b.begin) : 0;
    return b.bitCount <= words * 32;
}

bool finite(const T2DVECF& p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A null point array passes here whatever its count is; copyOutlines rejects that combination for
// contours and outlines.
bool finitePoly(const T2DPOLY& p)
{
    for (uint32_t i = 0; p.points && i < p.count; ++i)
        if (!finite(p.points[i]))
            return false;
    return true;
}

bool finiteSegs(const TSegVec& v)
{
    for (size_t i = 0; i < countOf(v); ++i)
        if (!finite(v.begin[i].a) || !finite(v.begin[i].b))
            return false;
    return true;
}

// True for an empty list, so absent optional data does not fail the check.
template <class T, class F>
bool allOf(const TPinVec<T>& v, F f)
{
    for (size_t i = 0; i < countOf(v); ++i)
        if (!f(v.begin[i]))
            return false;
    return true;
}

bool allFinite(const TPolyVec* contours, const TPolyVec* outlines, const TPinVec<TPolyVec>* zones,
               const TPinVec<TSegVec>* segments, const T2DPOLY* extra, const TPinVec<TSegVec>* given)
{
    // Zones are a list of polygon lists, so the same lambda that checks contours and outlines is
    // applied once more per part.
    const auto polys = [](const TPolyVec& v) { return allOf(v, finitePoly); };
    return polys(*contours) && polys(*outlines) && allOf(*zones, polys) && allOf(*segments, finiteSegs) &&
           finitePoly(*extra) && allOf(*given, finiteSegs);
}

using S = pinStatus::entry;

// The counts and coordinates of the caller's arrays; n is the number of parts.
S checkInput(size_t n, const TPolyVec* contours, const TPolyVec* outlines, const TPinVec<TPolyVec>* zones,
             const TPinVec<TSegVec>* partSegments, const TPinVec<TPinPartSet>* partSets, const TPinBits* fixedParts,
             const T2DPOLY* extraOutline, const TPinVec<TSegVec>* givenPins, const TPinVec<TPinBits>* givenPinFlags)
{
    if (n == 0)
        return S::noGivenPinLists;
    if (countOf(*contours) == 0)
        return S::noContours;
    if (countOf(*outlines) == 0)
        return S::noOutlines;
    if (countOf(*contours) != countOf(*outlines))
        return S::outlineCount;
    // Together with the test before it this makes contours, outlines and given pin lists equally
    // long, which lets the copying code use one index below n for all three. The length of kinds
    // is left to detPins, which has its own code for it.
    if (countOf(*contours) != n)
        return S::givenPinListCount;
    if (countOf(*givenPinFlags) != n)
        return S::flagListCount;
    if (fixedParts->bitCount != n)
        return S::fixedBitCount;
    // Fewer entries than parts would be read beyond their end.
    if (countOf(*zones) < n)
        return S::zoneListCount;
    if (countOf(*partSegments) < n)
        return S::segmentListCount;
    if (countOf(*partSets) < n)
        return S::partSetCount;
    // Must precede bitsOf, which reads word i / 32 for each bit without looking at end.
    if (!bitsHeld(*fixedParts) || !allOf(*givenPinFlags, bitsHeld))
        return S::bitStorage;
    // Placed last because it visits every coordinate, and because it indexes lists whose counts
    // have been settled by then.
    if (!allFinite(contours, outlines, zones, partSegments, extraOutline, givenPins))
        return S::notFinite;
    return S::ok;
}

// The working copies of the contours and outlines, the extra outline merged into the last.
S copyOutlines(size_t n, const TPolyVec* contours, const TPolyVec* outlines, const T2DPOLY* extraOutline, TPinCtx& ctx)
{
    // With the room reserved, push_back(e) below need not reallocate, so it cannot throw and lose
    // the arrays that polyToEdgePoly has just allocated.
    ctx.contours.reserve(n);
    ctx.outlines.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        // Packed records: take the fields by value.
        const T2DVECF* pts = contours->begin[i].points;
        const uint32_t count = contours->begin[i].count;
        // Null points with a count of 0 are a valid empty contour; null with a positive count is
        // an error.
        if (!pts && count > 0)
            return S::contourCopy;
        ctx.contours.push_back(pts ? TPointList(pts, pts + count) : TPointList());
    }
    for (size_t i = 0; i < n; ++i) {
        const T2DPOLY& o = outlines->begin[i];
        T2DEPOLY e;
        if ((!o.points && o.count > 0) || !polyToEdgePoly(o, e))
            return S::outlineConversion;
        ctx.outlines.push_back(e);
    }
    // The extra outline joins the last part's outline only when there are at least two parts. With
    // a single part the outlines stay as given, and entry still stores the extra points in
    // ctx.extraOutline.
    if (extraOutline->points && n > 1) {
        T2DEPOLY extra;
        if (!polyToEdgePoly(*extraOutline, extra))
            return S::extraOutlineConversion;
        const bool merged = mergeEdgePolys(ctx.outlines.back(), extra);
        // The converted extra outline is released before the merge result is looked at, so success
        // and failure both free it.
        clearEdgePoly(extra);
        if (!merged)
            return S::extraOutlineMerge;
    }
    return S::ok;
}

// Works in a fixed order: check, copy, reset the record, run the core, publish. The core sees only
// the copies in ctx, never the caller's arrays.
int entry(const int32_t* partIndex, const TPolyVec* contours, const TPolyVec* outlines,
          const TPinVec<TPolyVec>* zones, const TPinVec<TSegVec>* partSegments, const TPinVec<int32_t>* kinds,
          const TPinVec<TPinPartSet>* partSets, const TPinBits* fixedParts, const T2DPOLY* extraOutline,
          const TPinVec<TSegVec>* givenPins, const TPinVec<TPinBits>* givenPinFlags, TPinRes* result)
{
    const size_t n = countOf(*givenPins);
    if (const S status = checkInput(n, contours, outlines, zones, partSegments, partSets, fixedParts, extraOutline,
                                    givenPins, givenPinFlags);
        status != S::ok)
        return int(status);

    TPinCtx ctx;
    ctx.partIndex = *partIndex;
    ctx.partCount = uint32_t(n);
    if (const S status = copyOutlines(n, contours, outlines, extraOutline, ctx); status != S::ok)
        return int(status);
    for (size_t i = 0; i < n; ++i) {
        ctx.givenPins.push_back(copyOf(givenPins->begin[i]));
        ctx.givenPinFlags.push_back(bitsOf(givenPinFlags->begin[i]));
    }
    ctx.fixedParts = bitsOf(*fixedParts);
    // Null points leave extraOutline empty, whatever the count says.
    if (const T2DVECF* pts = extraOutline->points)
        ctx.extraOutline.assign(pts, pts + extraOutline->count);
    ctx.kinds = copyOf(*kinds);
    ctx.partSets = copyOf(*partSets);
    // All lists are copied, including those beyond the n-th, since checkInput asks only for at
    // least n.
    for (size_t i = 0; i < countOf(*zones); ++i)
        ctx.zones.push_back(copyOf(zones->begin[i]));
    for (size_t i = 0; i < countOf(*partSegments); ++i)
        ctx.partSegments.push_back(copyOf(partSegments->begin[i]));

    TPinWork work;
    // The caller's record is first touched here, so an error code from the checks or copies above
    // leaves its old contents in place.
    resetResult(*result);
    const int status = detPins(ctx, work);
    // Runs whatever the status is: after a failed stage the record holds the results of the stages
    // before it, and the caller has to clear it just as after a success.
    publishResult(work, *result);
    return status;
}

}  // namespace

extern "C" {

QXMILLPINGENERATOR_API int DetPinsEntry(const int32_t* partIndex, const TPolyVec* contours, const TPolyVec* outlines,
                                        const TPinVec<TPolyVec>* zones, const TPinVec<TSegVec>* partSegments,
                                        const TPinVec<int32_t>* kinds, const TPinVec<TPinPartSet>* partSets,
                                        const TPinBits* fixedParts, const T2DPOLY* extraOutline,
                                        const TPinVec<TSegVec>* givenPins, const TPinVec<TPinBits>* givenPinFlags,
                                        TPinRes* result)
{
    // An exception must not cross the C interface. If publishing runs out of memory, the fields
    // stored so far stay in the record for clr_out.
    try {
        return entry(partIndex, contours, outlines, zones, partSegments, kinds, partSets, fixedParts, extraOutline,
                     givenPins, givenPinFlags, result);
    } catch (...) {
        return kPinUnexpected;
    }
}

QXMILLPINGENERATOR_API int set_res(const double* value)
{
    // The sign is dropped, so -0.01 is stored as 0.01. The value stays in the shared parameters
    // for later calls.
    pinParams().resolution = std::fabs(*value);
    return 0;
}

QXMILLPINGENERATOR_API int memleak() { return 0; }

}  // extern "C"
