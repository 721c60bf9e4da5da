/*
 * Finds the largest circle inside a set of polygons, using x and y only. max_cir checks its
 * arguments, then run gathers the polygons into one contour graph and passes a view of it to
 * largestInscribedCircle. Exceptions become status codes here, so none crosses the C interface.
 */
#include "qxMaxInner2dCircle/maxCir.h"

#include <cmath>
#include <new>

#include "geokernel/gkInCircle.h"
#include "geokernel/gkPredicates.h"

namespace {

using S = maxCirStatus::code;

int32_t run(const T3DPOLYSET& polygons, double* circle)
{
    exactinit();
    TContourGraph graph;
    try {
        for (uint32_t p = 0; p < polygons.count; ++p) {
            const T3DPOLY& poly = polygons.items[p];
            const T3DVECF* pts = poly.points;
            graph.addPolygon(
                pts != nullptr, poly.count, [&](uint32_t i) { return T2DVECF{pts[i].x, pts[i].y}; },
                [&](uint32_t last) {
                    return pts[last].x == pts[0].x && pts[last].y == pts[0].y && pts[last].z == pts[0].z;
                });
        }
    } catch (const std::bad_alloc&) {
        // Running out of memory here shares its code with having no usable polygon.
        return int(S::noPolygon);
    }
    if (graph.pairs.empty())
        return int(S::noPolygon);
    // The search writes to a local array, so the caller's circle stays untouched on failure.
    double found[3];
    try {
        if (!largestInscribedCircle(graph.view(), found))
            return int(S::tree);
    } catch (const std::bad_alloc&) {
        return int(S::tree);
    }
    circle[0] = found[0];
    circle[1] = found[1];
    circle[2] = found[2];
    return int(S::ok);
}

}  // namespace

extern "C" int32_t max_cir(const T3DPOLYSET* polygons, double* circle)
{
    try {
        // The order matters: items and count are checked before polygonSetFinite gets the set, and
        // a missing item array is reported ahead of a null circle.
        if (!polygons || !polygons->items)
            return int(S::noItemArray);
        if (polygons->count == 0)
            return int(S::noItems);
        if (!circle || !polygonSetFinite(*polygons))
            return int(S::notFinite);
        return run(*polygons, circle);
    } catch (...) {
        // Only working allocations can fail; the graph is the first.
        return int(S::noPolygon);
    }
}
