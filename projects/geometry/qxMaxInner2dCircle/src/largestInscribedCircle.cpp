#include "qxMaxInner2dCircle/maxCir.h"

#include <cmath>
#include <new>

#include "geokernel/gkInCircle.h"
#include "geokernel/gkPredicates.h"

namespace {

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
        return -3;
    }
    if (graph.pairs.empty())
        return -3;
    double found[3];
    try {
        if (!largestInscribedCircle(graph.view(), found))
            return -4;
    } catch (const std::bad_alloc&) {
        return -4;
    }
    circle[0] = found[0];
    circle[1] = found[1];
    circle[2] = found[2];
    return 0;
}

}  // namespace

extern "C" int32_t max_cir(const T3DPOLYSET* polygons, double* circle)
{
    try {
        if (!polygons || !polygons->items)
            return -1;
        if (polygons->count == 0)
            return -2;
        if (!circle || !polygonSetFinite(*polygons))
            return -5;
        return run(*polygons, circle);
    } catch (...) {
        // Only working allocations can fail; the graph is the first.
        return -3;
    }
}
