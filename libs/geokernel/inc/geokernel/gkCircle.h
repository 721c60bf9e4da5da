// Circle record and small planar distances.
#pragma once

#include "geokernel/gkBox2d.h"
#include "geokernel/gkRecords.h"

class C2DCIRC
{
public:
    double cx = 0.0;
    double cy = 0.0;
    double r = 0.0;

    C2DCIRC() = default;
    C2DCIRC(const C2DCIRC&) = default;
    C2DCIRC& operator=(const C2DCIRC&) = default;
    virtual ~C2DCIRC() = default;

    void setCentre(const T2DVECF& c)
    {
        cx = c.x;
        cy = c.y;
    }
    void setRadius(double radius) { r = radius; }
    double* get(double out[3]) const
    {
        out[0] = cx;
        out[1] = cy;
        out[2] = r;
        return out;
    }
};

static_assert(sizeof(C2DCIRC) == 32);

double square(double x);
double distance2d(const T2DVECF& a, const T2DVECF& b);
// Distance to the nearest point of the box; 0 inside or on it.
// Inline: tree descents call it at every node.
inline double pointBoxDistanceSq(const T2DVECF& p, const C2DAABB& box)
{
    double d = 0.0;
    if (box.min.x > p.x)
        d += (p.x - box.min.x) * (p.x - box.min.x);
    if (p.x > box.max.x)
        d += (p.x - box.max.x) * (p.x - box.max.x);
    if (box.min.y > p.y)
        d += (p.y - box.min.y) * (p.y - box.min.y);
    if (p.y > box.max.y)
        d += (p.y - box.max.y) * (p.y - box.max.y);
    return d;
}
double pointBoxDistance(const T2DVECF& p, const C2DAABB& box);
// Touching (distance equal to r) counts.
bool circleTouchesBox(const C2DAABB& box, const C2DCIRC& circle);
// |p - a| for a segment of length 0.
double distancePointSegment2d(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b);
// The squared distance by the clamped foot on the segment: within a few
// units in the last place of the coordinates' size of distancePointSegment2d
// squared, and cheaper.
inline double segmentDistanceSq2d(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b)
{
    const double dx = b.x - a.x, dy = b.y - a.y, px = p.x - a.x, py = p.y - a.y;
    const double len2 = dx * dx + dy * dy;
    double t = len2 > 0.0 ? (px * dx + py * dy) / len2 : 0.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const double ex = px - t * dx, ey = py - t * dy;
    return ex * ex + ey * ey;
}
