/*
 * Finds the segment nearest to a point by measuring all of them.
 */
#include "geokernel/gkNearest.h"

#include <cfloat>

#include "geokernel/gkCircle.h"

double nearestSegment(const T2DVECF& p, const T2DPSLG& graph, uint32_t& index)
{
    index = 0xFFFFFFFFu;
    double best = DBL_MAX;
    if (!graph.pairs || !graph.points || graph.segmentCount == 0)
        return best;
    const size_t ends = size_t(graph.segmentCount) * 2;
    // One index out of range rejects the whole graph, leaving DBL_MAX and index 0xFFFFFFFF.
    for (size_t k = 0; k < ends; ++k)
        if (graph.pairs[k] >= graph.pointCount)
            return best;
    for (uint32_t i = 0; i < graph.segmentCount; ++i) {
        const double d = distancePointSegment2d(p, graph.points[graph.pairs[2 * size_t(i)]],
                                                graph.points[graph.pairs[2 * size_t(i) + 1]]);
        // Strict comparison, so the first of several equally near segments wins.
        if (d < best) {
            best = d;
            index = i;
        }
    }
    return best;
}
