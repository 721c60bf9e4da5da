// The two polyline steps every outline builder repeats.
#pragma once
#include "qxGeo/polyline2d.h"

namespace qxdental {

// The polyline offset by d with the builders' arc tolerance 0.01; empty when nothing is left.
inline qxGeo::polyline2d offsetOf(const qxGeo::polyline2d& p, double d)
{
    qxGeo::polyline2d out;
    p.getOffset(d, 0.01, out);
    return out;
}

inline qxGeo::polyline2d oriented(qxGeo::polyline2d p, qxGeo::eCurveOrientation o)
{
    p.setOrientation(o);
    return p;
}

} // namespace qxdental
