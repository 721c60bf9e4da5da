// The blank's lands: the fixture slot area (red), the usable outline (green), reference
// points and exclude areas.
#pragma once
#include "land.h"
#include "qxDental/blank.h"
#include "qxDental/fixture.h"

namespace qxdental {

// False for a slot without fixture or a negative distance (red land emptied, contours kept).
bool buildFixtureSlotArea(const fixtureSlotRef& slot, const qx::refPtr<blank>& blank, double distance,
                          int32_t overlapSwitch, double oscillationOffset, qxGeo::polyline2dList& slotContours,
                          landBuffer& red);

// The nesting outline (orientation +1) and what is left of it without the slot contours,
// the largest piece first.
void buildUsableBlankOutline(const qx::refPtr<blank>& blank, const qxGeo::polyline2dList& slotContours,
                             qxGeo::polyline2d& nestingOutline, qxGeo::polyline2dList& pieces);

// Where a ray from the centre of the outline's box towards the code's target first meets the
// region (the outline when the region is empty); the centre for code 4, for a miss and for a
// target at the centre itself.
void blankReferencePoint(const qxGeo::polyline2d& outline, const qxGeo::polyline2d& region, int32_t code,
                         double& x, double& y);

void buildExcludeAreaLands(const qxGeo::polyline2d& area, landBuffer& red, landBuffer& green);

} // namespace qxdental
