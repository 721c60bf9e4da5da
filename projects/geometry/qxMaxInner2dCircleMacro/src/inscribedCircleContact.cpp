#include "qxMaxInner2dCircleMacro/insMac.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "contactPoint.h"
#include "geokernel/gkArcLength.h"
#include "geokernel/gkCircle.h"
#include "geokernel/gkInCircle.h"
#include "geokernel/gkPredicates.h"
#include "geokernel/gkVector.h"

namespace {

// The call's own copy of the contours.
struct ContourCopy
{
    std::vector<std::vector<T2DVECF>> points;
    std::vector<bool> hasPoints;
};

// A call's working arrays, kept by the thread for its next call: freed and
// allocated again on every call, arrays of this size go back to the system
// and come back as fresh pages, which costs more than the work on them.
struct Workspace
{
    ContourCopy copy;
    TContourGraph graph;
    std::vector<T2DPOLY> views;
    std::vector<double> gap;

    // Past this many contour points the room is not kept.
    static constexpr size_t kKeepPoints = size_t(1) << 20;
    void release()
    {
        if (graph.points.capacity() > kKeepPoints)
            *this = Workspace();
    }
};

// Out of line: the thread's address is looked up once per call, not at
// every use inlined into the loops.
[[gnu::noinline]] Workspace& threadWorkspace()
{
    thread_local Workspace ws;
    return ws;
}

struct ArcTables
{
    std::vector<double*> table;
    ~ArcTables()
    {
        for (double* t : table)
            delete[] t;
    }
};

using S = insMacStatus::code;

S copyContours(const T2DPOLYSET& contours, ContourCopy& copy)
{
    try {
        copy.points.resize(contours.count);
        copy.hasPoints.assign(contours.count, false);
        for (uint32_t p = 0; p < contours.count; ++p) {
            const T2DPOLY& poly = contours.items[p];
            copy.hasPoints[p] = poly.points != nullptr;
            if (poly.points)
                copy.points[p].assign(poly.points, poly.points + poly.count);
            else
                copy.points[p].clear();
        }
    } catch (const std::bad_alloc&) {
        return S::workingCopy;
    }
    return S::ok;
}

S buildGraph(const ContourCopy& copy, TContourGraph& graph)
{
    try {
        for (size_t p = 0; p < copy.points.size(); ++p) {
            const std::vector<T2DVECF>& pts = copy.points[p];
            graph.addPolygon(
                copy.hasPoints[p], uint32_t(pts.size()), [&](uint32_t i) { return pts[i]; },
                [&](uint32_t last) { return pts[last].x == pts[0].x && pts[last].y == pts[0].y; });
        }
    } catch (const std::bad_alloc&) {
        return S::noPolygon;
    }
    return graph.pairs.empty() ? S::noPolygon : S::ok;
}

// One closed table per polygon of the graph (short ones have none).
S tabulateArcLengths(TContourGraph& graph, ArcTables& tables, std::vector<T2DPOLY>& views)
{
    const size_t polygons = graph.polyFirst.size();
    if (polygons == 0)
        return S::arcLengths;
    try {
        tables.table.assign(polygons, nullptr);
        views.resize(polygons);
        for (size_t p = 0; p < polygons; ++p) {
            views[p] = T2DPOLY{graph.points.data() + graph.polyFirst[p], graph.polyCount[p]};
            if (views[p].count > 0 && closedPolylineArcLengths(views[p], tables.table[p]) == 0.0 &&
                !tables.table[p])
                return S::arcLengths;
        }
    } catch (const std::bad_alloc&) {
        return S::arcLengths;
    }
    return tables.table.empty() ? S::noArcLengthTables : S::ok;
}

S inscribe(const T2DPSLG& g, double found[3])
{
    try {
        return largestInscribedCircle(g, found) ? S::ok : S::tree;
    } catch (const std::bad_alloc&) {
        return S::tree;
    }
}

// Of the edges nearest the circle, the point where the contour is flattest.
S chooseContact(const TContourGraph& graph, const T2DPSLG& g, const ArcTables& tables,
                const std::vector<T2DPOLY>& views, const double found[3], std::vector<double>& gapRoom,
                T2DVECF* contact)
{
    const uint32_t edges = g.segmentCount;
    try {
        gapRoom.resize(edges);
    } catch (const std::bad_alloc&) {
        return S::gapArray;
    }
    double* gap = gapRoom.data();
    const T2DVECF centre{found[0], found[1]};
    double H = DBL_MAX;
    for (uint32_t k = 0; k < edges; ++k) {
        const T2DVECF& a = g.points[g.pairs[2 * k]];
        const T2DVECF& b = g.points[g.pairs[2 * k + 1]];
        // The gap keeps single precision, as the contact choice always had.
        gap[k] = double(std::fabs(float(distancePointSegment2d(centre, a, b) - found[2])));
        if (gap[k] < H)
            H = gap[k];
    }
    if (H == DBL_MAX)
        return S::noFiniteGap;
    // Above every curvature: one the fit cannot give (the largest double, as on a side at 45
    // degrees) still names a contact when no edge does better.
    double best = HUGE_VAL;
    for (uint32_t k = 0; k < edges; ++k) {
        if (!(std::fabs(gap[k] - H) < 0.002))
            continue;
        const T2DVECF& a = g.points[g.pairs[2 * k]];
        const T2DVECF& b = g.points[g.pairs[2 * k + 1]];
        const T2DVECF L = closestPointOnSegment2d(centre, a, b);
        // The next edge starts at this end.
        if (L.x == b.x && L.y == b.y)
            continue;
        const uint32_t p = graph.edgePolygon[k], j = graph.edgeVertex[k];
        const double t = tables.table[p][j] + distance2d(a, L);
        const double kappa = contourCurvature(views[p], tables.table[p], t);
        if (kappa < best) {
            *contact = L;
            best = kappa;
        }
    }
    return S::ok;
}

int32_t run(const T2DPOLYSET& contours, double* circle, T2DVECF* contact, Workspace& ws)
{
    exactinit();
    ContourCopy& copy = ws.copy;
    if (const S s = copyContours(contours, copy); s != S::ok)
        return int(s);
    TContourGraph& graph = ws.graph;
    graph.clear();
    if (const S s = buildGraph(copy, graph); s != S::ok)
        return int(s);
    ArcTables tables;
    std::vector<T2DPOLY>& views = ws.views;
    if (const S s = tabulateArcLengths(graph, tables, views); s != S::ok)
        return int(s);

    const T2DPSLG g = graph.view();
    double found[3];
    if (const S s = inscribe(g, found); s != S::ok)
        return int(s);
    circle[0] = found[0];
    circle[1] = found[1];
    circle[2] = found[2];
    return int(chooseContact(graph, g, tables, views, found, ws.gap, contact));
}

}  // namespace

extern "C" int32_t ins_mac(const T2DPOLYSET* contours, double* circle, T2DVECF* contact)
{
    try {
        if (!circle || !contact)
            return int(S::notFinite);
        if (!contours || !contours->items || contours->count == 0)
            return int(S::noPolygon);
        if (!polygonSetFinite(*contours))
            return int(S::notFinite);
        Workspace& ws = threadWorkspace();
        const int32_t status = run(*contours, circle, contact, ws);
        ws.release();
        return status;
    } catch (...) {
        // Any other failure is one of a working allocation before the circle.
        return int(S::workingCopy);
    }
}
