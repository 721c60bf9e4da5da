// Several outer rings as one contour, for outlines that can hold only one.
#pragma once
#include "qxGeo/polyline2d.h"

namespace qxdental {

// The rings (disjoint, counter-clockwise) walked as one closed contour: each ring is reached
// from the tree of the others over a bridge between their nearest corners, and the bridge is
// walked there and back. A bridge has no width, so under the non-zero rule the contour covers
// the rings and nothing else: the region operations and the nesting kernel see the rings alone,
// and a gap between them stays free. Empty for no ring; one ring as it is.
qxGeo::polyline2d joinedRings(const qxGeo::polyline2dList& rings);

} // namespace qxdental
