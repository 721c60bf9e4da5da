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

// The vertices the triangles use, sorted by exact coordinates (order);
// false when some edge of two such points lies in more than two triangles.
bool edgeManifold(const T3DMESH& mesh, const std::vector<uint32_t>& order)
{
    const uint32_t n = mesh.triangleCount;
    std::vector<uint32_t> id(mesh.vertexCount, 0);
    uint32_t next = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        if (k > 0 && !equal3d(mesh.vertices[order[k - 1]], mesh.vertices[order[k]]))
            ++next;
        id[order[k]] = next;
    }
    std::vector<uint64_t> edges;
    edges.reserve(size_t(n) * 3);
    for (uint32_t t = 0; t < n; ++t)
        for (int k = 0; k < 3; ++k) {
            const uint32_t p = id[mesh.triangles[3 * size_t(t) + k]];
            const uint32_t q = id[mesh.triangles[3 * size_t(t) + (k + 1) % 3]];
            edges.push_back(uint64_t(std::min(p, q)) << 32 | std::max(p, q));
        }
    std::sort(edges.begin(), edges.end());
    for (size_t k = 2; k < edges.size(); ++k)
        if (edges[k] == edges[k - 2])
            return false;
    return true;
}

// False when some corner lies on the closed edge of a tree triangle without
// being one of its ends. Two different edges along one line overlap only so
// (a T-junction, a fin standing on part of an edge, pieces touching along a
// line), and such edges cut every plane of their common heights at one
// point, where three or more cut segments then meet. Each corner walks the
// boxes that hold it; taken in the tree's leaf order, walks one after the
// other go down much the same nodes.
bool noCornerInsideAnEdge(const C3DTriAABBTree& tree)
{
    auto holds = [](const C3DAABB& b, const T3DVECF& v) {
        return v.x >= b.min.x && v.x <= b.max.x && v.y >= b.min.y && v.y <= b.max.y && v.z >= b.min.z &&
               v.z <= b.max.z;
    };
    std::vector<uint8_t> seen(tree.mesh.vertexCount, 0);
    for (uint32_t k = 0; k < tree.leafCount; ++k)
        for (int c = 0; c < 3; ++c) {
            const uint32_t index = tree.mesh.triangles[3 * size_t(tree.leaves[k]->index) + c];
            if (seen[index])
                continue;
            seen[index] = 1;
            const T3DVECF& v = tree.mesh.vertices[index];
            auto onOtherEdge = [&](const T3DAABBNode* n) {
                for (uint32_t i = n->first; i <= n->last; ++i) {
                    const T3DAABBLeaf* leaf = tree.leaves[i];
                    if (!holds(leaf->box, v))
                        continue;
                    for (int e = 0; e < 3; ++e) {
                        const T3DVECF& p = tree.corner(leaf->index, e);
                        const T3DVECF& q = tree.corner(leaf->index, (e + 1) % 3);
                        if (!equal3d(v, p) && !equal3d(v, q) && onSegment3dExact(v, p, q))
                            return true;
                    }
                }
                return false;
            };
            if (!walkNodes(
                    tree.root, [&](const T3DAABBNode* n) { return holds(n->box, v) ? kWalkDescend : kWalkPrune; },
                    [&](const T3DAABBNode* n) { return !onOtherEdge(n); }))
                return false;
        }
    return true;
}

}  // namespace

bool CGapDecision::prepare(const C3DTriAABBTree& tree, double a, double b, double least)
{
    heights_.clear();
    least_ = least;
    try {
        if (gather(tree, a, b, least))
            return true;
    } catch (const std::bad_alloc&) {
        // Without its tables the run narrows every section, as without a decision.
    }
    heights_.clear();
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
    if (!(span > 0.0) || !tree.root || !mesh.vertices || !mesh.triangles || mesh.triangleCount == 0)
        return false;
    a_ = a;
    b_ = b;
    std::vector<uint8_t> used(mesh.vertexCount, 0);
    std::vector<uint32_t> order;
    for (size_t k = 0; k < size_t(mesh.triangleCount) * 3; ++k) {
        const uint32_t v = mesh.triangles[k];
        if (v >= mesh.vertexCount)
            return false;
        if (!used[v]) {
            used[v] = 1;
            order.push_back(v);
        }
    }
    scale_ = 0.0;
    double top = 0.0;
    heights_.reserve(order.size());
    for (uint32_t v : order) {
        const T3DVECF& p = mesh.vertices[v];
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
        scale_ = std::max({scale_, std::fabs(p.x), std::fabs(p.y)});
        top = std::max(top, std::fabs(p.z));
        heights_.push_back(p.z);
    }
    std::sort(heights_.begin(), heights_.end());
    // A corner on the plane, or so near it that the cuts of two of its edges
    // could round to one point, gives chains of more than two segments at a
    // point. The cuts round with the coordinates, so the margin scales with
    // the largest of them, x and y as well as z.
    nearHeight_ = 1e-9 * std::max(scale_, top);
    std::sort(order.begin(), order.end(),
              [&](uint32_t i, uint32_t j) { return lessXYZ(mesh.vertices[i], mesh.vertices[j]); });
    return edgeManifold(mesh, order) && noCornerInsideAnEdge(tree);
}

EGapDecision CGapDecision::decide(const C3DTriAABBTree& tree, const TSECTOR& s, uint32_t t, double& g1,
                                  double& g2) const
{
    const double a = s.from, b = s.to;
    const double h = s.apex.z, ax = s.apex.x, ay = s.apex.y;
    if (heights_.empty() || a != a_ || b != b_ || !tree.root || !std::isfinite(h) || !std::isfinite(ax) ||
        !std::isfinite(ay))
        return EGapDecision::unsure;
    const auto near = std::lower_bound(heights_.begin(), heights_.end(), h - nearHeight_);
    if (near != heights_.end() && *near <= h + nearHeight_)
        return EGapDecision::unsure;

    const double end = b < a ? b + 360.0 : b;
    const double m = (a + end) / 2.0;
    g1 = a;
    g2 = end;
    // The division's keep rule, its span computed as the division does.
    const double span = a_ > b_ ? b_ - a_ + 360.0 : b_ - a_;
    auto kept = [&](double from, double to) {
        TSECTOR k{};
        k.from = from;
        k.to = to;
        return keepsFreeShare(k, span, least_);
    };
    // The narrowing's gap around the middle lies inside [g1, g2] at every
    // step, and any other gap inside [a, m] or [m, end]: when neither half is
    // kept by itself, a bound that is not kept answers at once.
    const bool boundAnswers = !kept(a, m) && !kept(m, end);
    const double turnA = turnOfDegrees(a), turnB = turnOfDegrees(b);
    const double turnG1 = turnOfDegrees(g1), turnG2 = turnOfDegrees(g2);
    const double apexScale = std::max(std::fabs(ax), std::fabs(ay));
    const double scale = std::max(scale_, apexScale);
    const CWedgeSides wedge(s);
    auto angleOf = [&](double x, double y) { return angleDeg2d(T2DVECF{x - ax, y - ay}); };

    // The child whose centre lies nearer the middle direction goes first, so
    // that the bounds close in early.
    const double mx = std::cos(m * kRadiansPerDegree), my = std::sin(m * kRadiansPerDegree);
    auto towardsMiddle = [&](const C3DAABB& box) {
        const double cx = (box.min.x + box.max.x) / 2.0 - ax, cy = (box.min.y + box.max.y) / 2.0 - ay;
        const double len = std::sqrt(cx * cx + cy * cy);
        return len > 0.0 ? (cx * mx + cy * my) / len : 1.0;
    };
    // Squared distance of a box from the apex in x and y.
    auto awayFromApex = [&](const C3DAABB& box) {
        const double dx = std::max({box.min.x - ax, ax - box.max.x, 0.0});
        const double dy = std::max({box.min.y - ay, ay - box.max.y, 0.0});
        return dx * dx + dy * dy;
    };
    // The directions of a box seen from the apex as quarter turns [lo, hi],
    // widened by the rounding: kOffHeight when the box misses the apex
    // height, kAnyTurn when they cannot be bounded (the box holds the apex,
    // spans a half-turn or more, or crosses a cut).
    enum
    {
        kOffHeight,
        kAnyTurn,
        kTurns
    };
    auto boxTurns = [&](const C3DAABB& box, double& lo, double& hi, double& margin) {
        if (h < box.min.z || h > box.max.z)
            return kOffHeight;
        const double dx = std::max({box.min.x - ax, ax - box.max.x, 0.0});
        const double dy = std::max({box.min.y - ay, ay - box.max.y, 0.0});
        const double d = std::sqrt(dx * dx + dy * dy);
        if (!(d > 0.0))
            return kAnyTurn;
        const double slack = angleSlack(scale, d);
        if (!(slack < 1.0))
            return kAnyTurn;
        // The box spans less than a half-turn: its outermost corners, found
        // by the turn between corners, bound its directions.
        const T2DVECF c[4] = {{box.min.x - ax, box.min.y - ay},
                              {box.max.x - ax, box.min.y - ay},
                              {box.min.x - ax, box.max.y - ay},
                              {box.max.x - ax, box.max.y - ay}};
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
        return hi - lo > 2.0 || lo <= floor || hi >= floor + 4.0 ? kAnyTurn : kTurns;
    };
    // The section's cut of tree triangle u, unless u is no candidate; false
    // with unsure set when the cut is not one proper segment.
    bool unsure = false;
    auto cutOf = [&](uint32_t u, double cut[4]) {
        if (tree.skipOwn && u == t)
            return false;
        const T3DVECF corner[3] = {tree.corner(u, 0), tree.corner(u, 1), tree.corner(u, 2)};
        if (std::min({corner[0].z, corner[1].z, corner[2].z}) > h ||
            std::max({corner[0].z, corner[1].z, corner[2].z}) < h)
            return false;
        double triScale = apexScale;
        for (const T3DVECF& c : corner)
            triScale = std::max({triScale, std::fabs(c.x), std::fabs(c.y)});
        uint8_t code = 0;
        if (!wedge.meets(s, corner, triScale, cut, code) || code == 0)
            return false;
        if (code != 2 || (cut[0] == cut[2] && cut[1] == cut[3])) {
            unsure = true;
            return false;
        }
        return true;
    };
    // take(cut) for each candidate of a leaf node, until it returns false;
    // false when the walk must end.
    auto eachCut = [&](const T3DAABBNode* n, auto take) {
        for (uint32_t k = n->first; k <= n->last; ++k) {
            double cut[4];
            if (cutOf(tree.leaves[k]->index, cut)) {
                if (!take(cut))
                    return false;
            } else if (unsure) {
                return false;
            }
        }
        return true;
    };

    // First the pairs next to the middle: a pair across it removes the
    // triangle whatever else the walk would find, and so does a bound that
    // is no longer kept.
    bool covered = false, notKept = false, below = false, above = false;
    // Pairs only narrow the gap. Once a side has a pair, the walk passes by
    // boxes whose directions stay within a slice next to that side's bound
    // (the slice is what the keep rule can spare), so the many boxes along a
    // bound's own direction need not all be opened; then nothing hidden may
    // reach past the slices: [hidden1, hidden2] must still be kept.
    double low = g1, high = g2, hidden1 = g1, hidden2 = g2;
    double turnLow = turnG1, turnHigh = turnG2, turnBound1 = turnG1, turnBound2 = turnG2;
    bool slices = true;
    auto newBounds = [&] {
        low = g1;
        high = g2;
        const double spare = (g2 - g1 - least_ * span) / 4.0;
        if (slices && spare > 0.0) {
            if (below)
                low = std::min(g1 + spare, (g1 + m - kWindow) / 2.0);
            if (above)
                high = std::max(g2 - spare, (g2 + m + kWindow) / 2.0);
        }
        turnLow = turnOfDegrees(low);
        turnHigh = turnOfDegrees(high);
    };
    // Whether a box's directions meet a boundary ray.
    auto onRays = [&](double lo, double hi, double margin) {
        return meetsTurns(lo, hi, turnA - margin, turnA + margin) || meetsTurns(lo, hi, turnB - margin, turnB + margin);
    };
    // In a section of half a turn or more a cut can have both ends inside
    // and pass through the directions outside, the pair's interval then
    // spanning the other way round: such a cut crosses both rays, so the
    // walk opens the boxes on them too.
    const bool wide = !(end - a < 179.0);
    auto enterMiddle = [&](const T3DAABBNode* n) {
        double lo, hi, margin;
        const int turns = boxTurns(n->box, lo, hi, margin);
        if (turns == kOffHeight)
            return kWalkPrune;
        if (turns == kAnyTurn)
            return n->left && n->right && awayFromApex(n->right->box) < awayFromApex(n->left->box) ? kWalkDescendRight
                                                                                                   : kWalkDescend;
        if (!meetsTurns(lo, hi, turnLow, turnHigh) && !(wide && onRays(lo, hi, margin))) {
            if (meetsTurns(lo, hi, turnBound1, turnBound2)) {
                hidden1 = std::max(hidden1, low);
                hidden2 = std::min(hidden2, high);
            }
            return kWalkPrune;
        }
        return n->left && n->right && towardsMiddle(n->right->box) > towardsMiddle(n->left->box) ? kWalkDescendRight
                                                                                                 : kWalkDescend;
    };
    auto atMiddleLeaf = [&](const T3DAABBNode* n) {
        return eachCut(n, [&](const double* cut) {
            const double al = angleOf(cut[0], cut[1]), be = angleOf(cut[2], cut[3]);
            double lo, hi;
            if (!pairInterval(al, be, a, b, lo, hi))
                return true;
            if (hi < m - kWindow) {
                below = true;
                if (hi > g1) {
                    g1 = hi;
                    turnBound1 = turnOfDegrees(g1);
                    newBounds();
                } else if (low == g1) {
                    newBounds();
                }
            } else if (lo > m + kWindow) {
                above = true;
                if (lo < g2) {
                    g2 = lo;
                    turnBound2 = turnOfDegrees(g2);
                    newBounds();
                } else if (high == g2) {
                    newBounds();
                }
            } else if (lo <= m - kWindow && hi >= m + kWindow) {
                covered = true;
                return false;
            } else {
                unsure = true;
                return false;
            }
            notKept = boundAnswers && !kept(g1, g2);
            return !notKept;
        });
    };
    walkNodes(tree.root, enterMiddle, atMiddleLeaf);
    if (!unsure && !covered && !notKept && kept(g1, g2) && !kept(std::max(g1, hidden1), std::min(g2, hidden2))) {
        // The bounds closed in past a slice taken while they were wider:
        // walk again opening every box.
        slices = false;
        g1 = low = hidden1 = a;
        g2 = high = hidden2 = end;
        turnLow = turnBound1 = turnG1;
        turnHigh = turnBound2 = turnG2;
        below = above = false;
        walkNodes(tree.root, enterMiddle, atMiddleLeaf);
    }
    if (unsure)
        return EGapDecision::unsure;
    if (covered || notKept)
        return EGapDecision::removed;
    if (!kept(g1, g2))
        return EGapDecision::gap;
    // A chain's hull reaches past its own pairs only by joining pairs on
    // both sides of the middle: with pairs on one side only (every pair
    // lies within [a, end] for such a section), the gap is the pairs' own.
    if (!(below && above) && a >= 0.0 && a < 360.0 && b >= 0.0 && b < 360.0)
        return EGapDecision::gap;

    // A kept gap stands only if no chain leaves the section and comes back:
    // each end point the angle test puts outside may end one segment only.
    // A cut with such an end crosses a boundary ray or passes the apex.
    std::vector<T2DVECF> outside;
    auto enterRays = [&](const T3DAABBNode* n) {
        double lo, hi, margin;
        const int turns = boxTurns(n->box, lo, hi, margin);
        if (turns == kOffHeight)
            return kWalkPrune;
        return turns == kAnyTurn || onRays(lo, hi, margin) ? kWalkDescend : kWalkPrune;
    };
    auto atRayLeaf = [&](const T3DAABBNode* n) {
        return eachCut(n, [&](const double* cut) {
            if (!angleInSection(angleOf(cut[0], cut[1]), a, b))
                outside.push_back(T2DVECF{cut[0], cut[1]});
            if (!angleInSection(angleOf(cut[2], cut[3]), a, b))
                outside.push_back(T2DVECF{cut[2], cut[3]});
            return true;
        });
    };
    walkNodes(tree.root, enterRays, atRayLeaf);
    if (unsure)
        return EGapDecision::unsure;
    std::sort(outside.begin(), outside.end(),
              [](const T2DVECF& p, const T2DVECF& q) { return p.x < q.x || (p.x == q.x && p.y < q.y); });
    for (size_t k = 1; k < outside.size(); ++k)
        if (outside[k].x == outside[k - 1].x && outside[k].y == outside[k - 1].y)
            return EGapDecision::unsure;
    return EGapDecision::gap;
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
