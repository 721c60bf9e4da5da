// Small pieces of a land that lie close together, covered as one.
#pragma once
#include "region.h"

namespace anc {

// The region with its specks covered: a speck is an outer contour whose box is narrower than
// size both ways. Specks are gathered in cells of side size / sqrt 2; each cell that holds two
// specks, or one with another less than size away (box to box), gives the convex hull of its
// specks, and the hulls are covered by their closing with a regular octagon as wide as size
// (every place that no copy of it, moved without turning, can reach without meeting a hull),
// and the notches of that outline whose mouth is narrower than size and whose rim is no longer
// than twice size. A straight strip at least size wide that the specks leave free stays free,
// whatever its direction, but for a film of about 1e-5 around the hulls that keeps them whole
// through the roundings. A speck with no other near it, every larger contour and a group spread
// wider than an exact hull allows (over 33 units) stay as they are. The result covers at least
// the region, holes of covered specks and what lies in them included; many specks close
// together become a few contours, which the searches handle at the cost of one.
region coveredSpecks(region r, double size);

// The debris size while a land is placed: the grid step, made smaller by eighths of an octave
// until it is no thicker than the thinnest wall of each of the land's regions (a disc of that
// width, moved inside the region, reaches all of it but the tips of its corners). No piece of
// the land passes through a gap narrower than that: such a gap is debris to it.
double debrisSize(const region& red, const region& green, double step);

// Whether coveredSpecks may change the region at some size up to size: it holds two specks.
bool holdsSpecks(const region& r, double size);

} // namespace anc
