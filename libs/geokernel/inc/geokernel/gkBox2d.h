// Planar axis-aligned box, shared by the segment tree and the planar tests.
#pragma once

#include <cfloat>

#include "geokernel/gkRecords.h"

class C2DAABB
{
public:
    // Empty: extending it by any point gives that point's box.
    T2DVECF min{DBL_MAX, DBL_MAX};
    T2DVECF max{-DBL_MAX, -DBL_MAX};

    C2DAABB() = default;
    C2DAABB(const T2DVECF& lo, const T2DVECF& hi) : min(lo), max(hi) {}
    C2DAABB(const C2DAABB&) = default;
    C2DAABB& operator=(const C2DAABB&) = default;
    virtual ~C2DAABB() = default;

    void include(const T2DVECF& p)
    {
        if (p.x < min.x) min.x = p.x;
        if (p.y < min.y) min.y = p.y;
        if (p.x > max.x) max.x = p.x;
        if (p.y > max.y) max.y = p.y;
    }
    void include(const C2DAABB& b)
    {
        include(b.min);
        include(b.max);
    }
};

// Boxes as four doubles {xmin, ymin, xmax, ymax}. The union takes the
// componentwise minimum (a when a <= b) and maximum (a when a >= b), so an
// empty box {DBL_MAX, DBL_MAX, -DBL_MAX, -DBL_MAX} leaves the other box.
void box2dUnion(double out[4], const double a[4], const double b[4]);
// xmin and ymin decrease by *d, xmax and ymax increase by it.
void box2dInflate(double box[4], const double* d);
