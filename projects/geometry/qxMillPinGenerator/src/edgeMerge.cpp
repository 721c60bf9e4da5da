/*
 * Concatenates the edges of two polygons by passing their end points through one weld tree, so a
 * position found in both gets a single index. Results are gathered in buffers sized for every
 * edge, then copied to arrays of the kept size. Only after that is the first polygon freed and
 * refilled.
 */
#include "edgeMerge.h"

#include <cstddef>
#include <memory>
#include <new>

#include "pointWeld.h"

bool mergeEdgePolys(T2DEPOLY& a, const T2DEPOLY& b)
{
    try {
        const size_t k = size_t(a.edgeCount) + b.edgeCount;
        const bool labelled = a.edgeLabels && b.edgeLabels;
        std::unique_ptr<uint32_t[]> pairs(new uint32_t[2 * k + 1]());
        std::unique_ptr<int32_t[]> labels(labelled ? new int32_t[k + 1]() : nullptr);
        CPointWeld tree;
        int32_t vertices = 0;
        uint32_t kept = 0;
        const T2DEPOLY* inputs[2] = {&a, &b};
        for (const T2DEPOLY* e : inputs) {
            for (uint32_t i = 0; e->edges && e->points && i < e->edgeCount; ++i) {
                const int32_t u = weldPoint(tree, e->points[e->edges[2 * i]], vertices);
                const int32_t v = weldPoint(tree, e->points[e->edges[2 * i + 1]], vertices);
                // Compared after welding, so two indices at one position count as equal; the
                // vertex itself stays in the result. Edge (0,0)-(1,0) in a and (1,0)-(2,0) in b
                // give pairs 0-1 and 1-2.
                if (u == v)
                    continue;
                pairs[2 * kept] = uint32_t(u);
                pairs[2 * kept + 1] = uint32_t(v);
                if (labelled)
                    labels[kept] = e->edgeLabels[i];
                ++kept;
            }
        }
        // Everything new is allocated before a changes, so a failure leaves
        // a as it was.
        std::unique_ptr<T2DVECF[]> points(new T2DVECF[size_t(vertices) + 1]);
        std::unique_ptr<uint32_t[]> edges(new uint32_t[2 * size_t(kept) + 1]);
        std::unique_ptr<int32_t[]> edgeLabels(labelled ? new int32_t[size_t(kept) + 1] : nullptr);
        placeWeldedPoints(tree, vertices, points.get());
        for (size_t i = 0; i < 2 * size_t(kept); ++i)
            edges[i] = pairs[i];
        for (uint32_t i = 0; labelled && i < kept; ++i)
            edgeLabels[i] = labels[i];
        // Both inputs have been read in full by now, so b may be the same object as a.
        clearEdgePoly(a);
        a.points = points.release();
        a.pointCount = uint32_t(vertices);
        a.edges = edges.release();
        a.edgeCount = kept;
        a.edgeLabels = edgeLabels.release();
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}
