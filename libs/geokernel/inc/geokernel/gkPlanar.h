// Orientation signs and planar segment tests, each in a plain and, where the
// callers need it, a robust variant. Signs are -1, 0, +1.
#pragma once

#include <cstdint>

#include "geokernel/gkBox2d.h"
#include "geokernel/gkRecords.h"

// Plain orientation of p0, p1, p2: +1 counter-clockwise; NaN gives 0.
int8_t orientSign2d(const T2DVECF& p0, const T2DVECF& p1, const T2DVECF& p2);
int8_t orientSignSeg2d(const T2DVECF& a, const T2DVECF& b, const T2DVECF& p);
// Exact orientation from orient2d.
int8_t orient2dSign(const T2DVECF& p0, const T2DVECF& p1, const T2DVECF& p2);
int8_t orient2dSignSeg(const T2DVECF& a, const T2DVECF& b, const T2DVECF& p);
// +1 when d lies on the side (b - a) x (c - a) points to.
int8_t orientSign3d(const T3DVECF& a, const T3DVECF& b, const T3DVECF& c, const T3DVECF& d);
// Exact variants for every finite input: the orientation above, and the
// side of the plane through o, p and q that the direction w points to (sign
// of det[p - o, q - o, w]), which lets a ray keep its own direction instead
// of a rounded second point.
int8_t orient3dSignExact(const T3DVECF& a, const T3DVECF& b, const T3DVECF& c, const T3DVECF& d);
int8_t directionSideExact(const T3DVECF& o, const T3DVECF& p, const T3DVECF& q, const T3DVECF& w);
// Sign of p.z minus the section's height.
int8_t heightSign(const TSECTOR& section, const T3DVECF& p);
int8_t sign(double x);

// Closed segments s = (sa, sb), t = (ta, tb).
bool segmentsIntersect2d(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& ta,
                         const T2DVECF& tb);
bool segmentsIntersect2dRobust(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& ta,
                               const T2DVECF& tb);
// Ray from origin along direction (any length; zero hits only through origin).
bool segmentHitsRay2d(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& origin,
                      const T2DVECF& direction);
bool segmentHitsRay2dRobust(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& origin,
                            const T2DVECF& direction);
// The sector is the first four doubles of the section: from, to, apex x, y.
bool segmentHitsSector2d(const T2DVECF& sa, const T2DVECF& sb, const TSECTOR& sector);
bool segmentHitsSector2dRobust(const T2DVECF& sa, const T2DVECF& sb, const TSECTOR& sector);
bool boxHitsRay2d(const C2DAABB& box, const T2DVECF& origin, const T2DVECF& direction);
bool boxHitsSector2d(const C2DAABB& box, const TSECTOR& sector);
