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

// The two filters above for one section, its own checks done once: a query
// that tries many triangles against one section builds one of these.
class CWedgeSides
{
public:
    explicit CWedgeSides(const TSECTOR& s)
        : ax_(s.apex.x), ay_(s.apex.y), fx_(s.dirFrom.x), fy_(s.dirFrom.y), tx_(s.dirTo.x), ty_(s.dirTo.y)
    {
        // Sections hold cosines and sines: a component beyond 1 decides nothing.
        usable_ = absolute(fx_) <= 1.0 && absolute(fy_) <= 1.0 && absolute(tx_) <= 1.0 && absolute(ty_) <= 1.0;
        // Wider than a half-turn: the union of the two half-planes, as in
        // segmentHitsSector.
        double width = s.to - s.from;
        if (width < 0.0)
            width += 360.0;
        wide_ = width > 180.0;
    }

    bool missesCorners(const T3DVECF corner[3], double scale) const
    {
        if (!usable_)
            return false;
        const double m = margin(scale);
        const Sides p[3] = {sides(corner[0].x, corner[0].y, m), sides(corner[1].x, corner[1].y, m),
                            sides(corner[2].x, corner[2].y, m)};
        return outside(p, 3);
    }

    int8_t cutSign(const double cut[4], double scale) const
    {
        if (!usable_)
            return 0;
        const double m = margin(scale);
        const Sides p[2] = {sides(cut[0], cut[1], m), sides(cut[2], cut[3], m)};
        for (const Sides& e : p)
            if (wide_ ? e.inFrom || e.inTo : e.inFrom && e.inTo)
                return 1;
        return outside(p, 2) ? -1 : 0;
    }

    // Whether the section s (the one this was built for) meets the triangle,
    // as sectorHitsTriangle, the two filters first. cut and code get
    // sectionTriangleZ's at the apex height unless the corners miss plainly;
    // scale bounds |x| and |y| of the corners and the apex.
    bool meets(const TSECTOR& s, const T3DVECF corner[3], double scale, double cut[4], uint8_t& code) const;

private:
    // Where a point lies against the two bounding lines, each side decided
    // only beyond the margin.
    struct Sides
    {
        bool inFrom, outFrom, inTo, outTo;
    };

    double ax_, ay_, fx_, fy_, tx_, ty_;
    bool usable_, wide_;

    static double absolute(double v) { return v < 0.0 ? -v : v; }

    // The cut lies within some tens of ulps of scale from the exact
    // crossings, the side values within some tens more: 2^-40 scale is far
    // beyond both; the constant keeps underflowing products undecided.
    static double margin(double scale) { return 0x1p-40 * scale + 0x1p-1000; }

    Sides sides(double x, double y, double m) const
    {
        const double dx = x - ax_, dy = y - ay_;
        const double sf = fx_ * dy - fy_ * dx;  // > 0: left of the from ray's line
        const double st = tx_ * dy - ty_ * dx;  // < 0: right of the to ray's line
        return {sf > m, sf < -m, st < -m, st > m};
    }

    bool outside(const Sides* p, int n) const
    {
        bool allOutFrom = true, allOutTo = true, allOutBoth = true;
        for (int k = 0; k < n; ++k) {
            allOutFrom = allOutFrom && p[k].outFrom;
            allOutTo = allOutTo && p[k].outTo;
            allOutBoth = allOutBoth && p[k].outFrom && p[k].outTo;
        }
        return wide_ ? allOutBoth : allOutFrom || allOutTo;
    }
};

// Piece of the triangle in the plane z = h: 0 none (or degenerate triangle),
// 1 one vertex, 2 a segment, 3 the triangle lies in the plane. out gets
// (x0, y0, x1, y1), DBL_MAX where nothing is written.
uint8_t sectionTriangleZ(const T3DVECF triangle[3], double h, double out[4]);

inline bool CWedgeSides::meets(const TSECTOR& s, const T3DVECF corner[3], double scale, double cut[4],
                               uint8_t& code) const
{
    if (missesCorners(corner, scale))
        return false;
    const double h = s.apex.z;
    code = sectionTriangleZ(corner, h, cut);
    int8_t sure = 0;
    if (code == 2 && corner[0].z != h && corner[1].z != h && corner[2].z != h)
        sure = cutSign(cut, scale);
    return sure > 0 || (sure == 0 && sectorHitsTriangle(corner[0], corner[1], corner[2], s));
}
