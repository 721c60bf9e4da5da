// A part's lands: red (equator or milling outline, openings, label) and green (milling
// outline with clearances), plus the sinter frame's contours.
#pragma once
#include "land.h"
#include "qxDental/nestedPart.h"

namespace qxdental {

// What the builders report beside the lands: the milling outline query's answer and whether
// it came back empty.
struct millingOutcome {
    bool computed = false;
    bool empty = true;
    bool usable() const { return computed && !empty; }
};

struct partLandArgs {
    double zMin = 0, zMax = 0;
    const qxGeo::polyline2d* clip = nullptr;  // the clip outline (may be empty)
    bool millingFlag = false;
    int32_t overlapSwitch = 1;
    double partOffset = 0.2;
    const nestParameters* params = nullptr;
};

millingOutcome buildObstacleLands(const nestedPart& part, landBuffer& red, landBuffer& green, const partLandArgs& a);
millingOutcome buildPartToNestLands(const nestedPart& part, landBuffer& red, landBuffer& green, const partLandArgs& a);
void appendSinterFrameContours(const nestedPart& part, landBuffer& red, landBuffer& green, const partLandArgs& a);

} // namespace qxdental
