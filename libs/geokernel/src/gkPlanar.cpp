/*
 * Computes orientation signs in two and three dimensions and tests segments against segments, rays
 * and sectors, and box outlines against rays and sectors. The tests are layered: a box is tried
 * edge by edge, a sector becomes its two boundary rays, a ray becomes a long enough segment, and
 * intersect decides the rest. Plain and robust variants share this code and differ in the
 * classifier handed down.
 */
#include "geokernel/gkPlanar.h"

#include <cfloat>
#include <cmath>

#include "exactSign.h"
#include "geokernel/gkPredicates.h"
#include "geokernel/gkVector.h"

int8_t sign(double x) { return static_cast<int8_t>((x > 0.0) - (x < 0.0)); }

int8_t orientSign2d(const T2DVECF& p0, const T2DVECF& p1, const T2DVECF& p2)
{
    // P and N collect the positive and negative products of the determinant. For (0,0), (1,0),
    // (0,1) P is 1 and N is 0, so 1 means a left turn.
    const double P = p1.x * p2.y + p0.x * p1.y + p2.x * p0.y;
    const double N = p0.y * p1.x + p2.y * p0.x + p2.x * p1.y;
    if (P > N)
        return 1;
    if (N > P)
        return -1;
    return 0;
}

int8_t orientSignSeg2d(const T2DVECF& a, const T2DVECF& b, const T2DVECF& p)
{
    return orientSign2d(a, b, p);
}

int8_t orient2dSign(const T2DVECF& p0, const T2DVECF& p1, const T2DVECF& p2)
{
    // orient2d reads two doubles from each address, so y must directly follow x in T2DVECF.
    return sign(orient2d(&p0.x, &p1.x, &p2.x));
}

int8_t orient2dSignSeg(const T2DVECF& a, const T2DVECF& b, const T2DVECF& p)
{
    return orient2dSign(a, b, p);
}

int8_t orientSign3d(const T3DVECF& a, const T3DVECF& b, const T3DVECF& c, const T3DVECF& d)
{
    // The dot product of (b - a) x (c - a) with d - a, in rounded arithmetic; swapping two of the
    // points flips the sign.
    const double v = (((c.x - a.x) * (b.z - a.z) - (b.x - a.x) * (c.z - a.z)) * (d.y - a.y)) +
                     (((b.y - a.y) * (c.z - a.z) - (c.y - a.y) * (b.z - a.z)) * (d.x - a.x)) +
                     (((b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y)) * (d.z - a.z));
    return sign(v);
}

namespace {

// det[u, v, w] with w = r - o (or r itself): the filtered double value when
// its sign is certain, the exact integer sign otherwise.
int8_t det3Sign(const T3DVECF& o, const T3DVECF& p, const T3DVECF& q, const T3DVECF& r,
                bool rIsVector)
{
    const double ux = p.x - o.x, uy = p.y - o.y, uz = p.z - o.z;
    const double vx = q.x - o.x, vy = q.y - o.y, vz = q.z - o.z;
    const double wx = rIsVector ? r.x : r.x - o.x;
    const double wy = rIsVector ? r.y : r.y - o.y;
    const double wz = rIsVector ? r.z : r.z - o.z;
    const double a1 = vy * wz, a2 = vz * wy, b1 = vz * wx, b2 = vx * wz, c1 = vx * wy, c2 = vy * wx;
    const double det = ux * (a1 - a2) + uy * (b1 - b2) + uz * (c1 - c2);
    const double permanent = std::fabs(ux) * (std::fabs(a1) + std::fabs(a2)) +
                             std::fabs(uy) * (std::fabs(b1) + std::fabs(b2)) +
                             std::fabs(uz) * (std::fabs(c1) + std::fabs(c2));
    // Products that underflow lose an absolute amount that no relative bound covers, so a small
    // permanent skips the filter; an infinite or NaN one fails the upper test.
    const double slack = 0x1p-960 * (1.0 + std::fabs(ux) + std::fabs(uy) + std::fabs(uz));
    if (permanent >= slack && permanent <= DBL_MAX) {
        // Seven roundings per term at most, as in the classic bound.
        const double bound = 8.0 * 0x1p-53 * permanent;
        if (det > bound)
            return 1;
        if (-det > bound)
            return -1;
    }
    const double pts[4][3] = {{o.x, o.y, o.z}, {p.x, p.y, p.z}, {q.x, q.y, q.z}, {r.x, r.y, r.z}};
    for (const auto& pt : pts)
        for (double c : pt)
            if (!std::isfinite(c))
                return sign(det);
    return static_cast<int8_t>(gk_detail::exactDet3(pts[0], pts[1], pts[2], pts[3], rIsVector));
}

}  // namespace

int8_t orient3dSignExact(const T3DVECF& a, const T3DVECF& b, const T3DVECF& c, const T3DVECF& d)
{
    return det3Sign(a, b, c, d, false);
}

int8_t directionSideExact(const T3DVECF& o, const T3DVECF& p, const T3DVECF& q, const T3DVECF& w)
{
    // w is a direction and is not shifted by o, so one parallel to the plane of o, p and q gives
    // 0.
    return det3Sign(o, p, q, w, true);
}

int8_t heightSign(const TSECTOR& section, const T3DVECF& p) { return sign(p.z - section.apex.z); }

namespace {

using Classify = char (*)(const T2DVECF&, const T2DVECF&, const T2DVECF&);

bool sameStrictSide(char c1, char c2)
{
    return (c1 == '+' && c2 == '+') || (c1 == '-' && c2 == '-');
}

bool intersect(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& ta, const T2DVECF& tb,
               Classify classify)
{
    const char c1 = classify(sa, ta, tb), c2 = classify(sb, ta, tb);
    if (sameStrictSide(c1, c2))
        return false;
    const char d1 = classify(ta, sa, sb), d2 = classify(tb, sa, sb);
    if (sameStrictSide(d1, d2))
        return false;
    // The marks '<' and '>' are read as on t's line but past one of its ends. Past the same end, s
    // misses t; past different ends it covers t. With t from 0 to 2 on a line, 3 to 5 misses and
    // -1 to 3 hits.
    if (c1 != '<' && c1 != '>')
        return true;
    return c2 != c1;
}

bool hitsRay(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& origin,
             const T2DVECF& direction, Classify classify)
{
    // A ray segment that reaches past every point of s and the origin.
    const double xmin = min3(sa.x, sb.x, origin.x), xmax = max3(sa.x, sb.x, origin.x);
    const double ymin = min3(sa.y, sb.y, origin.y), ymax = max3(sa.y, sb.y, origin.y);
    // No point of s is farther from the origin than this diagonal; adding 1 keeps the length above
    // zero when all points coincide. For s from (3,0) to (3,4) and origin (0,0) the diagonal is 5
    // and len is 6.
    const double len = std::sqrt((xmax - xmin) * (xmax - xmin) + (ymax - ymin) * (ymax - ymin)) + 1.0;
    T2DVECF d = direction;
    normalize2d(d);
    const T2DVECF end{origin.x + len * d.x, origin.y + len * d.y};
    return intersect(sa, sb, origin, end, classify);
}

constexpr double kDegToRad = 0.017453292519943295;

template <class RayTest>
bool hitsSector(const T2DVECF& sa, const T2DVECF& sb, const TSECTOR& sector, RayTest rayTest)
{
    const char ca = classifyPointInSector(sa, sector);
    const char cb = classifyPointInSector(sb, sector);
    // A segment with both ends outside can reach the sector only across a boundary ray, so the
    // rays are tried after the ends.
    if (ca == '1' || ca == 'r' || cb == '1' || cb == 'r')
        return true;
    const T2DVECF apex{sector.apex.x, sector.apex.y};
    const T2DVECF dFrom{std::cos(sector.from * kDegToRad), std::sin(sector.from * kDegToRad)};
    const T2DVECF dTo{std::cos(sector.to * kDegToRad), std::sin(sector.to * kDegToRad)};
    return rayTest(sa, sb, apex, dFrom) || rayTest(sa, sb, apex, dTo);
}

// Testing the outline is enough for rays and sectors: a ray starting in the box must leave through
// an edge, and a box lying within a sector is caught by its corners.
template <class EdgeTest>
bool anyBoxEdge(const C2DAABB& box, EdgeTest edgeTest)
{
    const T2DVECF c[4] = {
        {box.min.x, box.min.y}, {box.max.x, box.min.y}, {box.max.x, box.max.y}, {box.min.x, box.max.y}};
    for (int k = 0; k < 4; ++k)
        if (edgeTest(c[k], c[(k + 1) % 4]))
            return true;
    return false;
}

}  // namespace

bool segmentsIntersect2d(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& ta,
                         const T2DVECF& tb)
{
    return intersect(sa, sb, ta, tb, classifyPointOnSegment);
}

bool segmentsIntersect2dRobust(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& ta,
                               const T2DVECF& tb)
{
    return intersect(sa, sb, ta, tb, classifyPointOnSegmentExact);
}

bool segmentHitsRay2d(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& origin,
                      const T2DVECF& direction)
{
    return hitsRay(sa, sb, origin, direction, classifyPointOnSegment);
}

bool segmentHitsRay2dRobust(const T2DVECF& sa, const T2DVECF& sb, const T2DVECF& origin,
                            const T2DVECF& direction)
{
    // The exact classifier judges a far end that is still computed in doubles.
    return hitsRay(sa, sb, origin, direction, classifyPointOnSegmentExact);
}

bool segmentHitsSector2d(const T2DVECF& sa, const T2DVECF& sb, const TSECTOR& sector)
{
    return hitsSector(sa, sb, sector, segmentHitsRay2d);
}

bool segmentHitsSector2dRobust(const T2DVECF& sa, const T2DVECF& sb, const TSECTOR& sector)
{
    // The end points go through the same classifyPointInSector as in the plain variant; only the
    // ray tests change.
    return hitsSector(sa, sb, sector, segmentHitsRay2dRobust);
}

bool boxHitsRay2d(const C2DAABB& box, const T2DVECF& origin, const T2DVECF& direction)
{
    return anyBoxEdge(box, [&](const T2DVECF& a, const T2DVECF& b) {
        return segmentHitsRay2dRobust(a, b, origin, direction);
    });
}

bool boxHitsSector2d(const C2DAABB& box, const TSECTOR& sector)
{
    return anyBoxEdge(box, [&](const T2DVECF& a, const T2DVECF& b) {
        return segmentHitsSector2dRobust(a, b, sector);
    });
}
