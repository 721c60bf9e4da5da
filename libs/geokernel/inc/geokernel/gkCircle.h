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
double pointBoxDistanceSq(const T2DVECF& p, const C2DAABB& box);
double pointBoxDistance(const T2DVECF& p, const C2DAABB& box);
// Touching (distance equal to r) counts.
bool circleTouchesBox(const C2DAABB& box, const C2DCIRC& circle);
// |p - a| for a segment of length 0.
double distancePointSegment2d(const T2DVECF& p, const T2DVECF& a, const T2DVECF& b);
