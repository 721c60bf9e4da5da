#include "geokernel/gkInCircle.h"

#include <cfloat>
#include <cmath>
#include <vector>

#include "geokernel/gkCircle.h"

bool TInCircleSolver::setUp(const T2DPSLG& graph)
{
    box_ = C2DAABB();
    for (uint32_t i = 0; i < graph.pointCount; ++i)
        box_.include(graph.points[i]);
    const double dx = box_.max.x - box_.min.x, dy = box_.max.y - box_.min.y;
    scale_ = std::fmax(std::fmax(std::fabs(box_.min.x), std::fabs(box_.max.x)),
                       std::fmax(std::fabs(box_.min.y), std::fabs(box_.max.y)));
    nearestFor_ = {NAN, NAN};
    nearestAt_ = 0xFFFFFFFFu;
    if (!locator.build(graph) || !segments.build(graph))
        return false;
    rLow = 0.001;
    rHigh = std::sqrt(dx * dx + dy * dy) / 2.0;
    bisection.tolerance = 0.002;
    bisection.maxIterations = 50;
    return true;
}

double TInCircleSolver::circleTouchSign(double r)
{
    if (filtered) {
        if (!(query.x == nearestFor_.x && query.y == nearestFor_.y)) {
            nearestFor_ = query;
            nearest_ = segments.nearestSegmentDistance(query, &nearestAt_);
        }
        // The walk measures the same distances and prunes by box distances,
        // all within a few units in the last place of the coordinates' size;
        // the circle of its box test is rounded by as little. Beyond a margin
        // far wider than those errors its answer is already known.
        const double margin = 1e-10 * (scale_ + std::fabs(query.x) + std::fabs(query.y) + std::fabs(r));
        if (r > nearest_ + margin)
            return -1.0;
        if (r < nearest_ - margin)
            return 1.0;
    }
    C2DCIRC c;
    c.setCentre(query);
    c.setRadius(r);
    return segments.touchesCircle(c) ? -1.0 : 1.0;
}

void TInCircleSolver::bisectTouchRadius()
{
    TBisection& b = bisection;
    const double sLo = circleTouchSign(b.lo);
    if (sLo == circleTouchSign(b.hi)) {
        b.lo = b.hi = 0.0;
        b.iterations = 0;
        return;
    }
    uint32_t steps = 0;
    while (b.hi - b.lo >= b.tolerance && steps < b.maxIterations) {
        const double mid = (b.lo + b.hi) / 2.0;
        ++steps;
        if (circleTouchSign(mid) == sLo)
            b.lo = mid;
        else
            b.hi = mid;
    }
    b.iterations = steps;
}

double TInCircleSolver::signedContourDistance(const T2DVECF& p)
{
    query = p;
    bisection.lo = rLow;
    bisection.hi = rHigh;
    bisectTouchRadius();
    return locator.locate(p) * (bisection.lo + bisection.hi) / 2.0;
}

TSimplexResult TInCircleSolver::solve()
{
    TGrid2d g{box_.min.x, box_.min.y, box_.max.x, box_.max.y, 0.0, 0.0, 25, 25};
    g.dx = (g.xmax - g.xmin) / 24.0;
    g.dy = (g.ymax - g.ymin) / 24.0;
    // Accumulated steps, at most 25 nodes an axis: a zero or vanishing step
    // would otherwise never reach the far side.
    T2DVECF best{g.xmin, g.ymin};
    double bestValue = DBL_MAX;
    double x = g.xmin;
    for (uint32_t ix = 0; ix < g.nx && x <= g.xmax; ++ix, x += g.dx) {
        double y = g.ymin;
        for (uint32_t iy = 0; iy < g.ny && y <= g.ymax; ++iy, y += g.dy) {
            const double v = signedContourDistance({x, y});
            if (v < bestValue) {
                bestValue = v;
                best = {x, y};
            }
        }
    }
    const double size = 0.5 * std::sqrt(g.dx * g.dx + g.dy * g.dy);
    const double h = 1.0 / std::sqrt(2.0);
    TSimplex2d s{};
    s.vertex0 = {best.x - size * h, best.y - size * h};
    s.vertex1 = {best.x + size * h, best.y - size * h};
    s.vertex2 = {best.x, best.y + size};
    s.tolerance = 1e-7;
    s.maxIterations = 50;
    TSimplexResult r{};
    return downhillSimplex2d(r, [this](const T2DVECF& p) { return signedContourDistance(p); }, s);
}

namespace {

// Largest binary exponent of the contours' extent that the search takes as
// given: the squared distances between points of the box, and of the
// simplex's steps beyond it, stay far below the largest double. Wider input
// is scaled to coordinates below 2^kScaledExponent, where the predicates'
// fast stages work.
constexpr int kLargestExponent = 500;
constexpr int kScaledExponent = 128;

bool solveCircle(const T2DPSLG& graph, double circle[3])
{
    TInCircleSolver solver;
    if (!solver.setUp(graph))
        return false;
    const TSimplexResult r = solver.solve();
    circle[0] = r.x;
    circle[1] = r.y;
    circle[2] = std::fabs(r.value);
    return true;
}

}  // namespace

bool largestInscribedCircle(const T2DPSLG& graph, double circle[3])
{
    C2DAABB box;
    for (uint32_t i = 0; graph.points && i < graph.pointCount; ++i)
        box.include(graph.points[i]);
    const double extent = std::fmax(box.max.x - box.min.x, box.max.y - box.min.y);
    if (!(extent >= std::ldexp(1.0, kLargestExponent)))
        return solveCircle(graph, circle);
    // A wider extent overflows the squared distances, and the circle came out
    // infinite or at -inf. The search runs on a copy scaled by a power of
    // two, which is exact, and the circle is scaled back.
    const double largest = std::fmax(std::fmax(std::fabs(box.min.x), std::fabs(box.max.x)),
                                     std::fmax(std::fabs(box.min.y), std::fabs(box.max.y)));
    int exponent = 0;
    std::frexp(largest, &exponent);
    const int shift = exponent - kScaledExponent;
    std::vector<T2DVECF> scaled(graph.points, graph.points + graph.pointCount);
    for (T2DVECF& p : scaled)
        p = {std::ldexp(p.x, -shift), std::ldexp(p.y, -shift)};
    T2DPSLG g = graph;
    g.points = scaled.data();
    if (!solveCircle(g, circle))
        return false;
    for (int k = 0; k < 3; ++k)
        circle[k] = std::ldexp(circle[k], shift);
    return true;
}
