#include "ucGapDecide.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <numbers>
#include <utility>

#include "geokernel/gkNodeWalk.h"
#include "geokernel/gkPlanar.h"
#include "geokernel/gkSpace.h"
#include "geokernel/gkVector.h"
#include "ucGap.h"
#include "ucWorkData.h"

namespace {

// Half width, in degrees, of the window around the middle angle: far above
// the rounding of the share arithmetic (angles up to 720), so that an
// interval clear of it leaves every other gap plainly below one half.
constexpr double kWindow = 1e-9;
constexpr double kRadiansPerDegree = std::numbers::pi / 180.0;

// Bound on the error of a computed angle (degrees) seen from the apex at
// distance d, for points whose |x|, |y| stay within scale: about 1e-13 of
// scale / d in truth (rounded differences, section cuts, atan2).
double angleSlack(double scale, double d)
{
    return 1e-11 * (1.0 + scale / d);
}

// A direction as quarter turns, 0 to 4, rising with its angle though not
// in proportion (per radian by 1/2 to 1): cheaper than atan2 for the boxes.
double turnOf(double dx, double dy)
{
    if (dy >= 0.0)
        return dx >= 0.0 ? dy / (dx + dy) : 1.0 - dx / (dy - dx);
    return dx < 0.0 ? 2.0 + dy / (dx + dy) : 3.0 + dx / (dx - dy);
}

// The quarter turns of an angle in degrees (0 to 720), whole turns kept.
double turnOfDegrees(double deg)
{
    const double whole = std::floor(deg / 360.0);
    const double rest = (deg - 360.0 * whole) * kRadiansPerDegree;
    return 4.0 * whole + turnOf(std::cos(rest), std::sin(rest));
}

// Whether [lo, hi] meets [x, y] or its copies a turn (4) away.
bool meetsTurns(double lo, double hi, double x, double y)
{
    for (double shift : {-4.0, 0.0, 4.0})
        if (!(x + shift > hi || y + shift < lo))
            return true;
    return false;
}

// Rounding of the section cuts. sectionTriangleZ puts the cut of an edge
// lo-hi (z strictly on either side of h) at (1 - t) lo.x + t hi.x with
// t = (h - lo.z) / (hi.z - lo.z), and likewise in y. With u = 2^-53 the
// computed t is t (1 + d), |d| <= 3.0001 u, and lies in [0, 1] (rounding
// keeps |h - lo.z| <= |hi.z - lo.z|); 1 - t then errs by at most
// u (1 + 2.0002 t), the two products and the sum by u each, so x errs by at
// most 3.001 u |lo.x| + 5.001 u |hi.x| <= 10.002 u M, M the largest |x| or
// |y| of the corners. The constant below leaves room for underflow.
constexpr double kUnit = 0x1p-53;
double cutError(double scale) { return 11.0 * kUnit * scale + 0x1p-1000; }

// Corners are numbered by exact coordinates, in the order the tree's leaves
// first use them (so that neighbours in the tree have near numbers): id[v]
// for each vertex, rep[i] a vertex and at[i] the coordinates of number i.
struct CornerIds
{
    std::vector<uint32_t> id, rep;
    std::vector<T3DVECF> at;
    std::vector<uint32_t> byLeaf;  // the numbers of the corners of the triangle at each leaf place
};

// order: the vertices the triangles use, sorted by exact coordinates.
CornerIds numberCorners(const C3DTriAABBTree& tree, const std::vector<uint32_t>& order)
{
    const T3DMESH& mesh = tree.mesh;
    CornerIds c;
    c.id.assign(mesh.vertexCount, 0);
    uint32_t groups = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && !equal3d(mesh.vertices[order[k - 1]], mesh.vertices[order[k]]))
            ++groups;
        c.id[order[k]] = groups;
    }
    constexpr uint32_t kNone = 0xFFFFFFFFu;
    std::vector<uint32_t> label(order.empty() ? 0 : groups + 1, kNone);
    c.rep.reserve(label.size());
    c.byLeaf.resize(3 * size_t(tree.leafCount));
    for (uint32_t i = 0; i < tree.leafCount; ++i)
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = mesh.triangles[3 * size_t(tree.leaves[i]->index) + k];
            uint32_t& l = label[c.id[v]];
            if (l == kNone) {
                l = uint32_t(c.rep.size());
                c.rep.push_back(v);
            }
            c.byLeaf[3 * size_t(i) + k] = l;
        }
    for (uint32_t v : order)
        c.id[v] = label[c.id[v]];
    c.at.resize(c.rep.size());
    for (size_t i = 0; i < c.rep.size(); ++i)
        c.at[i] = mesh.vertices[c.rep[i]];
    return c;
}

// The edges of the tree's triangles by corner numbers: each once in
// `edges` (smaller number first), and for each leaf place three bits, set
// for the edges whose first triangle in leaf order it is.
struct EdgeTable
{
    std::vector<std::pair<uint32_t, uint32_t>> edges;
    std::vector<uint8_t> first;
};

// False when an edge lies in more than two triangles. Counting sorts by
// the smaller corner number, then the few edges of one corner by the other.
bool edgeManifold(const CornerIds& c, EdgeTable& table)
{
    const size_t slots = c.byLeaf.size(), n = c.rep.size();
    std::vector<uint32_t> start(n + 1, 0);
    auto ends = [&](size_t slot) {
        const uint32_t p = c.byLeaf[slot];
        const uint32_t q = c.byLeaf[slot % 3 == 2 ? slot - 2 : slot + 1];
        return std::make_pair(std::min(p, q), std::max(p, q));
    };
    for (size_t k = 0; k < slots; ++k)
        ++start[ends(k).first + 1];
    for (size_t i = 0; i < n; ++i)
        start[i + 1] += start[i];
    std::vector<std::pair<uint32_t, uint32_t>> other(slots);  // (larger number, slot) by smaller number
    {
        std::vector<uint32_t> fill(start.begin(), start.end() - 1);
        for (size_t k = 0; k < slots; ++k) {
            const auto e = ends(k);
            other[fill[e.first]++] = {e.second, uint32_t(k)};
        }
    }
    table.edges.clear();
    table.edges.reserve(slots / 2 + 1);
    table.first.assign(slots / 3, 0);
    for (size_t i = 0; i < n; ++i) {
        auto* b = other.data() + start[i];
        auto* e = other.data() + start[i + 1];
        std::sort(b, e);
        for (auto* g = b; g != e;) {
            auto* h = g + 1;
            while (h != e && h->first == g->first)
                ++h;
            if (h - g > 2)
                return false;
            table.edges.emplace_back(uint32_t(i), g->first);
            table.first[g->second / 3] |= uint8_t(1u << (g->second % 3));
            g = h;
        }
    }
    return true;
}

// The point of the edge p-q (p.z < q.z) at height h, p.z <= h <= q.z,
// rounded as a section cut is (cutError's bound holds).
T2DVECF pointAtHeight(const T3DVECF& p, const T3DVECF& q, double h)
{
    if (h == p.z)
        return {p.x, p.y};
    if (h == q.z)
        return {q.x, q.y};
    const double t = (h - p.z) / (q.z - p.z);
    return {(1.0 - t) * p.x + t * q.x, (1.0 - t) * p.y + t * q.y};
}

// Whether at every height strictly inside both edges' height ranges their
// points differ by more than r in x or in y, as seen through rounding of
// up to r / 2 in each (the callers' r covers that). The difference of the
// points is affine in the height: its values at both ends of the common
// range span a segment that must miss the square [-r, r]^2; the ends are
// rounded as cuts are, the square test is exact.
bool apartAtEveryHeight(T3DVECF p1, T3DVECF q1, T3DVECF p2, T3DVECF q2, double r)
{
    if (q1.z < p1.z)
        std::swap(p1, q1);
    if (q2.z < p2.z)
        std::swap(p2, q2);
    const double low = std::max(p1.z, p2.z), high = std::min(q1.z, q2.z);
    if (!(low < high))
        return true;
    const T2DVECF a1 = pointAtHeight(p1, q1, low), a2 = pointAtHeight(p2, q2, low);
    const T2DVECF b1 = pointAtHeight(p1, q1, high), b2 = pointAtHeight(p2, q2, high);
    const T2DVECF f0{a1.x - a2.x, a1.y - a2.y}, f1{b1.x - b2.x, b1.y - b2.y};
    if ((f0.x > r && f1.x > r) || (f0.x < -r && f1.x < -r) || (f0.y > r && f1.y > r) || (f0.y < -r && f1.y < -r))
        return true;
    int side = 0;
    for (const T2DVECF& c : {T2DVECF{r, r}, T2DVECF{-r, r}, T2DVECF{-r, -r}, T2DVECF{r, -r}}) {
        const int8_t o = orient2dSign(f0, f1, c);
        if (o == 0 || (side != 0 && o != side))
            return false;
        side = o;
    }
    return true;
}

// Boxes that no pair of points at one height, one in each, within r of
// each other in x and y can come from.
bool boxesApart(const T3DVECF& aMin, const T3DVECF& aMax, const T3DVECF& bMin, const T3DVECF& bMax, double r)
{
    return aMin.x - bMax.x > r || bMin.x - aMax.x > r || aMin.y - bMax.y > r || bMin.y - aMax.y > r ||
           aMax.z <= bMin.z || bMax.z <= aMin.z;
}

// A float is within 2^-24 of the value (2^-150 below 2^-126): moved by
// more first, it lies on the wanted side. Coordinates stay below 2^100.
float floatBelow(double v) { return float(v - (std::fabs(v) * 0x1p-22 + 0x1p-130)); }
float floatAbove(double v) { return float(v + (std::fabs(v) * 0x1p-22 + 0x1p-130)); }

// A box in floats, rounded outwards: most pairs of the proximity check are
// settled by such boxes, read side by side.
struct FloatBox
{
    float min[3], max[3];
};

FloatBox floatBox(const T3DVECF& lo, const T3DVECF& hi)
{
    return {{floatBelow(lo.x), floatBelow(lo.y), floatBelow(lo.z)}, {floatAbove(hi.x), floatAbove(hi.y), floatAbove(hi.z)}};
}

// The check that two edges without a common corner never come within r
// of each other in x and y at one height inside both, by walking the tree
// against itself. Cuts of such edges could round to one point, where three
// or more cut segments would then meet.
class CEdgeProximity
{
public:
    CEdgeProximity(const C3DTriAABBTree& tree, const CornerIds& c, const EdgeTable& table, double r);
    bool apart();

private:
    struct NodePair
    {
        const T3DAABBNode* a;
        const T3DAABBNode* b;
    };

    bool meets(const FloatBox& a, const FloatBox& b) const;
    bool nodeApart(const T3DAABBNode* a, NodeStack<NodePair>& stack) const;
    bool leavesApart(const T3DAABBNode* a, const T3DAABBNode* b);
    bool trianglesApart(uint32_t i, uint32_t j) const;
    bool edgeApart(const uint32_t* idU, const T3DVECF& p, const T3DVECF& q, int e, uint32_t j) const;

    const C3DTriAABBTree& tree_;
    const CornerIds& c_;
    const EdgeTable& table_;
    const double r_;
    std::vector<FloatBox> boxes_;  // by leaf place
    std::vector<uint32_t> nearA_, nearB_;
};

CEdgeProximity::CEdgeProximity(const C3DTriAABBTree& tree, const CornerIds& c, const EdgeTable& table, double r)
    : tree_(tree), c_(c), table_(table), r_(r), boxes_(tree.leafCount)
{
    const std::vector<uint32_t>& ids = c.byLeaf;
    for (uint32_t i = 0; i < tree.leafCount; ++i) {
        const T3DVECF& p = c.at[ids[3 * size_t(i)]];
        const T3DVECF& q = c.at[ids[3 * size_t(i) + 1]];
        const T3DVECF& w = c.at[ids[3 * size_t(i) + 2]];
        boxes_[i] = floatBox({std::min({p.x, q.x, w.x}), std::min({p.y, q.y, w.y}), std::min({p.z, q.z, w.z})},
                             {std::max({p.x, q.x, w.x}), std::max({p.y, q.y, w.y}), std::max({p.z, q.z, w.z})});
    }
}

// Pairs of nodes whose boxes come near are opened, the larger node first;
// a node against itself gives its children's three pairs.
bool CEdgeProximity::apart()
{
    NodeStack<NodePair> stack;
    stack.push({tree_.root, tree_.root});
    while (!stack.empty()) {
        const NodePair p = stack.pop();
        const T3DAABBNode* a = p.a;
        const T3DAABBNode* b = p.b;
        if (a == b) {
            if (!nodeApart(a, stack))
                return false;
            continue;
        }
        if (boxesApart(a->box.min, a->box.max, b->box.min, b->box.max, r_))
            continue;
        if (a->isLeaf() && b->isLeaf()) {
            if (!leavesApart(a, b))
                return false;
        } else if (b->isLeaf() || (!a->isLeaf() && a->last - a->first >= b->last - b->first)) {
            stack.push({a->left, b});
            stack.push({a->right, b});
        } else {
            stack.push({a, b->left});
            stack.push({a, b->right});
        }
    }
    return true;
}

bool CEdgeProximity::meets(const FloatBox& a, const FloatBox& b) const
{
    return !(double(a.min[0]) - b.max[0] > r_ || double(b.min[0]) - a.max[0] > r_ ||
             double(a.min[1]) - b.max[1] > r_ || double(b.min[1]) - a.max[1] > r_ || a.max[2] <= b.min[2] ||
             b.max[2] <= a.min[2]);
}

// A leaf's triangles against each other, or an inner node's children's pairs pushed.
bool CEdgeProximity::nodeApart(const T3DAABBNode* a, NodeStack<NodePair>& stack) const
{
    if (!a->isLeaf()) {
        stack.push({a->left, a->left});
        stack.push({a->left, a->right});
        stack.push({a->right, a->right});
        return true;
    }
    for (uint32_t i = a->first; i <= a->last; ++i)
        for (uint32_t j = i + 1; j <= a->last; ++j)
            if (!trianglesApart(i, j))
                return false;
    return true;
}

// Two leaves: only the triangles near the other leaf's box can pair.
bool CEdgeProximity::leavesApart(const T3DAABBNode* a, const T3DAABBNode* b)
{
    const FloatBox boxA = floatBox(a->box.min, a->box.max), boxB = floatBox(b->box.min, b->box.max);
    nearA_.clear();
    nearB_.clear();
    for (uint32_t i = a->first; i <= a->last; ++i)
        if (meets(boxes_[i], boxB))
            nearA_.push_back(i);
    for (uint32_t j = b->first; j <= b->last; ++j)
        if (meets(boxes_[j], boxA))
            nearB_.push_back(j);
    for (uint32_t i : nearA_)
        for (uint32_t j : nearB_)
            if (!trianglesApart(i, j))
                return false;
    return true;
}

// The edges each of two triangles is the first to hold, pairwise; each
// edge is checked once, with its first triangle.
bool CEdgeProximity::trianglesApart(uint32_t i, uint32_t j) const
{
    const uint8_t firstU = table_.first[i], firstW = table_.first[j];
    if (!firstU || !firstW || !meets(boxes_[i], boxes_[j]))
        return true;
    const uint32_t* id = &c_.byLeaf[3 * size_t(i)];
    for (int e = 0; e < 3; ++e)
        if (firstU >> e & 1 && !edgeApart(id, c_.at[id[e]], c_.at[id[e == 2 ? 0 : e + 1]], e, j))
            return false;
    return true;
}

// Edge e (p-q) of a triangle with corner numbers idU against the first-held
// edges of triangle j that share no corner with it.
bool CEdgeProximity::edgeApart(const uint32_t* idU, const T3DVECF& p, const T3DVECF& q, int e, uint32_t j) const
{
    const uint8_t firstW = table_.first[j];
    const uint32_t* idW = &c_.byLeaf[3 * size_t(j)];
    const int e1 = e == 2 ? 0 : e + 1;
    const T3DVECF eMin{std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)};
    const T3DVECF eMax{std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)};
    for (int f = 0; f < 3; ++f) {
        if (!(firstW >> f & 1))
            continue;
        const int f1 = f == 2 ? 0 : f + 1;
        if (idU[e] == idW[f] || idU[e] == idW[f1] || idU[e1] == idW[f] || idU[e1] == idW[f1])
            continue;
        const T3DVECF& a = c_.at[idW[f]];
        const T3DVECF& b = c_.at[idW[f1]];
        if (boxesApart(eMin, eMax, {std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)},
                       {std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)}, r_))
            continue;
        if (!apartAtEveryHeight(p, q, a, b, r_))
            return false;
    }
    return true;
}

// Two edges from one corner v, both rising or both falling from it, meet
// the plane z = h at points |h - v.z| |g1 - g2| apart, g the edges'
// horizontal runs per unit of height. Each corner's smallest such
// difference (in x or y, a bound from below through rounding) gives the
// height margin outside of which their cuts differ by more than two cut
// errors: margin[i] for corner number i, or false when some difference
// may be zero (edges along one line) or is not finite.
bool cornerMargins(const CornerIds& c, const EdgeTable& table, double error,
                   double atLeast, std::vector<double>& margin)
{
    const size_t n = c.rep.size();
    const auto& edges = table.edges;
    std::vector<uint32_t> first(n + 1, 0), other(2 * edges.size());
    for (const auto& e : edges) {
        ++first[e.first + 1];
        ++first[e.second + 1];
    }
    for (size_t i = 0; i < n; ++i)
        first[i + 1] += first[i];
    std::vector<uint32_t> fill(first.begin(), first.end() - 1);
    for (const auto& e : edges) {
        const uint32_t p = e.first, q = e.second;
        other[fill[p]++] = q;
        other[fill[q]++] = p;
    }
    struct Run
    {
        double x, y;
        bool up;
    };
    std::vector<Run> runs;
    margin.assign(n, atLeast);
    for (size_t i = 0; i < n; ++i) {
        const T3DVECF& v = c.at[i];
        runs.clear();
        for (uint32_t k = first[i]; k < first[i + 1]; ++k) {
            const T3DVECF& w = c.at[other[k]];
            const double dz = w.z - v.z;
            if (dz != 0.0)
                runs.push_back({(w.x - v.x) / dz, (w.y - v.y) / dz, dz > 0.0});
        }
        double smallest = INFINITY;
        for (size_t j = 0; j < runs.size(); ++j)
            for (size_t k = j + 1; k < runs.size(); ++k) {
                const Run& g = runs[j];
                const Run& h = runs[k];
                if (g.up != h.up)
                    continue;
                // Each run errs by 3.0001 u of itself, the difference by u.
                auto least = [](double p, double q) {
                    return std::fabs(p - q) * (1.0 - 4.0 * kUnit) - 4.0 * kUnit * (std::fabs(p) + std::fabs(q));
                };
                const double dx = least(g.x, h.x), dy = least(g.y, h.y);
                const double d = std::max(dx, dy);
                if (!(d > 0x1p-900) || !std::isfinite(d))
                    return false;
                smallest = std::min(smallest, d);
            }
        // Twice what is needed: the division and the bound itself round.
        if (smallest < INFINITY)
            margin[i] = std::max(atLeast, 4.0 * error / smallest);
    }
    return true;
}

// The vertices the triangles use, each once in order of first use; false
// for a vertex number beyond the vertices.
bool usedCorners(const T3DMESH& mesh, std::vector<uint32_t>& order)
{
    std::vector<uint8_t> used(mesh.vertexCount, 0);
    for (size_t k = 0; k < size_t(mesh.triangleCount) * 3; ++k) {
        const uint32_t v = mesh.triangles[k];
        if (v >= mesh.vertexCount)
            return false;
        if (!used[v]) {
            used[v] = 1;
            order.push_back(v);
        }
    }
    return true;
}

// The largest |x| or |y| (scale) and |z| (top) of the corners; false when
// a coordinate is not finite or too large for the bounds, which take
// differences and products of coordinates as finite, and boxes of them in floats.
bool measureCorners(const T3DMESH& mesh, const std::vector<uint32_t>& order, double& scale, double& top)
{
    scale = 0.0;
    for (uint32_t v : order) {
        const T3DVECF& p = mesh.vertices[v];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
        scale = std::max({scale, std::fabs(p.x), std::fabs(p.y)});
        top = std::max(top, std::fabs(p.z));
    }
    return !(scale > 0x1p100 || top > 0x1p100);
}

// The apex heights within each corner's margin of its height, as disjoint
// ascending intervals [low[k], high[k]].
void nearHeights(const CornerIds& c, const std::vector<double>& margin, std::vector<double>& low,
                 std::vector<double>& high)
{
    std::vector<std::pair<double, double>> near(c.rep.size());
    for (size_t i = 0; i < near.size(); ++i) {
        const double z = c.at[i].z;
        near[i] = {z - margin[i], z + margin[i]};
    }
    std::sort(near.begin(), near.end());
    for (const auto& r : near)
        if (!high.empty() && r.first <= high.back()) {
            high.back() = std::max(high.back(), r.second);
        } else {
            low.push_back(r.first);
            high.push_back(r.second);
        }
}

}  // namespace

bool CGapDecision::prepare(const C3DTriAABBTree& tree, double a, double b, double least)
{
    nearLow_.clear();
    nearHigh_.clear();
    least_ = least;
    try {
        if (gather(tree, a, b, least))
            return true;
    } catch (const std::bad_alloc&) {
        // Without its tables the run narrows every section, as without a decision.
    }
    nearLow_.clear();
    nearHigh_.clear();
    return false;
}

bool CGapDecision::gather(const C3DTriAABBTree& tree, double a, double b, double least)
{
    const T3DMESH& mesh = tree.mesh;
    if (!(least >= 0.5) || !std::isfinite(least) || !std::isfinite(a) || !std::isfinite(b))
        return false;
    double span = b - a;
    if (a > b)
        span += 360.0;
    if (!(span > 0.0) || !tree.root || !mesh.vertices || !mesh.triangles || mesh.triangleCount == 0 ||
        tree.leafCount != mesh.triangleCount)
        return false;
    a_ = a;
    b_ = b;
    std::vector<uint32_t> order;
    double top = 0.0;
    if (!usedCorners(mesh, order) || !measureCorners(mesh, order, scale_, top))
        return false;
    std::sort(order.begin(), order.end(),
              [&](uint32_t i, uint32_t j) { return lessXYZ(mesh.vertices[i], mesh.vertices[j]); });
    const CornerIds corners = numberCorners(tree, order);
    EdgeTable edges;
    if (!edgeManifold(corners, edges))
        return false;
    // Cut points of one apex plane must come from one edge each (an edge in
    // at most two triangles), else chains of more than two segments meet
    // there. Two different edges' cuts can coincide only within two cut
    // errors of each other: edges without a common corner must stay
    // farther apart at every height (the rest is the rounding of that test,
    // 22.01 u M), edges from one corner are apart beyond a height margin.
    const double error = cutError(scale_);
    if (!CEdgeProximity(tree, corners, edges, 2.0 * error + 26.0 * kUnit * scale_).apart())
        return false;
    // A corner on the plane gives such chains too. Each corner's margin
    // covers both; it never goes below 1e-9 of the largest coordinate.
    std::vector<double> margin;
    if (!cornerMargins(corners, edges, error, 1e-9 * std::max(scale_, top), margin))
        return false;
    nearHeights(corners, margin, nearLow_, nearHigh_);
    return true;
}

namespace {

// One triangle's decision: a walk of the tree from the apex, first for the
// pairs next to the middle, then, for a kept gap, along the boundary rays.
class CGapWalk
{
public:
    CGapWalk(const C3DTriAABBTree& tree, const TSECTOR& s, uint32_t t, double scale, double span, double least)
        : tree_(tree), s_(s), t_(t), a_(s.from), b_(s.to), end_(b_ < a_ ? b_ + 360.0 : b_), m_((a_ + end_) / 2.0),
          span_(span), least_(least), ax_(s.apex.x), ay_(s.apex.y), h_(s.apex.z),
          apexScale_(std::max(std::fabs(ax_), std::fabs(ay_))), scale_(std::max(scale, apexScale_)),
          turnA_(turnOfDegrees(a_)), turnB_(turnOfDegrees(b_)), turnEnd_(turnOfDegrees(end_)),
          mx_(std::cos(m_ * kRadiansPerDegree)), my_(std::sin(m_ * kRadiansPerDegree)), wedge_(s),
          boundAnswers_(!kept(a_, m_) && !kept(m_, end_)), wide_(!(end_ - a_ < 179.0))
    {
        openBounds(true);
    }

    EGapDecision run();
    double g1() const { return g1_; }
    double g2() const { return g2_; }

private:
    enum class EBoxTurns
    {
        offHeight,  // the box misses the apex height
        anyTurn,  // its directions cannot be bounded
        turns,  // within [lo, hi]
    };

    bool kept(double from, double to) const;
    void openBounds(bool slices);
    void newBounds();
    bool needsFullWalk() const;
    void walkMiddle();
    int enterMiddle(const T3DAABBNode* n);
    bool takeMiddlePair(const double* cut);
    bool raysClear();
    EBoxTurns boxTurns(const C3DAABB& box, double& lo, double& hi, double& margin) const;
    bool onRays(double lo, double hi, double margin) const;
    double towardsMiddle(const C3DAABB& box) const;
    double awayFromApex(const C3DAABB& box) const;
    double angleOf(double x, double y) const { return angleDeg2d(T2DVECF{x - ax_, y - ay_}); }
    bool cutOf(uint32_t u, double cut[4]);
    template <class Take>
    bool eachCut(const T3DAABBNode* n, Take take);

    const C3DTriAABBTree& tree_;
    const TSECTOR& s_;
    const uint32_t t_;
    const double a_, b_, end_, m_;  // the section, end_ past a_, and its middle
    const double span_, least_;  // the division's keep rule
    const double ax_, ay_, h_;  // the apex
    const double apexScale_, scale_;
    const double turnA_, turnB_, turnEnd_;
    const double mx_, my_;  // the middle direction
    const CWedgeSides wedge_;
    // The narrowing's gap around the middle lies inside [g1, g2] at every
    // step, and any other gap inside [a, m] or [m, end]: when neither half is
    // kept by itself, a bound that is not kept answers at once.
    const bool boundAnswers_;
    // In a section of half a turn or more a cut can have both ends inside
    // and pass through the directions outside, the pair's interval then
    // spanning the other way round: such a cut crosses both rays, so the
    // walk opens the boxes on them too.
    const bool wide_;

    double g1_ = 0.0, g2_ = 0.0;  // the gap so far
    // Pairs only narrow the gap. Once a side has a pair, the walk passes by
    // boxes whose directions stay within a slice next to that side's bound
    // (the slice is what the keep rule can spare), so the many boxes along a
    // bound's own direction need not all be opened; then nothing hidden may
    // reach past the slices: [hidden1, hidden2] must still be kept.
    double low_ = 0.0, high_ = 0.0, hidden1_ = 0.0, hidden2_ = 0.0;
    double turnLow_ = 0.0, turnHigh_ = 0.0, turnBound1_ = 0.0, turnBound2_ = 0.0;
    bool slices_ = true;
    bool below_ = false, above_ = false;  // a pair on that side of the middle
    bool covered_ = false;  // a pair across the middle
    bool notKept_ = false;  // a bound the keep rule does not keep
    bool unsure_ = false;  // a cut that is not one proper segment, or a pair at the middle
    std::vector<T2DVECF> outside_;  // cut ends the angle test puts outside
};

EGapDecision CGapWalk::run()
{
    walkMiddle();
    if (needsFullWalk()) {
        openBounds(false);
        walkMiddle();
    }
    if (unsure_)
        return EGapDecision::unsure;
    if (covered_ || notKept_)
        return EGapDecision::removed;
    if (!kept(g1_, g2_))
        return EGapDecision::gap;
    // A chain's hull reaches past its own pairs only by joining pairs on
    // both sides of the middle: with pairs on one side only (every pair
    // lies within [a, end] for such a section), the gap is the pairs' own.
    if (!(below_ && above_) && a_ >= 0.0 && a_ < 360.0 && b_ >= 0.0 && b_ < 360.0)
        return EGapDecision::gap;
    return raysClear() ? EGapDecision::gap : EGapDecision::unsure;
}

// The division's keep rule, its span computed as the division does.
bool CGapWalk::kept(double from, double to) const
{
    TSECTOR k{};
    k.from = from;
    k.to = to;
    return keepsFreeShare(k, span_, least_);
}

// The whole section as the gap, before any pair is seen.
void CGapWalk::openBounds(bool slices)
{
    slices_ = slices;
    g1_ = low_ = hidden1_ = a_;
    g2_ = high_ = hidden2_ = end_;
    turnLow_ = turnBound1_ = turnA_;
    turnHigh_ = turnBound2_ = turnEnd_;
    below_ = above_ = false;
}

// The directions the walk must open: [g1, g2] less the slices next to a
// bound that has a pair.
void CGapWalk::newBounds()
{
    low_ = g1_;
    high_ = g2_;
    const double spare = (g2_ - g1_ - least_ * span_) / 4.0;
    if (slices_ && spare > 0.0) {
        if (below_)
            low_ = std::min(g1_ + spare, (g1_ + m_ - kWindow) / 2.0);
        if (above_)
            high_ = std::max(g2_ - spare, (g2_ + m_ + kWindow) / 2.0);
    }
    turnLow_ = turnOfDegrees(low_);
    turnHigh_ = turnOfDegrees(high_);
}

// The bounds closed in past a slice taken while they were wider: what the
// slices hid might change the answer, so the walk goes again opening every box.
bool CGapWalk::needsFullWalk() const
{
    return !unsure_ && !covered_ && !notKept_ && kept(g1_, g2_) &&
           !kept(std::max(g1_, hidden1_), std::min(g2_, hidden2_));
}

// First the pairs next to the middle: a pair across it removes the triangle
// whatever else the walk would find, and so does a bound that is no longer kept.
void CGapWalk::walkMiddle()
{
    walkNodes(
        tree_.root, [this](const T3DAABBNode* n) { return enterMiddle(n); },
        [this](const T3DAABBNode* n) { return eachCut(n, [this](const double* cut) { return takeMiddlePair(cut); }); });
}

// Boxes holding the apex nearest first, the others nearer the middle first,
// so that the bounds close in early.
int CGapWalk::enterMiddle(const T3DAABBNode* n)
{
    double lo, hi, margin;
    const EBoxTurns turns = boxTurns(n->box, lo, hi, margin);
    if (turns == EBoxTurns::offHeight)
        return kWalkPrune;
    if (turns == EBoxTurns::anyTurn)
        return n->left && n->right && awayFromApex(n->right->box) < awayFromApex(n->left->box) ? kWalkDescendRight
                                                                                               : kWalkDescend;
    if (!meetsTurns(lo, hi, turnLow_, turnHigh_) && !(wide_ && onRays(lo, hi, margin))) {
        if (meetsTurns(lo, hi, turnBound1_, turnBound2_)) {
            hidden1_ = std::max(hidden1_, low_);
            hidden2_ = std::min(hidden2_, high_);
        }
        return kWalkPrune;
    }
    return n->left && n->right && towardsMiddle(n->right->box) > towardsMiddle(n->left->box) ? kWalkDescendRight
                                                                                             : kWalkDescend;
}

// A pair on one side of the middle narrows the gap; one across it removes the
// triangle. False when the walk can end.
bool CGapWalk::takeMiddlePair(const double* cut)
{
    const double al = angleOf(cut[0], cut[1]), be = angleOf(cut[2], cut[3]);
    double lo, hi;
    if (!pairInterval(al, be, a_, b_, lo, hi))
        return true;
    if (hi < m_ - kWindow) {
        below_ = true;
        if (hi > g1_) {
            g1_ = hi;
            turnBound1_ = turnOfDegrees(g1_);
            newBounds();
        } else if (low_ == g1_) {
            newBounds();
        }
    } else if (lo > m_ + kWindow) {
        above_ = true;
        if (lo < g2_) {
            g2_ = lo;
            turnBound2_ = turnOfDegrees(g2_);
            newBounds();
        } else if (high_ == g2_) {
            newBounds();
        }
    } else if (lo <= m_ - kWindow && hi >= m_ + kWindow) {
        covered_ = true;
        return false;
    } else {
        unsure_ = true;
        return false;
    }
    notKept_ = boundAnswers_ && !kept(g1_, g2_);
    return !notKept_;
}

// A kept gap stands only if no chain leaves the section and comes back:
// each end point the angle test puts outside may end one segment only.
// A cut with such an end crosses a boundary ray or passes the apex.
bool CGapWalk::raysClear()
{
    auto enter = [this](const T3DAABBNode* n) {
        double lo, hi, margin;
        const EBoxTurns turns = boxTurns(n->box, lo, hi, margin);
        if (turns == EBoxTurns::offHeight)
            return kWalkPrune;
        return turns == EBoxTurns::anyTurn || onRays(lo, hi, margin) ? kWalkDescend : kWalkPrune;
    };
    auto atLeaf = [this](const T3DAABBNode* n) {
        return eachCut(n, [this](const double* cut) {
            if (!angleInSection(angleOf(cut[0], cut[1]), a_, b_))
                outside_.push_back(T2DVECF{cut[0], cut[1]});
            if (!angleInSection(angleOf(cut[2], cut[3]), a_, b_))
                outside_.push_back(T2DVECF{cut[2], cut[3]});
            return true;
        });
    };
    walkNodes(tree_.root, enter, atLeaf);
    if (unsure_)
        return false;
    std::sort(outside_.begin(), outside_.end(),
              [](const T2DVECF& p, const T2DVECF& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
    for (size_t k = 1; k < outside_.size(); ++k)
        if (outside_[k].x == outside_[k - 1].x && outside_[k].y == outside_[k - 1].y)
            return false;
    return true;
}

// The directions of a box seen from the apex as quarter turns [lo, hi],
// widened by the rounding; anyTurn when the box holds the apex, spans a
// half-turn or more, or crosses a cut.
CGapWalk::EBoxTurns CGapWalk::boxTurns(const C3DAABB& box, double& lo, double& hi, double& margin) const
{
    if (h_ < box.min.z || h_ > box.max.z)
        return EBoxTurns::offHeight;
    const double d = std::sqrt(awayFromApex(box));
    if (!(d > 0.0))
        return EBoxTurns::anyTurn;
    const double slack = angleSlack(scale_, d);
    if (!(slack < 1.0))
        return EBoxTurns::anyTurn;
    // The box spans less than a half-turn: its outermost corners, found
    // by the turn between corners, bound its directions.
    const T2DVECF c[4] = {{box.min.x - ax_, box.min.y - ay_},
                          {box.max.x - ax_, box.min.y - ay_},
                          {box.min.x - ax_, box.max.y - ay_},
                          {box.max.x - ax_, box.max.y - ay_}};
    int first = 0, last = 0;
    for (int k = 1; k < 4; ++k) {
        if (c[first].x * c[k].y - c[first].y * c[k].x < 0.0)
            first = k;
        if (c[last].x * c[k].y - c[last].y * c[k].x > 0.0)
            last = k;
    }
    lo = turnOf(c[first].x, c[first].y);
    hi = turnOf(c[last].x, c[last].y);
    // Across the 0/4 cut the range runs from 2 to 6.
    const double floor = hi < lo ? 2.0 : 0.0;
    if (hi < lo)
        hi += 4.0;
    // Quarter turns move by at most the angle in radians; the constant
    // covers the rounding of the turns themselves.
    margin = slack * kRadiansPerDegree + 1e-12;
    lo -= margin;
    hi += margin;
    // Some point of the box could take its angle on the far side of a cut.
    return hi - lo > 2.0 || lo <= floor || hi >= floor + 4.0 ? EBoxTurns::anyTurn : EBoxTurns::turns;
}

// Whether a box's directions meet a boundary ray.
bool CGapWalk::onRays(double lo, double hi, double margin) const
{
    return meetsTurns(lo, hi, turnA_ - margin, turnA_ + margin) || meetsTurns(lo, hi, turnB_ - margin, turnB_ + margin);
}

// The cosine between a box's centre and the middle direction.
double CGapWalk::towardsMiddle(const C3DAABB& box) const
{
    const double cx = (box.min.x + box.max.x) / 2.0 - ax_, cy = (box.min.y + box.max.y) / 2.0 - ay_;
    const double len = std::sqrt(cx * cx + cy * cy);
    return len > 0.0 ? (cx * mx_ + cy * my_) / len : 1.0;
}

// Squared distance of a box from the apex in x and y.
double CGapWalk::awayFromApex(const C3DAABB& box) const
{
    const double dx = std::max({box.min.x - ax_, ax_ - box.max.x, 0.0});
    const double dy = std::max({box.min.y - ay_, ay_ - box.max.y, 0.0});
    return dx * dx + dy * dy;
}

// The section's cut of tree triangle u, unless u is no candidate; false
// with unsure set when the cut is not one proper segment.
bool CGapWalk::cutOf(uint32_t u, double cut[4])
{
    if (tree_.skipOwn && u == t_)
        return false;
    const T3DVECF corner[3] = {tree_.corner(u, 0), tree_.corner(u, 1), tree_.corner(u, 2)};
    if (std::min({corner[0].z, corner[1].z, corner[2].z}) > h_ ||
        std::max({corner[0].z, corner[1].z, corner[2].z}) < h_)
        return false;
    double triScale = apexScale_;
    for (const T3DVECF& c : corner)
        triScale = std::max({triScale, std::fabs(c.x), std::fabs(c.y)});
    uint8_t code = 0;
    if (!wedge_.meets(s_, corner, triScale, cut, code) || code == 0)
        return false;
    if (code != 2 || (cut[0] == cut[2] && cut[1] == cut[3])) {
        unsure_ = true;
        return false;
    }
    return true;
}

// take(cut) for each candidate of a leaf node, until it returns false;
// false when the walk must end.
template <class Take>
bool CGapWalk::eachCut(const T3DAABBNode* n, Take take)
{
    for (uint32_t k = n->first; k <= n->last; ++k) {
        double cut[4];
        if (cutOf(tree_.leaves[k]->index, cut)) {
            if (!take(cut))
                return false;
        } else if (unsure_) {
            return false;
        }
    }
    return true;
}

}  // namespace

EGapDecision CGapDecision::decide(const C3DTriAABBTree& tree, const TSECTOR& s, uint32_t t, double& g1,
                                  double& g2) const
{
    const double h = s.apex.z;
    if (nearLow_.empty() || s.from != a_ || s.to != b_ || !tree.root || !std::isfinite(h) ||
        !std::isfinite(s.apex.x) || !std::isfinite(s.apex.y))
        return EGapDecision::unsure;
    const auto near = std::lower_bound(nearHigh_.begin(), nearHigh_.end(), h);
    if (near != nearHigh_.end() && nearLow_[size_t(near - nearHigh_.begin())] <= h)
        return EGapDecision::unsure;
    const double span = a_ > b_ ? b_ - a_ + 360.0 : b_ - a_;
    CGapWalk walk(tree, s, t, scale_, span, least_);
    const EGapDecision decision = walk.run();
    g1 = walk.g1();
    g2 = walk.g2();
    return decision;
}

bool CGapDecision::apply(const C3DTriAABBTree& tree, TSECTOR& s, uint32_t t) const
{
    double g1 = 0.0, g2 = 0.0;
    EGapDecision decision = EGapDecision::unsure;
    try {
        decision = decide(tree, s, t, g1, g2);
    } catch (const std::bad_alloc&) {
        return false;  // the narrowing answers, as for any unsure triangle
    }
    switch (decision) {
    case EGapDecision::unsure: return false;
    case EGapDecision::removed: s.to = s.from; return true;
    case EGapDecision::gap:
        s.from = g1;
        s.to = g2;
        return true;
    }
    return false;
}
