// Runs the pin generator on a job built in a test and keeps the result until
// the test ends (released as the host releases it).
#pragma once

#include <cmath>
#include <vector>

#include "pinJob.h"
#include "qxMillPinGenerator/pinGenerator.h"

inline std::vector<T2DVECF> rectangle(double x0, double y0, double x1, double y1)
{
    return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

// A part of kind `kind`: a square contour of side 4 centred at (cx, cy) and
// an outline `grow` wider on every side.
inline calvora::pinPart squarePart(double cx, double cy, int32_t kind = 0, double grow = 1.0)
{
    calvora::pinPart p;
    p.kind = kind;
    p.set.pinCount = 4;
    p.set.pinAngle = 90;
    p.contour = rectangle(cx - 2, cy - 2, cx + 2, cy + 2);
    p.outline = rectangle(cx - 2 - grow, cy - 2 - grow, cx + 2 + grow, cy + 2 + grow);
    return p;
}

// Distance from q to an open or closed polyline.
inline double distToPolyline(const T2DVECF& q, const T2DPOLY& p, bool closed)
{
    double best = 1e300;
    if (p.count == 0)
        return best;
    const uint32_t edges = closed ? p.count : p.count - 1;
    for (uint32_t i = 0; i < edges; ++i) {
        const T2DVECF& a = p.points[i];
        const T2DVECF& b = p.points[(i + 1) % p.count];
        const double dx = b.x - a.x, dy = b.y - a.y, l2 = dx * dx + dy * dy;
        double t = l2 > 0 ? ((q.x - a.x) * dx + (q.y - a.y) * dy) / l2 : 0;
        t = std::fmax(0, std::fmin(1, t));
        best = std::fmin(best, std::hypot(q.x - a.x - t * dx, q.y - a.y - t * dy));
    }
    return p.count == 1 ? std::hypot(q.x - p.points[0].x, q.y - p.points[0].y) : best;
}

template <class T>
size_t countOf(const TPinVec<T>& v)
{
    return v.begin ? size_t(v.end - v.begin) : 0;
}

inline bool bitAt(const TPinBits& b, size_t i) { return (b.begin[i / 32] >> (i % 32)) & 1u; }

struct PinRun
{
    TPinRes res{};
    int status = 0;

    explicit PinRun(const calvora::pinJob& job, int32_t part = -1)
    {
        calvora::pinArguments a(job, part);
        status = DetPinsEntry(&a.partIndex, &a.contours, &a.outlines, &a.zones, &a.segments, &a.kinds, &a.sets,
                              &a.fixed, &a.extraOutline, &a.pins, &a.pinFlags, &res);
    }
    PinRun(const PinRun&) = delete;
    PinRun& operator=(const PinRun&) = delete;
    ~PinRun() { calvora::releasePinResult(res, clr_pin, clr_out); }

    size_t contacts(size_t part) const { return res.contactChains ? countOf(res.contactChains[part]) : 0; }
    size_t pins(size_t part) const { return res.pins ? countOf(res.pins[part]) : 0; }
    size_t supports(size_t part) const
    {
        size_t n = 0;
        for (size_t d = 0; res.supports && d < countOf(res.supports[part]); ++d)
            n += countOf(res.supports[part].begin[d]);
        return n;
    }
    size_t dropped(size_t part) const
    {
        size_t n = 0;
        for (size_t k = 0; res.dropFlags && k < res.dropFlags[part].bitCount; ++k)
            n += bitAt(res.dropFlags[part], k);
        return n;
    }
};
