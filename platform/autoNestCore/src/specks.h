// Small pieces of a land that lie close together, covered as one.
#pragma once
#include "region.h"

namespace anc {

// The region with its specks covered: a speck is an outer contour whose box is narrower than
// step both ways; specks less than step apart (box to box, directly or through others) are
// covered by their closing with a disc of diameter step (every place that no such disc can
// reach without meeting one of them), together with themselves. A speck with no other near it,
// and every larger contour, stays as it is. The result covers at least the region; many specks
// close together become a few contours, which the searches handle at the cost of one.
region coveredSpecks(region r, double step);

} // namespace anc
