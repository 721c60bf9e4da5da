#include "geokernel/gkSpace.h"

#include <cfloat>
#include <cmath>

#include "geokernel/gkPlanar.h"
#include "geokernel/gkVector.h"

bool rayHitsBox(const C3DAABB& box, const T3DVECF& origin, const T3DVECF& direction)
{
    const double o[3] = {origin.x, origin.y, origin.z};
    const double d[3] = {direction.x, direction.y, direction.z};
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    const double hi[3] = {box.max.x, box.max.y, box.max.z};
    double tNear = -DBL_MAX, tFar = DBL_MAX;
    for (int k = 0; k < 3; ++k) {
        if (d[k] != 0.0) {
            const double t1 = (lo[k] - o[k]) / d[k];
            const double t2 = (hi[k] - o[k]) / d[k];
            tNear = max2(tNear, min2(t1, t2));
            tFar = min2(tFar, max2(t1, t2));
        } else if (o[k] < lo[k] || o[k] > hi[k]) {
            return false;
        }
    }
    // Each slab distance is rounded twice: the box is kept when the exact
    // interval may be non-empty, so a tree never prunes a box the triangle
    // test would hit. A ray starting on the box's surface hits it (tFar = 0;
    // the sign of each distance is exact).
    const double gap = tNear - tFar;
    const bool overlap = !(gap > 4.0 * DBL_EPSILON * (std::fabs(tNear) + std::fabs(tFar)) + DBL_MIN);
    return overlap && tFar >= 0.0;
}

namespace {

T3DVECF triangleNormal(const T3DVECF& a, const T3DVECF& b, const T3DVECF& c)
{
    T3DVECF ab, ac, n;
    sub3d(ab, b, a);
    sub3d(ac, c, a);
    cross3d(n, ab, ac);
    return n;
}

bool isZero(const T3DVECF& v) { return v.x == 0.0 && v.y == 0.0 && v.z == 0.0; }

T2DVECF project(const T3DVECF& p, char axis)
{
    switch (axis) {
    case 'x':
        return {p.y, p.z};
    case 'y':
        return {p.z, p.x};
    default:
        return {p.x, p.y};
    }
}

}  // namespace

char dominantAxis(const T3DVECF triangle[3])
{
    const T3DVECF n = triangleNormal(triangle[0], triangle[1], triangle[2]);
    const double ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
    if (ax >= ay && ax >= az)
        return 'x';
    if (ay >= ax && ay >= az)
        return 'y';
    if (az >= ax && az >= ay)
        return 'z';
    return '?';
}

void projectQuad(const T3DVECF quad[4], char axis, double out[8])
{
    for (int k = 0; k < 4; ++k) {
        const T2DVECF p = project(quad[k], axis);
        out[2 * k] = p.x;
        out[2 * k + 1] = p.y;
    }
}

void boxCorners(const C3DAABB& box, T3DVECF out[8])
{
    const T3DVECF& lo = box.min;
    const T3DVECF& hi = box.max;
    out[0] = {lo.x, lo.y, lo.z};
    out[1] = {hi.x, lo.y, lo.z};
    out[2] = {hi.x, hi.y, lo.z};
    out[3] = {lo.x, hi.y, lo.z};
    out[4] = {lo.x, lo.y, hi.z};
    out[5] = {hi.x, lo.y, hi.z};
    out[6] = {hi.x, hi.y, hi.z};
    out[7] = {lo.x, hi.y, hi.z};
}

bool rayHitsTriangle2d(const T2DVECF& origin, const T2DVECF& direction, const T2DVECF triangle[3])
{
    for (int k = 0; k < 3; ++k)
        if (segmentHitsRay2d(triangle[k], triangle[(k + 1) % 3], origin, direction))
            return true;
    return false;
}

namespace {

// Point in a convex polygon with exact signs: '1' inside, 'r' on the
// boundary, '0' outside, '?' degenerate.
char classifyInConvexExact(const T2DVECF& p, const T2DVECF* poly, int n)
{
    const int8_t s = orient2dSign(poly[0], poly[1], poly[2]);
    if (s == 0 || (n == 4 && orient2dSign(poly[2], poly[3], poly[0]) != s))
        return '?';
    bool onEdge = false;
    for (int k = 0; k < n; ++k) {
        const int8_t e = orient2dSign(p, poly[k], poly[(k + 1) % n]);
        if (e == -s)
            return '0';
        onEdge = onEdge || e == 0;
    }
    return onEdge ? 'r' : '1';
}

// Ray through a closed convex polygon (a triangle or a quadrilateral), with
// the ray's own direction in every sign.
bool rayHitsConvex(const T3DVECF& origin, const T3DVECF& direction, const T3DVECF* corner, int n)
{
    const int8_t s = orient3dSignExact(corner[0], corner[1], corner[2], origin);
    if (s != 0) {
        // A zero direction makes every side sign 0; it reaches nothing off
        // the origin.
        if (isZero(direction))
            return false;
        for (int k = 0; k < n; ++k)
            if (directionSideExact(origin, corner[(k + 1) % n], corner[k], direction) == -s)
                return false;
        return true;
    }
    // A triangle without area blocks no ray (every ray would be coplanar).
    if (n == 3 && isZero(triangleNormal(corner[0], corner[1], corner[2])))
        return false;
    const char axis = dominantAxis(corner);
    T2DVECF flat[4];
    for (int k = 0; k < n; ++k)
        flat[k] = project(corner[k], axis);
    const T2DVECF o2 = project(origin, axis);
    const char where = classifyInConvexExact(o2, flat, n);
    // A triangle whose projection is a sliver ('?') is left to the edge
    // test; a degenerate quadrilateral (a flat box's face) counts as hit.
    if (where != '0' && (where != '?' || n == 4))
        return true;
    if (directionSideExact(corner[0], corner[1], corner[2], direction) != 0)
        return false;
    const T2DVECF d2 = project(direction, axis);
    for (int k = 0; k < n; ++k)
        if (segmentHitsRay2dRobust(flat[k], flat[(k + 1) % n], o2, d2))
            return true;
    return false;
}

}  // namespace

bool rayHitsTriangle(const T3DVECF& origin, const T3DVECF& direction, const T3DVECF triangle[3])
{
    return rayHitsConvex(origin, direction, triangle, 3);
}

bool rayHitsTriangle(const T3DVECF triangle[3], const T3DVECF& origin, const T3DVECF& direction)
{
    return rayHitsTriangle(origin, direction, triangle);
}

bool rayHitsQuad(const T3DVECF& origin, const T3DVECF& direction, const T3DVECF quad[4])
{
    return rayHitsConvex(origin, direction, quad, 4);
}

bool segmentHitsSector(const T3DVECF& a, const T3DVECF& b, const TSECTOR& section)
{
    const int8_t sa = heightSign(section, a), sb = heightSign(section, b);
    if (sa == 0 && sb == 0)
        return segmentHitsSector2d({a.x, a.y}, {b.x, b.y}, section);
    if (sa == 0 || sb == 0) {
        const T3DVECF& on = sa == 0 ? a : b;
        const char c = classifyPointInSector({on.x, on.y}, section);
        return c == '1' || c == 'r';
    }
    if (sa == sb)
        return false;
    const T3DVECF& lo = sa > 0 ? b : a;
    const T3DVECF& hi = sa > 0 ? a : b;
    // Crossing point on or left of the ray apex + t dirFrom, and on or right
    // of apex + t dirTo; the directions enter the signs unrounded.
    const bool leftOfFrom = directionSideExact(lo, section.apex, hi, section.dirFrom) != 1;
    const bool rightOfTo = directionSideExact(lo, section.apex, hi, section.dirTo) != -1;
    // A wedge wider than a half-turn is the union of the two half-planes,
    // not their intersection.
    double width = section.to - section.from;
    if (width < 0.0)
        width += 360.0;
    if (width > 180.0)
        return leftOfFrom || rightOfTo;
    return leftOfFrom && rightOfTo;
}

bool sectorHitsBox(const C3DAABB& box, const TSECTOR& section)
{
    if (classifyPointInBox3d(section.apex, box) != '0')
        return true;
    const double h = section.apex.z;
    if (h < box.min.z || h > box.max.z)
        return false;
    T3DVECF P[8];
    boxCorners(box, P);
    static const int faces[6][4] = {{0, 3, 2, 1}, {1, 2, 6, 5}, {2, 3, 7, 6},
                                    {3, 0, 4, 7}, {0, 1, 5, 4}, {4, 5, 6, 7}};
    for (const auto& f : faces) {
        const T3DVECF quad[4] = {P[f[0]], P[f[1]], P[f[2]], P[f[3]]};
        int above = 0, below = 0;
        for (const T3DVECF& c : quad) {
            above += c.z > h;
            below += c.z < h;
        }
        if (above == 4 || below == 4)
            continue;
        for (int k = 0; k < 4; ++k)
            if (segmentHitsSector(quad[k], quad[(k + 1) % 4], section))
                return true;
        if (rayHitsQuad(section.apex, section.dirFrom, quad) ||
            rayHitsQuad(section.apex, section.dirTo, quad))
            return true;
    }
    return false;
}

bool sectorHitsTriangle(const T3DVECF& a, const T3DVECF& b, const T3DVECF& c,
                        const TSECTOR& section)
{
    const double h = section.apex.z;
    if ((a.z > h && b.z > h && c.z > h) || (a.z < h && b.z < h && c.z < h))
        return false;
    if (segmentHitsSector(a, b, section) || segmentHitsSector(b, c, section) ||
        segmentHitsSector(c, a, section))
        return true;
    const T3DVECF tri[3] = {a, b, c};
    return rayHitsTriangle(section.apex, section.dirFrom, tri) ||
           rayHitsTriangle(section.apex, section.dirTo, tri);
}

int8_t sectorCutSign(const double cut[4], double scale, const TSECTOR& section)
{
    return CWedgeSides(section).cutSign(cut, scale);
}

bool sectorMissesCorners(const T3DVECF corner[3], double scale, const TSECTOR& section)
{
    return CWedgeSides(section).missesCorners(corner, scale);
}

namespace {

// Where each corner lies against the plane z = h: -1 below, +1 above, 0 on it.
struct HeightSides
{
    int cls[3];
    int neg = 0, pos = 0, zero = 0;
};

HeightSides heightSides(const T3DVECF v[3], double h)
{
    HeightSides s;
    for (int i = 0; i < 3; ++i) {
        s.cls[i] = h > v[i].z ? -1 : (v[i].z > h ? 1 : 0);
        s.neg += s.cls[i] < 0;
        s.pos += s.cls[i] > 0;
        s.zero += s.cls[i] == 0;
    }
    return s;
}

void putCut(double out[4], double ax, double ay, double bx, double by)
{
    out[0] = ax;
    out[1] = ay;
    out[2] = bx;
    out[3] = by;
}

// The plane touches one corner only: the cut is that point.
uint8_t touchedCorner(const T3DVECF v[3], const HeightSides& s, double out[4])
{
    for (int i = 0; i < 3; ++i)
        if (s.cls[i] == 0) {
            putCut(out, v[i].x, v[i].y, v[i].x, v[i].y);
            return 1;
        }
    return 0;
}

// The plane holds one edge: its ends, ordered by the side of the third corner.
uint8_t edgeInPlane(const T3DVECF v[3], const HeightSides& s, double out[4])
{
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        if (s.cls[i] == 0 && s.cls[j] == 0) {
            const bool below = s.cls[(i + 2) % 3] < 0;
            const T3DVECF& first = below ? v[i] : v[j];
            const T3DVECF& second = below ? v[j] : v[i];
            putCut(out, first.x, first.y, second.x, second.y);
            return 2;
        }
    }
    return 0;
}

// The plane passes between the corners: the points where it crosses edges or
// holds a corner, taken in edge order.
uint8_t crossingCut(const T3DVECF v[3], const HeightSides& s, double h, double out[4])
{
    T2DVECF pt[3];
    bool marked[3] = {false, false, false};
    for (int i = 0; i < 3; ++i) {
        const int j = (i + 1) % 3;
        const int p = s.cls[i] * s.cls[j];
        if (p == -1) {
            // Fixed end order: both triangles of an edge get the same bits.
            const T3DVECF& lo = lessXYZ(v[i], v[j]) ? v[i] : v[j];
            const T3DVECF& hi = lessXYZ(v[i], v[j]) ? v[j] : v[i];
            const double t = (h - lo.z) / (hi.z - lo.z);
            pt[i] = {(1.0 - t) * lo.x + t * hi.x, (1.0 - t) * lo.y + t * hi.y};
            marked[i] = true;
        } else if (p == 0 && s.cls[i] == 0) {
            pt[i] = {v[i].x, v[i].y};
            marked[i] = true;
        }
    }
    static constexpr int kPairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& pair : kPairs)
        if (marked[pair[0]] && marked[pair[1]]) {
            const T2DVECF& a = pt[pair[0]];
            const T2DVECF& b = pt[pair[1]];
            putCut(out, a.x, a.y, b.x, b.y);
            return 2;
        }
    return 0;
}

}  // namespace

uint8_t sectionTriangleZ(const T3DVECF triangle[3], double h, double out[4])
{
    out[0] = out[1] = out[2] = out[3] = DBL_MAX;
    const T3DVECF* v = triangle;
    if (equal3d(v[0], v[1]) || equal3d(v[1], v[2]) || equal3d(v[0], v[2]))
        return 0;
    const double zmin = min2(v[0].z, min2(v[1].z, v[2].z));
    const double zmax = max2(v[0].z, max2(v[1].z, v[2].z));
    if (zmin > h || h > zmax)
        return 0;
    if (zmin == zmax)
        return 3;
    const HeightSides s = heightSides(v, h);
    // Not-a-number heights classify as none of the three.
    if (s.neg + s.pos + s.zero != 3 || std::isnan(h))
        return 0;
    if (s.zero == 1 && (s.neg == 2 || s.pos == 2))
        return touchedCorner(v, s, out);
    if (s.zero == 2)
        return edgeInPlane(v, s, out);
    return crossingCut(v, s, h, out);
}
