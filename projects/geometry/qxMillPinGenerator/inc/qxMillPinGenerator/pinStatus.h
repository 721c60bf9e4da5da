// The pin generator's status codes by name, and their texts. The numbers are the interface and
// never change. DetPinsEntry returns either the code of its own checks or the core's, and the
// two ranges overlap: `result` texts name both readings of such a code.
#pragma once

#include <cstdint>

#include "flatRecords/statusText.h"

namespace pinStatus {

// DetPinsEntry's own checks and working copies.
enum class entry : int32_t {
    ok = 0,
    noGivenPinLists = -1,
    noContours = -2,
    noOutlines = -3,
    outlineCount = -4,      // contours and outlines differ in count
    givenPinListCount = -5, // contours and given-pin lists differ in count
    flagListCount = -6,     // contours and given-pin flag lists differ in count
    fixedBitCount = -7,     // contours and fixed-part bits differ in count
    contoursArray = -8,
    outlinesArray = -9,
    contourCopy = -10,
    outlineConversion = -11,
    extraOutlineConversion = -12,
    extraOutlineMerge = -13,
    givenPinBlock = -14,
    givenPinFlagBlock = -15,
    extraOutlineCopy = -16,
    zoneListCount = -17,    // fewer zone lists than parts
    segmentListCount = -18, // fewer part-segment lists than parts
    partSetCount = -19,     // fewer part settings than parts
    notFinite = -20,        // a coordinate is not finite
    bitStorage = -22,       // a bit vector's words hold fewer bits than its count
    unexpected = -100,      // caught at the boundary: out of memory, for instance
};

// The generator core, which turns each failing stage into a code of its own.
enum class core : int32_t {
    ok = 0,
    noContours = -1,
    noOutlines = -2,
    noGivenPins = -3,
    noParts = -4,
    kindCount = -5,
    fixedBitCount = -6,
    onePartContacts = -6, // one part: its contact search failed
    allPartsInputs = -7,  // all parts: contours, given pins or their flags missing
    allPartsContacts = -8,
    dropFlags = -9,
    pinsArray = -10,
    supports = -11,
    onePartFineProximity = -12, // one part of kind 0: the proximity step (0.1)
    onePartPlacement = -16,     // one part with contacts
    onePartProximity = -17,     // one part of another kind: the proximity step (0.5)
    allPartsProximity = -18,
    allPartsPlacement = -21,
    onePartPlacementWithoutContacts = -23,
    allPartsPlacementWithoutContacts = -24,
};

// The proximity step, which drops given pins near a contact.
enum class proximity : int32_t {
    ok = 0,
    noContours = -1,
    noOutlines = -2,
    givenPinCount = -3,
    noParts = -4,
    noPairs = -5,
    emptyPairs = -6,
    noContacts = -7,
    stretchCount = -8,
    linkCount = -9,
    noSupports = -10,
    noSupportLinks = -11,
    noDropFlags = -12,
    chainsAndStretches = -13, // a part has not as many chains as stretches
};

// Pin placement along one part's contour.
enum class placement : int32_t {
    ok = 0,
    partIndex = -1,   // at or beyond the part count
    emptyContour = -2,
    noContour = -3,
    noPins = -4,
    noSupports = -5,  // and no part segments
    noMemory = -6,    // the arc-length table or the supports list
    tooManyPins = -7, // the count and angle would give one part more than 4096 pins
};

// The contact search between overlapping parts (one part or all parts).
enum class contacts : int32_t {
    ok = 0,
    wrongMode = -1, // a part index for all parts, or none for one part
    contourCount = -2,
    outlineCount = -3,
    givenPinCount = -4,
    noParts = -5,
    noActiveParts = -6,
    activePartCount = -7,
    outlineOrientation = -8,
    contourOrientation = -9,
    partIndex = -10,
    components = -15,
    chainOrientation = -16,
    componentOrientation = -17,
    edgeGroups = -18,
    groupSubset = -19,
    groupChains = -20,
    noChain = -21,
    emptyChain = -22,
    noContour = -24,
    overlapTest = -25,
};

// The supports across contacts, from the outside in: all contacts, one contact, the given pins
// on a contact's arc as candidates, and the arc of a contact on the contour.
enum class supports : int32_t {
    ok = 0,
    noContours = -1,
    noOutlines = -2,
    givenPinCount = -3,
    noParts = -4,
    noPairs = -5,
    emptyPairs = -6,
    noContacts = -7,
    linkCount = -8,
    supportsPresent = -9,
    supportLinksPresent = -10,
    contactFailed = -17,
};

enum class contactSupports : int32_t {
    ok = 0,
    firstPartIndex = -1,
    secondPartIndex = -2,
    contourCount = -3,
    givenPinCount = -4,
    firstContourEmpty = -5,
    secondContourEmpty = -7,
    firstStretchEmpty = -10,
    secondStretchEmpty = -12,
    unknownKinds = -13,
    candidates = -15,      // of the one part of kind 1
    firstCandidates = -17, // both parts of kind 1
    secondCandidates = -18,
};

enum class candidates : int32_t {
    ok = 0,
    arcInterval = -1,
    noInterval = -2,
    tooManyIntervals = -3,
    oneIntervalNoContour = -4,
    twoIntervalsNoContour = -5,
};

enum class arcInterval : int32_t {
    ok = 0,
    partIndex = -1,
    contourCount = -2,
    noContour = -3, // or its arc-length table could not be made
    emptyStretch = -6,
};

enum class stage { entry, core, proximity, contacts, placement, supports, contactSupports, candidates, arcInterval, result };

namespace detail {
using flatStatus::named;

constexpr named kEntry[] = {
    {0, "done"},
    {-1, "no given-pin lists"},
    {-2, "no contours"},
    {-3, "no outlines"},
    {-4, "contours and outlines differ in count"},
    {-5, "contours and given-pin lists differ in count"},
    {-6, "contours and given-pin flag lists differ in count"},
    {-7, "contours and fixed-part bits differ in count"},
    {-8, "contours array not allocated"},
    {-9, "outlines array not allocated"},
    {-10, "copying a contour failed"},
    {-11, "converting an outline failed"},
    {-12, "converting the extra outline failed"},
    {-13, "merging the extra outline into the last outline failed"},
    {-14, "given-pin block not allocated"},
    {-15, "given-pin flag block not allocated"},
    {-16, "copying the extra outline failed"},
    {-17, "fewer zone lists than parts"},
    {-18, "fewer part-segment lists than parts"},
    {-19, "fewer part settings than parts"},
    {-20, "a coordinate is not finite"},
    {-22, "a bit vector's words hold fewer bits than its count"},
    {-100, "unexpected failure inside the library"},
};

constexpr named kCore[] = {
    {0, "done"},
    {-1, "no contours"},
    {-2, "no outlines"},
    {-3, "no given-pin array"},
    {-4, "no parts"},
    {-5, "kinds differ from the part count"},
    {-6, "fixed bits differ from the part count, or the one part's contact search failed"},
    {-7, "all parts: inputs missing"},
    {-8, "all parts: the contact search failed"},
    {-9, "the drop flags could not be allocated"},
    {-10, "the pins array could not be allocated"},
    {-11, "the supports failed"},
    {-12, "one part of kind 0: proximity step failed"},
    {-16, "one part with contacts: pin placement failed"},
    {-17, "one part of another kind: proximity step failed"},
    {-18, "all parts: proximity step failed"},
    {-21, "all parts with contacts: pin placement failed"},
    {-23, "one part without contacts: pin placement failed"},
    {-24, "all parts without contacts: pin placement failed"},
};

constexpr named kProximity[] = {
    {0, "done"},
    {-1, "no contours"},
    {-2, "no outlines"},
    {-3, "given pins differ from the part count"},
    {-4, "no parts"},
    {-5, "no pairs"},
    {-6, "no pair"},
    {-7, "no contacts"},
    {-8, "stretches differ from the part count"},
    {-9, "links differ from the part count"},
    {-10, "no supports"},
    {-11, "no support links"},
    {-12, "no drop flags"},
    {-13, "a part has not as many chains as stretches"},
};

constexpr named kPlacement[] = {
    {0, "done"},
    {-1, "part index at or beyond the part count"},
    {-2, "the part's contour has no points"},
    {-3, "the part's contour has no point array"},
    {-4, "no pins array"},
    {-5, "no supports array and no part segments"},
    {-6, "working memory could not be allocated"},
    {-7, "more than 4096 pins for one part"},
};

constexpr named kContacts[] = {
    {0, "done"},
    {-1, "a part index for all parts, or none for one part"},
    {-2, "contours differ from the part count"},
    {-3, "outlines differ from the part count"},
    {-4, "given pins differ from the part count"},
    {-5, "no parts"},
    {-6, "no active parts"},
    {-7, "active parts differ from the part count"},
    {-8, "an outline could not be turned counter-clockwise"},
    {-9, "a contour could not be turned counter-clockwise"},
    {-10, "part index at or beyond the part count"},
    {-15, "the intersection's components failed"},
    {-16, "a component's chains could not be oriented"},
    {-17, "a component could not be turned counter-clockwise"},
    {-18, "a component's edges could not be grouped"},
    {-19, "a group's edges could not be taken"},
    {-20, "a group's chains failed"},
    {-21, "a group has no chain"},
    {-22, "a group's longest chain is empty"},
    {-24, "a contour without points"},
    {-25, "the overlap test of two outlines failed"},
};

constexpr named kSupports[] = {
    {0, "done"},
    {-1, "no contours"},
    {-2, "no outlines"},
    {-3, "given pins differ from the part count"},
    {-4, "no parts"},
    {-5, "no pairs"},
    {-6, "no pair"},
    {-7, "no contacts"},
    {-8, "links differ from the part count"},
    {-9, "supports already there"},
    {-10, "support links already there"},
    {-17, "the supports of a contact failed"},
};

constexpr named kContactSupports[] = {
    {0, "done"},
    {-1, "first part index out of range"},
    {-2, "second part index out of range"},
    {-3, "contours differ from the part count"},
    {-4, "given pins differ from the part count"},
    {-5, "the first part's contour is empty"},
    {-7, "the second part's contour is empty"},
    {-10, "the first stretch is empty"},
    {-12, "the second stretch is empty"},
    {-13, "a part kind other than 0 or 1"},
    {-15, "the candidates of the kind-1 part failed"},
    {-17, "the first part's candidates failed"},
    {-18, "the second part's candidates failed"},
};

constexpr named kCandidates[] = {
    {0, "done"},
    {-1, "the contact's arc interval failed"},
    {-2, "no interval"},
    {-3, "more than two intervals"},
    {-4, "one interval, and the contour has no arc lengths"},
    {-5, "two intervals, and the contour has no arc lengths"},
};

constexpr named kArcInterval[] = {
    {0, "done"},
    {-1, "part index out of range"},
    {-2, "contours differ from the part count"},
    {-3, "the contour has no points or no arc lengths"},
    {-6, "the stretch is empty"},
};

// What DetPinsEntry returned, read both ways where its codes and the core's meet.
constexpr named kResult[] = {
    {-1, "no given-pin lists, or no contours (core)"},
    {-2, "no contours, or no outlines (core)"},
    {-3, "no outlines, or no given-pin array (core)"},
    {-4, "contours and outlines differ in count, or no parts (core)"},
    {-5, "contours and given-pin lists differ in count, or kinds differ from the part count"},
    {-6, "flag lists differ in count, fixed bits differ, or the one part's contact search failed"},
    {-7, "fixed-part bits differ in count, or all parts: inputs missing"},
    {-8, "contours array, or all parts: the contact search failed"},
    {-9, "outlines array, or the drop flags could not be allocated"},
    {-10, "copying a contour failed, or the pins array could not be allocated"},
    {-11, "converting an outline failed, or the supports failed"},
    {-12, "converting the extra outline, or one part of kind 0: proximity step failed"},
    {-13, "merging the extra outline into the last outline failed"},
    {-14, "given-pin block not allocated"},
    {-15, "given-pin flag block not allocated"},
    {-16, "copying the extra outline, or one part with contacts: pin placement failed"},
    {-17, "fewer zone lists than parts, or one part of another kind: proximity step failed"},
    {-18, "fewer part-segment lists than parts, or all parts: proximity step failed"},
    {-19, "fewer part settings than parts"},
    {-20, "a coordinate is not finite"},
    {-21, "all parts with contacts: pin placement failed"},
    {-22, "a bit vector's words hold fewer bits than its count"},
    {-23, "one part without contacts: pin placement failed"},
    {-24, "all parts without contacts: pin placement failed"},
    {-100, "unexpected failure inside the library"},
};
} // namespace detail

// The text of a code of one stage; "unknown code" for a number the stage never returns.
constexpr const char* statusText(stage s, int32_t code) {
    switch (s) {
    case stage::entry: return flatStatus::textOf(detail::kEntry, code);
    case stage::core: return flatStatus::textOf(detail::kCore, code);
    case stage::proximity: return flatStatus::textOf(detail::kProximity, code);
    case stage::placement: return flatStatus::textOf(detail::kPlacement, code);
    case stage::contacts: return flatStatus::textOf(detail::kContacts, code);
    case stage::supports: return flatStatus::textOf(detail::kSupports, code);
    case stage::contactSupports: return flatStatus::textOf(detail::kContactSupports, code);
    case stage::candidates: return flatStatus::textOf(detail::kCandidates, code);
    case stage::arcInterval: return flatStatus::textOf(detail::kArcInterval, code);
    case stage::result: return flatStatus::textOf(detail::kResult, code);
    }
    return flatStatus::kUnknown;
}

} // namespace pinStatus
