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
