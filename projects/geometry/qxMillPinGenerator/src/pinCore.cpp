// The generator core: which parts are worked on, and the four stages in
// order (contacts, drop flags, supports, pins).
#include <vector>

#include "geokernel/gkArcLength.h"
#include "pinWork.h"

namespace {

void setAll(std::vector<uint8_t>& bits) { bits.assign(bits.size(), 1); }

}  // namespace

int proximityStep(const TPinCtx& ctx, TPinWork& work, double threshold)
{
    if (ctx.contours.empty())
        return -1;
    if (ctx.outlines.empty())
        return -2;
    if (ctx.givenPins.size() != ctx.partCount)
        return -3;
    if (ctx.partCount == 0)
        return -4;
    if (!work.hasPairs)
        return -5;
    if (work.pairs.empty())
        return -6;
    if (!work.hasContacts)
        return -7;
    if (work.stretches.size() != ctx.partCount)
        return -8;
    if (work.links.size() != ctx.partCount)
        return -9;
    if (!work.hasSupports)
        return -10;
    if (!work.hasSupportLinks)
        return -11;
    if (!work.hasDropFlags)
        return -12;
    for (uint32_t i = 0; i < ctx.partCount; ++i) {
        const auto& stretches = work.stretches[i];
        if (stretches.empty() || ctx.fixed(i))
            continue;
        if (work.chains[i].size() != stretches.size())
            return -13;
        const auto& pins = ctx.givenPins[i];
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

int detPins(TPinCtx& ctx, TPinWork& work)
{
    if (ctx.contours.empty())
        return -1;
    if (ctx.outlines.empty())
        return -2;
    if (ctx.givenPins.size() != ctx.partCount)
        return -3;
    if (ctx.partCount == 0)
        return -4;
    if (ctx.kinds.size() != ctx.partCount)
        return -5;
    if (ctx.fixedParts.size() != ctx.partCount)
        return -6;
    const uint32_t n = ctx.partCount;
    const bool allParts = ctx.partIndex < 0;
    work.hasContacts = work.hasPairs = work.hasDropFlags = work.hasPins = false;
    work.hasSupports = work.hasSupportLinks = false;

    if (!allParts) {
        if (contactsOfPart(ctx, work) != 0)
            return -6;
    } else {
        work.activeParts.clear();
        work.hasActive = true;
        if (ctx.givenPinFlags.size() != n)
            return -7;
        work.activeParts.assign(n, 0);
        for (uint32_t i = 0; i < n; ++i) {
            work.activeParts[i] = 1;
            for (const uint8_t bit : ctx.givenPinFlags[i])
                if (bit) {
                    work.activeParts[i] = 0;
                    break;
                }
        }
        if (contactsOfAllParts(ctx, work) != 0)
            return -8;
    }

    work.dropFlags.resize(n);
    for (uint32_t i = 0; i < n; ++i)
        work.dropFlags[i].assign(ctx.givenPins[i].size(), 0);
    work.hasDropFlags = true;
    work.pins.assign(n, {});
    work.hasPins = true;

    const uint32_t p = uint32_t(ctx.partIndex);
    if (!work.pairs.empty()) {
        if (buildSupports(ctx, work) != 0)
            return -11;
        if (allParts) {
            if (proximityStep(ctx, work, 0.5) != 0)
                return -18;
            for (uint32_t i = 0; i < n; ++i) {
                // A fixed part gets no pins, so its given pins must not all be dropped.
                if (work.stretches[i].empty() || ctx.kinds[i] != 0 || !work.activeParts[i] || ctx.fixed(i))
                    continue;
                setAll(work.dropFlags[i]);
                if (placePins(ctx, work, i) != 0)
                    return -21;
            }
            return 0;
        }
        if (ctx.kinds[p] != 0)
            return proximityStep(ctx, work, 0.5) != 0 ? -17 : 0;
        if (proximityStep(ctx, work, 0.1) != 0)
            return -12;
        if (!work.stretches[p].empty() && !ctx.fixed(p))
            setAll(work.dropFlags[p]);
        return placePins(ctx, work, p) != 0 ? -16 : 0;
    }
    if (allParts) {
        for (uint32_t i = 0; i < n; ++i) {
            if (ctx.kinds[i] != 0 || !work.activeParts[i] || ctx.fixed(i) || ctx.zones[i].empty())
                continue;
            setAll(work.dropFlags[i]);
            if (placePins(ctx, work, i) != 0)
                return -24;
        }
        return 0;
    }
    if (ctx.kinds[p] != 0 || ctx.zones[p].empty())
        return 0;
    setAll(work.dropFlags[p]);
    return placePins(ctx, work, p) != 0 ? -23 : 0;
}
