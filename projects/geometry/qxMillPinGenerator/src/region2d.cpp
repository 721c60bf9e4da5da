#include "region2d.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "geokernel/gkCircle.h"
#include "geokernel/gkQueue.h"
#include "pointWeld.h"

namespace {

// Class of the combined region by mode, indexed [mode][a + 1][b + 1], for the
// classes a of input A and b of input B (-1 inside, 0 on, +1 outside).
struct ModeTable
{
    const char* name;
    signed char value[3][3];
};
constexpr ModeTable kModes[] = {
    {"sum", {{-1, -1, -1}, {-1, -1, 0}, {-1, 0, 1}}},
    {"int", {{-1, 0, 1}, {0, 0, 1}, {1, 1, 1}}},
    {"min", {{1, 0, -1}, {1, 0, 0}, {1, 1, 1}}},
    {"sym", {{1, 0, -1}, {0, 0, 0}, {-1, 0, 1}}},
};
constexpr double kUnknownMode = -3.0;

int classOf(const C2DPolyIvlTree& locator, const T2DVECF& p)
{
    switch (locatePoint(locator, p)) {
        case 'i':
            return -1;
        case 'o':
            return 1;
        default:
            return 0;
    }
}

void** newInner() { return new (std::nothrow) void*[4](); }

bool finitePoints(const T2DEPOLY& e)
{
    for (uint32_t i = 0; i < e.pointCount; ++i)
        if (!std::isfinite(e.points[i].x) || !std::isfinite(e.points[i].y))
            return false;
    return true;
}

// The input diagnostic of an unusable edge polygon, or null.
const char* inputFault(const T2DEPOLY& e)
{
    if (!e.points)
        return "!P";
    if (!e.edges)
        return "!E";
    if (e.pointCount == 0)
        return "!n";
    if (e.edgeCount == 0)
        return "!m";
    return nullptr;
}

void collect(void* node, int32_t level, TRegionNode** out, uint32_t count, uint32_t& at)
{
    if (!node)
        return;
    if (level == 0) {
        if (at < count)
            out[at] = static_cast<TRegionNode*>(node);
        ++at;
        return;
    }
    void** children = static_cast<void**>(node);
    for (int k = 0; k < 4; ++k)
        collect(children[k], level - 1, out, count, at);
}

T2DVECF midpoint(const T2DVECF& a, const T2DVECF& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Where the field changes sign along the cell's four sides, interpolated on the
// signed distances s; returns how many were found.
int signChanges(const TRegionNode* const c[4], const T2DVECF pos[4], const double s[4], T2DVECF x[4])
{
    int m = 0;
    for (int k = 0; k < 4; ++k) {
        const int j = (k + 1) % 4;
        const double vk = c[k]->value, vj = c[j]->value;
        if (!((vk < 0 && vj > 0) || (vk > 0 && vj < 0)))
            continue;
        const int hi = s[k] > s[j] ? k : j, lo = hi == k ? j : k;
        const double span = s[hi] - s[lo];
        if (span == 0.0) {
            // Both corners on an input edge: no zero to interpolate.
            x[m++] = midpoint(pos[hi], pos[lo]);
            continue;
        }
        const double t = s[hi] / span;
        x[m++] = {pos[hi].x - (pos[hi].x - pos[lo].x) * t, pos[hi].y - (pos[hi].y - pos[lo].y) * t};
    }
    return m;
}

// Class of p against one input (-1 inside, +1 outside) with p moved a symbolic step
// (eps, eps^2) right and up: a point on an edge falls to the side that step leads to, by the
// same rule on both axes, so no node of the grid classifies as on the boundary. onEdge is set
// when p lies exactly on one of the input's edges.
int steppedClass(const T2DEPOLY& in, const T2DVECF& p, bool& onEdge)
{
    bool inside = false;
    for (uint32_t i = 0; i < in.edgeCount; ++i) {
        const T2DVECF& a = in.points[in.edges[2 * i]];
        const T2DVECF& b = in.points[in.edges[2 * i + 1]];
        // > 0 when p lies left of a->b.
        const double side = (a.x - p.x) * (b.y - a.y) - (a.y - p.y) * (b.x - a.x);
        if (side == 0.0 && std::fmin(a.x, b.x) <= p.x && p.x <= std::fmax(a.x, b.x) &&
            std::fmin(a.y, b.y) <= p.y && p.y <= std::fmax(a.y, b.y))
            onEdge = true;
        // The stepped point's horizontal line crosses the edge right of it.
        if ((a.y > p.y) != (b.y > p.y) && side != 0.0 && (side > 0.0) == (b.y > a.y))
            inside = !inside;
    }
    return inside ? -1 : 1;
}

// Nodes this close to an input edge are checked for lying exactly on it.
constexpr double kNearEdge = 1e-9;

// Every cell along an input edge stamps about three nodes, so memory and time follow the
// edges' total length in cells, which a few long zigzag edges make as large as the grid
// allows (a 5 kB job asked for tens of gigabytes). A pair of part outlines runs to a few
// thousand cells; more than this (some 6 million nodes, under a gigabyte) is refused.
constexpr double kMaxEdgeCells = 2097152.0;

}  // namespace

char locatePoint(const C2DPolyIvlTree& locator, const T2DVECF& p)
{
    if (!locator.root)
        return '!';
    int64_t left = 0, right = 0;
    if (locator.walk(p, left, right) == 'v')
        return 'v';
    if ((left & 1) != (right & 1))
        return 'e';
    return (right & 1) ? 'i' : 'o';
}

void freeQuadTree(void* node, int32_t level)
{
    if (!node)
        return;
    if (level == 0) {
        delete static_cast<TRegionNode*>(node);
        return;
    }
    void** children = static_cast<void**>(node);
    for (int k = 0; k < 4; ++k)
        freeQuadTree(children[k], level - 1);
    delete[] children;
}

void CRegion2D::init()
{
    root = nullptr;
    leaves = nullptr;
    leafCount = 0;
    initRegionParams(params);
    initEdgePoly(inputs[0]);
    initEdgePoly(inputs[1]);
}

bool CRegion2D::setParams(const TRegionParams& p)
{
    // A tree built on the old depth could not be walked on the new one.
    clear();
    copyRegionParams(params, p);
    return true;
}

void CRegion2D::clear()
{
    // The root is the inner node `depth` levels above the leaves.
    freeQuadTree(root, params.depth);
    root = nullptr;
    delete[] leaves;
    leaves = nullptr;
    leafCount = 0;
    locators[0].clear();
    locators[1].clear();
    initEdgePoly(inputs[0]);
    initEdgePoly(inputs[1]);
}

void CRegion2D::destroy() { clear(); }

T2DVECF CRegion2D::position(int32_t ix, int32_t iy) const
{
    return {params.box[0] + ix * params.cellSize, params.box[1] + iy * params.cellSize};
}

TRegionNode* CRegion2D::findNode(int32_t ix, int32_t iy) const
{
    const int32_t n = params.cellsPerSide;
    if (!root || ix < 0 || iy < 0 || ix >= n || iy >= n)
        return nullptr;
    void** node = static_cast<void**>(root);
    for (int32_t l = params.depth - 1; l >= 1; --l) {
        node = static_cast<void**>(node[((iy >> l) & 1) * 2 + ((ix >> l) & 1)]);
        if (!node)
            return nullptr;
    }
    return static_cast<TRegionNode*>(node[(iy & 1) * 2 + (ix & 1)]);
}

bool CRegion2D::setNode(int32_t ix, int32_t iy, double d, int32_t e, int32_t l)
{
    if (TRegionNode* found = findNode(ix, iy)) {
        found->edge = e;
        found->label = l;
        if (d < found->dist)
            found->dist = d;
        return true;
    }
    const int32_t n = params.cellsPerSide;
    if (ix < 0 || iy < 0 || ix >= n || iy >= n)
        return false;
    if (!root && !(root = newInner()))
        return false;
    void** node = static_cast<void**>(root);
    for (int32_t lv = params.depth - 1; lv >= 1; --lv) {
        void*& child = node[((iy >> lv) & 1) * 2 + ((ix >> lv) & 1)];
        if (!child && !(child = newInner()))
            return false;
        node = static_cast<void**>(child);
    }
    void*& slot = node[(iy & 1) * 2 + (ix & 1)];
    if (slot)
        return false;
    auto* leaf = new (std::nothrow) TRegionNode{ix, iy, 1.0, d, e, l};
    if (!leaf)
        return false;
    slot = leaf;
    ++leafCount;
    delete[] leaves;  // the tree changed: collect again on demand
    leaves = nullptr;
    return true;
}

bool CRegion2D::stampEdge(const T2DSEG& s, int32_t e, int32_t l)
{
    const double cell = params.cellSize;
    const double fx = (s.a.x - params.box[0]) / cell, fy = (s.a.y - params.box[1]) / cell;
    // Truncation toward zero; anything off the grid (or NaN) cannot be a node.
    if (!(fx > -1.0 && fx < params.cellsPerSide && fy > -1.0 && fy < params.cellsPerSide))
        return false;
    const TADRESS start{int32_t(fx), int32_t(fy)};
    if (!setNode(start.ix, start.iy, distancePointSegment2d(position(start.ix, start.iy), s.a, s.b), e, l))
        return false;
    const double band = cell * params.bandWidth;
    static constexpr int32_t kStep[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    try {
        CQueue<TADRESS> queue;
        queue.push(start);
        while (!queue.empty()) {
            const TADRESS at = queue.pop();
            for (const auto& step : kStep) {
                const int32_t ix = at.ix + step[0], iy = at.iy + step[1];
                if (ix < 0 || iy < 0 || ix >= params.cellsPerSide || iy >= params.cellsPerSide)
                    continue;
                const TRegionNode* known = findNode(ix, iy);
                if (known && known->edge == e)
                    continue;
                const double d = distancePointSegment2d(position(ix, iy), s.a, s.b);
                if (d <= band) {
                    if (!setNode(ix, iy, d, e, l))
                        return false;
                    queue.push(TADRESS{ix, iy});
                }
            }
        }
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool CRegion2D::collectLeaves()
{
    if (leaves)
        return true;
    leaves = new (std::nothrow) TRegionNode*[leafCount ? leafCount : 1];
    if (!leaves)
        return false;
    uint32_t at = 0;
    collect(root, params.depth, leaves, leafCount, at);
    return true;
}

double CRegion2D::combine(int a, int b) const
{
    for (const ModeTable& m : kModes)
        if (std::strcmp(params.modeName, m.name) == 0)
            return m.value[a + 1][b + 1];
    return kUnknownMode;
}

double CRegion2D::classify(const T2DVECF& p) const
{
    int cls[2];
    for (int k = 0; k < 2; ++k) {
        bool onEdge = false;
        cls[k] = classOf(locators[k], p);
        if (cls[k] == 0 && inputs[k].edgeCount)
            cls[k] = steppedClass(inputs[k], p, onEdge);
    }
    return combine(cls[0], cls[1]);
}

void CRegion2D::classifyNode(TRegionNode& n) const
{
    const T2DVECF p = position(n.ix, n.iy);
    int cls[2] = {classOf(locators[0], p), classOf(locators[1], p)};
    // A node on an input edge would be "on" (0) or fall to a side by the locator's half-open
    // rule, which differs between horizontal and vertical edges; either leaves cells whose
    // corner pattern cannot be traced. Such nodes take the stepped rule, and their distance
    // is exactly 0 so that the outline passes through them.
    if (cls[0] != 0 && cls[1] != 0 && n.dist > kNearEdge * params.cellSize) {
        n.value = combine(cls[0], cls[1]);
        return;
    }
    for (int k = 0; k < 2; ++k) {
        bool onEdge = false;
        const int stepped = steppedClass(inputs[k], p, onEdge);
        if (onEdge || cls[k] == 0)
            cls[k] = stepped;
        if (onEdge)
            n.dist = 0.0;
    }
    n.value = combine(cls[0], cls[1]);
}

bool CRegion2D::build(const T2DEPOLY& a, const T2DEPOLY& b)
{
    clear();
    // The quadtree needs at least one level, and indices must fit its bits.
    const bool gridOk = params.depth >= 1 && params.depth <= 30 && params.cellsPerSide == (int32_t(1) << params.depth) &&
                        std::isfinite(params.cellSize) && params.cellSize > 0.0 &&
                        std::isfinite(params.box[0]) && std::isfinite(params.box[1]) &&
                        std::isfinite(params.bandWidth);
    if (!gridOk)
        return false;
    const T2DEPOLY* sources[2] = {&a, &b};
    int32_t running = 0;
    double cells = 0.0;
    for (const T2DEPOLY* in : sources) {
        if (const char* fault = inputFault(*in)) {
            std::fprintf(stderr, "%s\n", fault);
            return false;
        }
        if (!finitePoints(*in))
            return false;
        for (uint32_t i = 0; i < in->edgeCount; ++i) {
            const uint32_t p = in->edges[2 * i], q = in->edges[2 * i + 1];
            if (p >= in->pointCount || q >= in->pointCount)
                return false;
            const T2DVECF &u = in->points[p], &v = in->points[q];
            cells += std::hypot(v.x - u.x, v.y - u.y) / params.cellSize + 1.0;
        }
        if (!(cells <= kMaxEdgeCells))
            return false;
        for (uint32_t i = 0; i < in->edgeCount; ++i) {
            const T2DSEG s{in->points[in->edges[2 * i]], in->points[in->edges[2 * i + 1]]};
            if (!stampEdge(s, running++, in->edgeLabels ? in->edgeLabels[i] : -1))
                return false;
        }
    }
    for (int k = 0; k < 2; ++k)
        if (!locators[k].build(sources[k]->points, sources[k]->edges, sources[k]->edgeCount))
            return false;
    if (!collectLeaves())
        return false;
    for (int k = 0; k < 2; ++k)
        inputs[k] = *sources[k];
    for (uint32_t i = 0; i < leafCount; ++i)
        classifyNode(*leaves[i]);
    return true;
}

bool CRegion2D::cellContour(int32_t ix, int32_t iy, T2DSEG out[2], uint32_t& count, int32_t& label) const
{
    count = 0;
    const TRegionNode* c[4] = {findNode(ix, iy), findNode(ix + 1, iy), findNode(ix + 1, iy + 1), findNode(ix, iy + 1)};
    if (!c[0] || !c[1] || !c[2] || !c[3])
        return false;
    label = c[0]->label;
    for (const TRegionNode* n : c)
        if (n->label != label)
            label = -1;
    T2DVECF pos[4];
    double s[4];
    int negative = 0, zero = 0, positive = 0;
    for (int k = 0; k < 4; ++k) {
        pos[k] = position(c[k]->ix, c[k]->iy);
        s[k] = c[k]->value * c[k]->dist;
        negative += c[k]->value < 0;
        zero += c[k]->value == 0;
        positive += c[k]->value > 0;
    }
    if (negative == 4 || positive == 4 || zero == 4)
        return false;
    T2DVECF x[4];
    const int m = signChanges(c, pos, s, x);
    if (zero == 0) {
        if (m == 2) {
            out[0] = {x[0], x[1]};
            count = 1;
            return true;
        }
        if (m == 4) {
            const T2DVECF centre{(pos[0].x + pos[1].x + pos[2].x + pos[3].x) / 4,
                                 (pos[0].y + pos[1].y + pos[2].y + pos[3].y) / 4};
            const double w = classify(centre);
            // The class of c0, not its signed distance: a corner on an edge has distance 0.
            if (c[0]->value * w > 0) {
                out[0] = {x[0], x[1]};
                out[1] = {x[2], x[3]};
            } else if (c[0]->value * w < 0) {
                out[0] = {x[1], x[2]};
                out[1] = {x[3], x[0]};
            } else {
                return false;
            }
            count = 2;
            return true;
        }
        return false;
    }
    if (zero == 1 && m == 1) {
        int z = 0;
        while (c[z]->value != 0)
            ++z;
        out[0] = {x[0], pos[z]};
        count = 1;
        return true;
    }
    if (zero == 2 && m == 0 && (negative == 2 || positive == 2)) {
        int z[2], at = 0;
        for (int k = 0; k < 4; ++k)
            if (c[k]->value == 0)
                z[at++] = k;
        out[0] = {pos[z[0]], pos[z[1]]};
        const bool neighbours = z[1] == z[0] + 1 || (z[0] == 0 && z[1] == 3);
        count = neighbours ? 1 : 0;
        return true;
    }
    return false;
}

bool CRegion2D::contour(T2DEPOLY& out)
{
    initEdgePoly(out);
    if (!collectLeaves())
        return false;
    try {
        const size_t capacity = 2 * size_t(leafCount);
        std::unique_ptr<uint32_t[]> edges(new uint32_t[2 * capacity + 1]);
        std::unique_ptr<int32_t[]> labels(new int32_t[capacity + 1]);
        CPointWeld tree;
        int32_t vertices = 0;
        size_t kept = 0;
        for (uint32_t i = 0; i < leafCount; ++i) {
            T2DSEG seg[2];
            uint32_t count = 0;
            int32_t label = -1;
            if (!cellContour(leaves[i]->ix, leaves[i]->iy, seg, count, label))
                continue;
            for (uint32_t k = 0; k < count; ++k) {
                const int32_t u = weldPoint(tree, seg[k].a, vertices);
                const int32_t v = weldPoint(tree, seg[k].b, vertices);
                if (u == v)
                    continue;
                if (kept >= capacity)
                    return false;
                edges[2 * kept] = uint32_t(u);
                edges[2 * kept + 1] = uint32_t(v);
                labels[kept++] = label;
            }
        }
        if (kept == 0)
            return true;
        std::unique_ptr<T2DVECF[]> points(new T2DVECF[size_t(vertices)]);
        placeWeldedPoints(tree, vertices, points.get());
        out.points = points.release();
        out.pointCount = uint32_t(vertices);
        out.edges = edges.release();
        out.edgeCount = uint32_t(kept);
        out.edgeLabels = labels.release();
        return true;
    } catch (const std::bad_alloc&) {
        initEdgePoly(out);
        return false;
    }
}

bool CRegion2D::isEmpty()
{
    collectLeaves();
    for (uint32_t i = 0; leaves && i < leafCount; ++i)
        if (leaves[i]->value < 0)
            return false;
    return true;
}
