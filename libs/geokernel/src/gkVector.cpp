/*
 * Supplies vector arithmetic, point classification, containment tests, frame changes and a
 * line-against-triangle test. The area classifiers answer '0' outside, 'r' on the boundary and '1'
 * inside, with '?' for a degenerate triangle or quadrilateral; the segment and ray tests use
 * further characters. Triangle and quadrilateral tests reduce orientation signs through one shared
 * rule, and 2D box containment asks a classifier about the corners. No state is kept between
 * calls.
 */
#include "geokernel/gkVector.h"

#include <cmath>

#include "sort.h"
#include "geokernel/gkPlanar.h"
#include "geokernel/gkPredicates.h"

// The new value is complete before r is written, so r may be the same object as an operand; the
// in-place and normalize functions below rely on this throughout the group.
void add2d(T2DVECF& r, const T2DVECF& a, const T2DVECF& b) { r = {a.x + b.x, a.y + b.y}; }
void add3d(T3DVECF& r, const T3DVECF& a, const T3DVECF& b) { r = {a.x + b.x, a.y + b.y, a.z + b.z}; }
void sub2d(T2DVECF& r, const T2DVECF& a, const T2DVECF& b) { r = {a.x - b.x, a.y - b.y}; }
void sub3d(T3DVECF& r, const T3DVECF& a, const T3DVECF& b) { r = {a.x - b.x, a.y - b.y, a.z - b.z}; }
void scale2d(T2DVECF& r, double s, const T2DVECF& v) { r = {s * v.x, s * v.y}; }
void scale3d(T3DVECF& r, double s, const T3DVECF& v) { r = {s * v.x, s * v.y, s * v.z}; }

// A zero divisor copies v unchanged, so normalizing a zero vector leaves it zero.
void divide2d(T2DVECF& r, const T2DVECF& v, double s)
{
    if (s == 0.0)
        r = v;
    else
        r = {v.x / s, v.y / s};
}

void divide3d(T3DVECF& r, const T3DVECF& v, double s)
{
    if (s == 0.0)
        r = v;
    else
        r = {v.x / s, v.y / s, v.z / s};
}

void addInPlace3d(T3DVECF& v, const T3DVECF& w) { add3d(v, v, w); }
void subInPlace3d(T3DVECF& v, const T3DVECF& w) { sub3d(v, v, w); }
void scaleInPlace3d(T3DVECF& v, double s) { scale3d(v, s, v); }
double dot2d(const T2DVECF& a, const T2DVECF& b) { return a.x * b.x + a.y * b.y; }
double dot3d(const T3DVECF& a, const T3DVECF& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

void cross3d(T3DVECF& r, const T3DVECF& a, const T3DVECF& b)
{
    r = {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double length3d(const T3DVECF& v) { return std::sqrt(dot3d(v, v)); }

void normalize2d(T2DVECF& v) { divide2d(v, v, std::sqrt(dot2d(v, v))); }
void normalize3d(T3DVECF& v) { divide3d(v, v, length3d(v)); }

// For (0,-1) atan2 returns -pi/2, the added turn makes it 3pi/2, and the result is 270.
double angleDeg2d(const T2DVECF& v)
{
    double a = std::atan2(v.y, v.x);
    if (a < 0.0)
        a += 2.0 * M_PI;
    const double deg = a * 57.29577951308232;
    // A tiny negative angle rounds up to a full turn; it is direction 0.
    return deg >= 360.0 ? 0.0 : deg;
}

// If either argument is not a number the comparison fails and b is returned, in min2 as well, so
// argument order decides whether such a value survives.
double max2(double a, double b) { return a >= b ? a : b; }
double min2(double a, double b) { return b >= a ? a : b; }
double max3(double a, double b, double c) { return max2(max2(a, b), c); }
double min3(double a, double b, double c) { return min2(min2(a, b), c); }

namespace {

// Collinear p against segment a-b: end points, then position along the
// segment's major direction.
char collinearClass(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b)
{
    // End points come first, because the range test further down includes them and would answer
    // '1'.
    if (equal2d(p, a))
        return 'a';
    if (equal2d(p, b))
        return 'b';
    if (equal2d(a, b)) {
        // A point segment holds no other point.
        return lessXY(p, a) ? '<' : '>';
    }
    double pc = p.x, ac = a.x, bc = b.x;
    if (a.x == b.x) {
        pc = p.y;
        ac = a.y;
        bc = b.y;
    }
    const double lo = ac < bc ? ac : bc, hi = ac < bc ? bc : ac;
    if (pc >= lo && pc <= hi)
        return '1';
    // '<' means before a and '>' beyond b, whichever way the segment runs. With a.x = 5, b.x = 2
    // and p.x = 1, p is below the range but past b, so the answer is '>'.
    if (pc < lo)
        return ac < bc ? '<' : '>';
    if (pc > hi)
        return ac < bc ? '>' : '<';
    return '>';  // not a number
}

char sideClass(int8_t s, const T2DVECF& p, const T2DVECF& a, const T2DVECF& b)
{
    if (s < 0)
        return '-';
    if (s > 0)
        return '+';
    return collinearClass(p, a, b);
}

// '0' when any sign is negative, else 'r' when any is zero, else '1'.
char fromSigns(const int8_t* s, int n, int8_t orientation)
{
    bool zero = false;
    for (int i = 0; i < n; ++i) {
        // Negating for a negative orientation lets one rule serve both windings: signs -1, -1, 0
        // become 1, 1, 0 and give 'r'. A negative sign wins over a zero, so a point on an edge's
        // extension is outside.
        const int v = orientation < 0 ? -s[i] : s[i];
        if (v < 0)
            return '0';
        zero = zero || v == 0;
    }
    return zero ? 'r' : '1';
}

}  // namespace

char classifyPointOnSegment(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b)
{
    return sideClass(orientSignSeg2d(a, b, p), p, a, b);
}

char classifyPointOnSegmentExact(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b)
{
    return sideClass(orient2dSignSeg(a, b, p), p, a, b);
}

char classifyPointInTriangle(const T2DVECF& p, const T2DVECF& t0, const T2DVECF& t1,
                             const T2DVECF& t2)
{
    const int8_t s = orientSign2d(t0, t1, t2);
    if (s == 0)
        return '?';
    const int8_t sides[3] = {orientSign2d(p, t0, t1), orientSign2d(p, t1, t2),
                             orientSign2d(p, t2, t0)};
    return fromSigns(sides, 3, s);
}

char classifyPointInQuad(const T2DVECF& p, const T2DVECF& q0, const T2DVECF& q1,
                         const T2DVECF& q2, const T2DVECF& q3)
{
    const int8_t s1 = orientSign2d(q0, q1, q2);
    const int8_t s2 = orientSign2d(q2, q3, q0);
    // The diagonal from q0 to q2 splits the quadrilateral; a half without area, or halves that
    // turn opposite ways, leave no single orientation to compare the sides with.
    if (s1 == 0 || s2 == 0 || s1 != s2)
        return '?';
    const int8_t sides[4] = {orientSign2d(p, q0, q1), orientSign2d(p, q1, q2),
                             orientSign2d(p, q2, q3), orientSign2d(p, q3, q0)};
    return fromSigns(sides, 4, s1);
}

char classifyPointInSector(const T2DVECF& p, const TSECTOR& sector)
{
    const double angle = angleDeg2d({p.x - sector.apex.x, p.y - sector.apex.y});
    // Only the direction from the apex counts, not the distance. When end is below start the
    // sector runs through 0: from 350 to 10, angle 5 is inside, while 180 lies between end and
    // start and is outside.
    const double start = sector.from, end = sector.to;
    const bool outside =
        end >= start ? (angle < start || angle > end) : (end < angle && angle < start);
    if (outside)
        return '0';
    if (angle == start || angle == end)
        return 'r';
    return '1';
}

char classifyPointInCircle(const T2DVECF& p, const C2DCIRC& circle)
{
    // Three points of the circle, counter-clockwise for a positive radius; incircle is positive
    // inside only in that order.
    const double a[2] = {circle.cx + circle.r, circle.cy};
    const double b[2] = {circle.cx, circle.cy + circle.r};
    const double c[2] = {circle.cx - circle.r, circle.cy};
    const double d[2] = {p.x, p.y};
    const double v = incircle(a, b, c, d);
    if (v > 0.0)
        return '1';
    if (v == 0.0)
        return 'r';
    return '0';
}

char classifyPointInBox3d(const T3DVECF& p, const C3DAABB& box)
{
    const double v[3] = {p.x, p.y, p.z};
    const double lo[3] = {box.min.x, box.min.y, box.min.z};
    const double hi[3] = {box.max.x, box.max.y, box.max.z};
    bool rim = false;
    for (int k = 0; k < 3; ++k) {
        if (v[k] < lo[k] || v[k] > hi[k])
            return '0';
        rim = rim || v[k] == lo[k] || v[k] == hi[k];
    }
    return rim ? 'r' : '1';
}

namespace {

template <class Classify>
bool cornersNotOutside(const C2DAABB& box, Classify classify)
{
    const T2DVECF corners[4] = {
        {box.min.x, box.min.y}, {box.max.x, box.min.y}, {box.max.x, box.max.y}, {box.min.x, box.max.y}};
    for (const T2DVECF& c : corners)
        if (classify(c) == '0')
            return false;
    return true;
}

}  // namespace

bool boxInCircle(const C2DAABB& box, const C2DCIRC& circle)
{
    return cornersNotOutside(box, [&](const T2DVECF& c) { return classifyPointInCircle(c, circle); });
}

bool boxInSector(const C2DAABB& box, const TSECTOR& sector)
{
    return cornersNotOutside(box, [&](const T2DVECF& c) { return classifyPointInSector(c, sector); });
}

// b is sorted and both ends of a are tested, so either interval may be given backwards: {5,2} lies
// inside {7,1}. Touching ends count as inside.
bool intervalInside(const double a[2], const double b[2])
{
    const double lo = b[0] < b[1] ? b[0] : b[1];
    const double hi = b[0] < b[1] ? b[1] : b[0];
    return a[0] >= lo && a[0] <= hi && a[1] >= lo && a[1] <= hi;
}

T2DVECF closestPointOnSegment2d(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b)
{
    const double len = std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y));
    if (len == 0.0)
        return a;
    const T2DVECF u{(b.x - a.x) / len, (b.y - a.y) / len};
    // t is the distance from a to the foot of the perpendicular. For a = (0,0), b = (4,0) and p =
    // (3,2) it is 3, giving (3,0).
    const double t = (p.x - a.x) * u.x + (p.y - a.y) * u.y;
    if (t < 0.0)
        return a;
    if (t > len)
        return b;
    return {a.x + t * u.x, a.y + t * u.y};
}

// The dot products are coordinates only if u, w and n are perpendicular unit vectors; under the
// same condition pointFromFrame undoes this.
T3DVECF pointToFrame(const TFRAME& frame, const T3DVECF& p)
{
    T3DVECF d;
    sub3d(d, p, frame.origin);
    return {dot3d(d, frame.u), dot3d(d, frame.w), dot3d(d, frame.n)};
}

void triangleToFrame(const TFRAME& frame, const T3DVECF in[3], T3DVECF out[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = pointToFrame(frame, in[k]);
}

T3DVECF pointFromFrame(const TFRAME& frame, const T3DVECF& q)
{
    return {q.x * frame.u.x + q.y * frame.w.x + q.z * frame.n.x + frame.origin.x,
            q.x * frame.u.y + q.y * frame.w.y + q.z * frame.n.y + frame.origin.y,
            q.x * frame.u.z + q.y * frame.w.z + q.z * frame.n.z + frame.origin.z};
}

// Tests the full line through origin: '-' is a hit ahead of origin, '+' one behind it, 'x' one at
// it, '0' a miss and 'l' a line lying in the triangle's plane. hit stays at origin on a miss.
char rayTriangleSide(const T3DVECF triangle[3], const T3DVECF& origin, const T3DVECF& direction,
                     T3DVECF& hit)
{
    hit = origin;
    // Without a direction the frame would fall back to the world axes at the
    // world origin and test the wrong line.
    if (!(length3d(direction) > 0.0))
        return '0';
    TFRAME frame;
    frameFromPlane(TPLANE{origin, direction}, frame);
    T3DVECF t[3];
    triangleToFrame(frame, triangle, t);
    // In the frame the line is the third axis, so crossing the triangle means containing (0,0) in
    // the first two coordinates.
    const char where = classifyPointInTriangle({0.0, 0.0}, {t[0].x, t[0].y}, {t[1].x, t[1].y},
                                               {t[2].x, t[2].y});
    if (where == '0' || where == '?')
        return '0';
    T3DVECF e1, e2, n;
    sub3d(e1, t[1], t[0]);
    sub3d(e2, t[2], t[0]);
    cross3d(n, e1, e2);
    normalize3d(n);
    if (n.z == 0.0) {
        hit = origin;
        return dot3d(n, t[0]) == 0.0 ? 'l' : '0';
    }
    // (0,0,h) lies in the plane when n.z * h equals the dot product of n and t[0]. A triangle at
    // height 5 gives 5 / 1, or -5 / -1 with the other winding, so winding does not change h.
    const double h = dot3d(n, t[0]) / n.z;
    hit = pointFromFrame(frame, {0.0, 0.0, h});
    if (h > 0.0)
        return '-';
    if (h < 0.0)
        return '+';
    if (h == 0.0)
        return 'x';
    // Only an h that is not a number gets past the three comparisons.
    return '?';
}

void sortByComparator(uint64_t* items, int64_t first, int64_t last,
                      bool (*less)(uint64_t a, uint64_t b))
{
    // A null argument, or last not above first, leaves the items untouched.
    if (!items || !less || last <= first)
        return;
    gk_detail::quickSort(items, first, last, less);
}
