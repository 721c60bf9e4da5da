// The generator core: which parts are worked on, and the four stages in
// order (contacts, drop flags, supports, pins).
#include <vector>

#include "geokernel/gkArcLength.h"
#include "pinWork.h"
#include "qxMillPinGenerator/pinStatus.h"

namespace {

using pinStatus::core;
using pinStatus::proximity;

void setAll(std::vector<uint8_t>& bits) { bits.assign(bits.size(), 1); }

}  // namespace

// Raises the drop flag of each given pin that lies closer than threshold to its part's contacts.
// Returns 0, or the code of the first check that fails. It only sets flags and never clears them,
// so dropFlags must already be sized and zeroed, as detPins does. The checks come first because
// the loop indexes the per-part lists without further tests.
int proximityStep(const TPinCtx& ctx, TPinWork& work, double threshold)
{
    if (ctx.contours.empty())
        return int(proximity::noContours);
    if (ctx.outlines.empty())
        return int(proximity::noOutlines);
    if (ctx.givenPins.size() != ctx.partCount)
        return int(proximity::givenPinCount);
    if (ctx.partCount == 0)
        return int(proximity::noParts);
    if (!work.hasPairs)
        return int(proximity::noPairs);
    if (work.pairs.empty())
        return int(proximity::emptyPairs);
    if (!work.hasContacts)
        return int(proximity::noContacts);
    if (work.stretches.size() != ctx.partCount)
        return int(proximity::stretchCount);
    if (work.links.size() != ctx.partCount)
        return int(proximity::linkCount);
    if (!work.hasSupports)
        return int(proximity::noSupports);
    if (!work.hasSupportLinks)
        return int(proximity::noSupportLinks);
    if (!work.hasDropFlags)
        return int(proximity::noDropFlags);
    for (uint32_t i = 0; i < ctx.partCount; ++i) {
        const auto& stretches = work.stretches[i];
        if (stretches.empty() || ctx.fixed(i))
            continue;
        // Stretches and chains are parallel lists read with the same k below, so a length mismatch
        // ends the step. Flags already set for earlier parts stay set.
        if (work.chains[i].size() != stretches.size())
            return int(proximity::chainsAndStretches);
        const auto& pins = ctx.givenPins[i];
        // End a is measured against a stretch and end b against the chain of the same index, and
        // one hit is enough. With threshold 0.5, a pin whose a lies 0.4 from a stretch is flagged
        // whatever b does, while a distance of exactly 0.5 does not count.
        for (size_t j = 0; j < pins.size(); ++j)
            for (size_t k = 0; k < stretches.size(); ++k)
                if (distancePointPolyline(pins[j].a, polyView(stretches[k])) < threshold ||
                    distancePointPolyline(pins[j].b, polyView(work.chains[i][k])) < threshold) {
                    work.dropFlags[i][j] = 1;
                    break;
                }
    }
    return 0;
}

namespace {

// Stage 1: contacts of the one part, or of every part that has no given pin flagged.
int contactStage(TPinCtx& ctx, TPinWork& work)
{
    const uint32_t n = ctx.partCount;
    if (ctx.partIndex >= 0)
        return contactsOfPart(ctx, work) != 0 ? int(core::onePartContacts) : 0;
    work.activeParts.clear();
    // Set before the size check, so an all-parts run that fails there still publishes an empty
    // activeParts.
    work.hasActive = true;
    if (ctx.givenPinFlags.size() != n)
        return int(core::allPartsInputs);
    work.activeParts.assign(n, 0);
    for (uint32_t i = 0; i < n; ++i) {
        // A part starts active and loses that at its first flagged given pin: flags {0, 0, 1}
        // switch it off, and an empty flag list leaves it on.
        work.activeParts[i] = 1;
        for (const uint8_t bit : ctx.givenPinFlags[i])
            if (bit) {
                work.activeParts[i] = 0;
                break;
            }
    }
    return contactsOfAllParts(ctx, work) != 0 ? int(core::allPartsContacts) : 0;
}

// Stages 3 and 4 when there are contact pairs: supports, drop flags, pins.
int pinsAlongContacts(TPinCtx& ctx, TPinWork& work)
{
    // Supports come first because proximityStep returns an error while hasSupports or
    // hasSupportLinks is unset, and detPins has cleared both.
    if (buildSupports(ctx, work) != 0)
        return int(core::supports);
    if (ctx.partIndex < 0) {
        // One call serves all parts, since proximityStep loops over them itself.
        if (proximityStep(ctx, work, 0.5) != 0)
            return int(core::allPartsProximity);
        for (uint32_t i = 0; i < ctx.partCount; ++i) {
            // A fixed part gets no pins, so its given pins must not all be dropped.
            if (work.stretches[i].empty() || ctx.kinds[i] != 0 || !work.activeParts[i] || ctx.fixed(i))
                continue;
            // A part that is about to get new pins drops all its given ones, whatever the
            // proximity step found: {0, 1, 0} becomes {1, 1, 1}. The proximity result therefore
            // lasts only for the parts skipped above.
            setAll(work.dropFlags[i]);
            if (placePins(ctx, work, i) != 0)
                return int(core::allPartsPlacement);
        }
        return 0;
    }
    const uint32_t p = uint32_t(ctx.partIndex);
    // A part of nonzero kind gets no new pins, so the coarse distance of 0.5 settles its flags and
    // the work ends here.
    if (ctx.kinds[p] != 0)
        return proximityStep(ctx, work, 0.5) != 0 ? int(core::onePartProximity) : 0;
    if (proximityStep(ctx, work, 0.1) != 0)
        return int(core::onePartFineProximity);
    if (!work.stretches[p].empty() && !ctx.fixed(p))
        setAll(work.dropFlags[p]);
    return placePins(ctx, work, p) != 0 ? int(core::onePartPlacement) : 0;
}

// Stage 4 without contact pairs: only parts with zones get pins.
int pinsAlongZones(TPinCtx& ctx, TPinWork& work)
{
    if (ctx.partIndex < 0) {
        for (uint32_t i = 0; i < ctx.partCount; ++i) {
            // Contact stretches play no role on this path; a zone is what qualifies a part. The
            // zone list is indexed without a size test, so it needs at least partCount entries,
            // which checkInput ensures.
            if (ctx.kinds[i] != 0 || !work.activeParts[i] || ctx.fixed(i) || ctx.zones[i].empty())
                continue;
            setAll(work.dropFlags[i]);
            if (placePins(ctx, work, i) != 0)
                return int(core::allPartsPlacementWithoutContacts);
        }
        return 0;
    }
    const uint32_t p = uint32_t(ctx.partIndex);
    if (ctx.kinds[p] != 0 || ctx.zones[p].empty())
        return 0;
    setAll(work.dropFlags[p]);
    return placePins(ctx, work, p) != 0 ? int(core::onePartPlacementWithoutContacts) : 0;
}

}  // namespace

// All input checks run before work is touched, so a failed check leaves it unchanged. A failure in
// a later stage keeps what the earlier ones stored.
int detPins(TPinCtx& ctx, TPinWork& work)
{
    if (ctx.contours.empty())
        return int(core::noContours);
    if (ctx.outlines.empty())
        return int(core::noOutlines);
    if (ctx.givenPins.size() != ctx.partCount)
        return int(core::noGivenPins);
    if (ctx.partCount == 0)
        return int(core::noParts);
    if (ctx.kinds.size() != ctx.partCount)
        return int(core::kindCount);
    if (ctx.fixedParts.size() != ctx.partCount)
        return int(core::fixedBitCount);
    // These marks tell proximityStep and publishResult which fields hold results, so they must be
    // down before the stages raise them one by one.
    work.hasContacts = work.hasPairs = work.hasDropFlags = work.hasPins = false;
    work.hasSupports = work.hasSupportLinks = false;
    if (const int status = contactStage(ctx, work); status != 0)
        return status;

    // Stage 2: no given pin is dropped yet.
    const uint32_t n = ctx.partCount;
    work.dropFlags.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        work.dropFlags[i].assign(ctx.givenPins[i].size(), 0);
    work.hasDropFlags = true;
    // Each part gets an empty list up front, so parts that are skipped still have their entry in
    // the published pins.
    work.pins.assign(n, {});
    work.hasPins = true;
    return work.pairs.empty() ? pinsAlongZones(ctx, work) : pinsAlongContacts(ctx, work);
}
