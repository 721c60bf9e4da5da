// The generator's working record of one call and the state its stages
// share before the result is handed out in the caller's record.
#pragma once

#include <cstdint>
#include <vector>

#include "edgePoly.h"
#include "qxMillPinGenerator/pinRecords.h"
#include "regionParams.h"
#include "searchObjectives.h"

using TPointList = std::vector<T2DVECF>;

// Inputs of one call: own copies, the caller's arrays are never changed.
struct TPinCtx
{
    int32_t partIndex = -1;
    std::vector<TPointList> contours;     // closed, made counter-clockwise
    std::vector<T2DEPOLY> outlines;       // closed; own arrays, see ~TPinCtx
    std::vector<std::vector<T2DPOLY>> zones;  // point arrays stay the caller's
    std::vector<std::vector<T2DSEG>> partSegments;
    std::vector<int32_t> kinds;
    std::vector<TPinPartSet> partSets;
    std::vector<uint8_t> fixedParts;
    TPointList extraOutline;
    std::vector<std::vector<T2DSEG>> givenPins;
    std::vector<std::vector<uint8_t>> givenPinFlags;
    uint32_t partCount = 0;

    TPinCtx() = default;
    TPinCtx(const TPinCtx&) = delete;
    TPinCtx& operator=(const TPinCtx&) = delete;
    ~TPinCtx()
    {
        for (T2DEPOLY& e : outlines)
            clearEdgePoly(e);
    }

    T2DPOLY contour(uint32_t p) const
    {
        return {const_cast<T2DVECF*>(contours[p].data()), uint32_t(contours[p].size())};
    }
    bool fixed(uint32_t p) const { return p < fixedParts.size() && fixedParts[p]; }
};

// What the stages fill; `has...` tell set fields from missing ones.
struct TPinWork
{
    bool hasActive = false;
    std::vector<uint8_t> activeParts;
    bool hasContacts = false;
    std::vector<std::vector<TPointList>> chains, stretches;  // per part, per contact
    std::vector<std::vector<TPinLink>> links;
    bool hasPairs = false;
    std::vector<TPinLink> pairs;
    bool hasDropFlags = false;
    std::vector<std::vector<uint8_t>> dropFlags;
    bool hasPins = false;
    std::vector<std::vector<T2DSEG>> pins;
    bool hasSupports = false;
    std::vector<std::vector<std::vector<T2DSEG>>> supports;
    bool hasSupportLinks = false;
    std::vector<std::vector<std::vector<TSupLink>>> supportLinks;
};

inline T2DPOLY polyView(const TPointList& pts) { return {const_cast<T2DVECF*>(pts.data()), uint32_t(pts.size())}; }

int detPins(TPinCtx& ctx, TPinWork& work);
int contactsOfPart(TPinCtx& ctx, TPinWork& work);
int contactsOfAllParts(TPinCtx& ctx, TPinWork& work);
bool outlinesOverlap(const T2DEPOLY& a, const T2DEPOLY& b);
// Empty (all null) when the region operation fails; ok tells the two apart.
T2DEPOLY intersectOutlines(const T2DEPOLY& a, const T2DEPOLY& b, bool* ok = nullptr);
int buildSupports(TPinCtx& ctx, TPinWork& work);
int buildContactSupports(const TPinCtx& ctx, const TPinWork& work, uint32_t i, uint32_t f, const TPointList& s1,
                         const TPointList& s2, std::vector<T2DSEG>& halvesI, std::vector<T2DSEG>& halvesF,
                         std::vector<std::pair<uint32_t, uint32_t>>& pairs);
int supportCandidates(const TPinCtx& ctx, uint32_t part, const TPointList& stretch, std::vector<T2DSEG>& out);
int contactArcInterval(const TPinCtx& ctx, uint32_t part, const TPointList& stretch, double intervals[4],
                       uint32_t& count);
int proximityStep(const TPinCtx& ctx, TPinWork& work, double threshold);
int placePins(TPinCtx& ctx, TPinWork& work, uint32_t p);
// The last `zones` records are zones, the others contacts: a zone strictly
// inside a contact goes, else a contact strictly inside a zone.
void dropNestedArcs(std::vector<TPinArc>& records, size_t zones);
