/*
 * Plain 2D distances between points, boxes, segments and circles, in double arithmetic with no
 * tolerance.
 */
#include "geokernel/gkCircle.h"

#include <cmath>

double square(double x) { return x * x; }

double distance2d(const T2DVECF& a, const T2DVECF& b)
{
    return std::sqrt(square(a.y - b.y) + square(a.x - b.x));
}

double pointBoxDistance(const T2DVECF& p, const C2DAABB& box)
{
    return std::sqrt(pointBoxDistanceSq(p, box));
}

bool circleTouchesBox(const C2DAABB& box, const C2DCIRC& circle)
{
    // Exact contact counts as touching, and through the negated test so does a NaN distance.
    return !(pointBoxDistance({circle.cx, circle.cy}, box) > circle.r);
}

double distancePointSegment2d(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b)
{
    const double len = distance2d(a, b);
    // A segment without length has no direction to divide out, so it is treated as the point a.
    if (len == 0.0)
        return distance2d(p, a);
    const T2DVECF u{(b.x - a.x) / len, (b.y - a.y) / len};
    // With u of unit length, t is the distance along the segment from a, so it is compared with
    // len and not with 1.
    const double t = (p.x - a.x) * u.x + (p.y - a.y) * u.y;
    if (t < 0.0)
        return distance2d(p, a);
    if (t > len)
        return distance2d(p, b);
    const T2DVECF foot{a.x + t * u.x, a.y + t * u.y};
    return distance2d(p, foot);
}
