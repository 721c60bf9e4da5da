// Exact-sign tests in space: rays against boxes, triangles and
// quadrilaterals; milling sections (infinite horizontal wedges, TSECTOR)
// against segments, boxes and triangles; the horizontal section of a
// triangle.
#pragma once

#include <cstdint>

#include "geokernel/gkBox3d.h"
#include "geokernel/gkRecords.h"

// Slab test; a ray starting inside hits, a box behind the origin does not.
bool rayHitsBox(const C3DAABB& box, const T3DVECF& origin, const T3DVECF& direction);
// Closed triangle, forward direction only (direction need not be unit).
bool rayHitsTriangle(const T3DVECF& origin, const T3DVECF& direction, const T3DVECF triangle[3]);
bool rayHitsTriangle(const T3DVECF triangle[3], const T3DVECF& origin, const T3DVECF& direction);
bool rayHitsTriangle2d(const T2DVECF& origin, const T2DVECF& direction, const T2DVECF triangle[3]);
bool rayHitsQuad(const T3DVECF& origin, const T3DVECF& direction, const T3DVECF quad[4]);
// Axis of the largest normal component (ties to the earlier axis); '?' for NaN.
char dominantAxis(const T3DVECF triangle[3]);
// Drops one coordinate: 'z' keeps (x, y), 'y' keeps (z, x), 'x' keeps (y, z).
void projectQuad(const T3DVECF quad[4], char axis, double out[8]);
void boxCorners(const C3DAABB& box, T3DVECF out[8]);

bool segmentHitsSector(const T3DVECF& a, const T3DVECF& b, const TSECTOR& section);
bool sectorHitsBox(const C3DAABB& box, const TSECTOR& section);
bool sectorHitsTriangle(const T3DVECF& a, const T3DVECF& b, const T3DVECF& c,
                        const TSECTOR& section);
// Floating-point decision of sectorHitsTriangle for a triangle with no corner
// at the section's height, from its computed section cut (x0, y0, x1, y1; see
// sectionTriangleZ). scale bounds |x| and |y| of the corners and the apex.
// 1: surely hits, -1: surely misses, 0: too close to tell (ask the exact test).
int8_t sectorCutSign(const double cut[4], double scale, const TSECTOR& section);
// True when the corners' xy lie plainly outside the section's wedge, so that
// sectorHitsTriangle is false whatever their heights; false when unsure.
bool sectorMissesCorners(const T3DVECF corner[3], double scale, const TSECTOR& section);

// Piece of the triangle in the plane z = h: 0 none (or degenerate triangle),
// 1 one vertex, 2 a segment, 3 the triangle lies in the plane. out gets
// (x0, y0, x1, y1), DBL_MAX where nothing is written.
uint8_t sectionTriangleZ(const T3DVECF triangle[3], double h, double out[4]);
