/*
 * Lists combinations and supplies two cost functions that take their data through an untyped
 * context pointer. Both costs return DBL_MAX for arguments out of bounds, which steers a minimiser
 * back into the allowed range. The pin cost is not pure: each accepted trial writes its positions
 * and points into the context's arcs, where neighbouring arcs look them up.
 */
#include "searchObjectives.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <new>

#include "geokernel/gkArcLength.h"
#include "pinVector.h"

void storeCombination(const uint32_t* values, uint32_t count, TCombinationList& out)
{
    for (uint32_t i = 0; i < count; ++i)
        std::printf("%d ", int(values[i]));
    std::printf("\n");
    out.emplace_back(values, values + count);
}

void enumerateCombinations(uint32_t n, uint32_t k, TCombinationList& out)
{
    if (k > n)
        return;
    std::unique_ptr<uint32_t[]> c(new (std::nothrow) uint32_t[k ? k : 1]);
    if (!c)
        return;
    for (uint32_t i = 0; i < k; ++i)
        c[i] = i + 1;
    // The rightmost value that can still grow is raised and those after it restart just above it.
    // For n = 4, k = 2 the run is 1 2, 1 3, 1 4, 2 3, 2 4, 3 4; at 3 4 both values are at their
    // limits and the loop ends. With k = 0 the empty combination is stored once before the inner
    // loop finds nothing to raise.
    for (;;) {
        storeCombination(c.get(), k, out);
        bool advanced = false;
        for (uint32_t i = 0; i < k; ++i) {
            const uint32_t p = k - 1 - i;
            if (c[p] <= n - 1 - i) {
                ++c[p];
                for (uint32_t q = p + 1; q < k; ++q)
                    c[q] = c[q - 1] + 1;
                advanced = true;
                break;
            }
        }
        if (!advanced)
            return;
    }
}

namespace {

T2DVECF pointAt(const TPinSearchContext& ctx, double t)
{
    T2DVECF p;
    return closedPolylinePointAt(p, ctx.contour, ctx.contourLengths, &t);
}

T2DVECF fromCentroid(const TPinSearchContext& ctx, const T2DVECF& p)
{
    return {p.x - ctx.centroid.x, p.y - ctx.centroid.y};
}

// The nearest arc with points, stepping through `link` from arc a.
const TPinArc* nearestWithPoints(const TPinSearchContext& ctx, uint32_t a, const std::vector<uint32_t>& link)
{
    // The walk takes at most as many steps as there are arcs, so a ring of links ends. It starts
    // at the neighbour but may come round to arc a itself.
    uint32_t at = a;
    for (size_t steps = 0; steps < ctx.arcs.size(); ++steps) {
        at = link[at];
        if (!ctx.arcs[at].points.empty())
            return &ctx.arcs[at];
    }
    return nullptr;
}

}  // namespace

double pinGapObjective(const TDoubleVec& x, void* context)
{
    if (!context)
        return DBL_MAX;
    auto& ctx = *static_cast<TPinSearchContext*>(context);
    const size_t m = x.size();
    // All variables are checked before anything is written, so a refused trial leaves the arcs as
    // they were.
    for (size_t i = 0; i < m; ++i)
        if (x[i] < ctx.slots[i].first || x[i] > ctx.slots[i].second)
            return DBL_MAX;
    std::vector<double> before, after;
    size_t k = 0;
    for (uint32_t a = 0; a < ctx.arcs.size(); ++a) {
        TPinArc& arc = ctx.arcs[a];
        if (arc.blocked)
            continue;
        // positions and points are written by index below, so both must already have one entry per
        // slot. The variables in x run through the free arcs in order, k counting across arcs and
        // l within one.
        const size_t g = arc.slots.size();
        const TPinArc* prev = nearestWithPoints(ctx, a, ctx.prevArc);
        const TPinArc* next = nearestWithPoints(ctx, a, ctx.nextArc);
        for (size_t l = 0; l < g && k < m; ++l, ++k) {
            const T2DVECF H = pointAt(ctx, x[k]);
            // The first and last pin of an arc take their outer neighbour from the nearest arc
            // with points; without one, the pin serves as its own neighbour.
            const T2DVECF P = l == 0 ? (prev ? prev->points.back() : H) : pointAt(ctx, x[k - 1]);
            const T2DVECF N = l + 1 == g ? (next ? next->points.front() : H) : pointAt(ctx, x[k + 1]);
            before.push_back(ccwAngleDeg(fromCentroid(ctx, P), fromCentroid(ctx, H)));
            after.push_back(ccwAngleDeg(fromCentroid(ctx, H), fromCentroid(ctx, N)));
            arc.positions[l] = x[k];
            arc.points[l] = H;
        }
    }
    double sum = 0.0;
    for (size_t i = 0; i < before.size(); ++i) {
        // The worse of the two gaps counts for a pin. With pinAngle 90 and gaps of 80 and 120
        // degrees, d is 30; two pins with d 30 and 40 give sqrt(2500 / 2), about 35.4.
        const double d = std::fmax(std::fabs(before[i] - ctx.pinAngle), std::fabs(after[i] - ctx.pinAngle));
        sum += d * d;
    }
    return std::sqrt(sum / double(m ? m : 1));
}

double polylinePairDistance(double a, double b, void* context)
{
    if (!context)
        return DBL_MAX;
    const auto& ctx = *static_cast<const TPolylinePairContext*>(context);
    if (a < ctx.aMin || b < ctx.bMin || a > ctx.aMax || b > ctx.bMax)
        return DBL_MAX;
    T2DVECF P, Q;
    polylinePointAt(P, ctx.first, ctx.firstLengths, &a);
    polylinePointAt(Q, ctx.second, ctx.secondLengths, &b);
    return std::sqrt((P.x - Q.x) * (P.x - Q.x) + (P.y - Q.y) * (P.y - Q.y));
}
