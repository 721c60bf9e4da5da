// A cheap proof that no place of the current land is free, whatever the covers of the specks.
#pragma once
#include "request.h"

namespace anc {

// True only when every place of the land overlaps: the land holds a disc, and wherever that
// disc lies within the blank it holds a whole ring of the fixed set as given. False says
// nothing.
bool discShutOut(const request& r);

// The radius of a disc the region surely holds (0 when none is found), in grid units.
double heldDiscRadius(const region& shape);

} // namespace anc
