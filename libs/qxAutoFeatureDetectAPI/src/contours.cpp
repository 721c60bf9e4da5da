/*
 * Finds two closed edge loops around a screw channel on a triangle mesh: a base ring across the
 * channel's axis and a bent ridge above it. The base ring comes from collecting level, evenly
 * distant edges, chaining them end to end in place and testing closed runs for roundness and
 * centring. The second search climbs in z from the stored base vertices and follows ridges through
 * traceEdge, so computeAbutmentBasis has to run first; with an empty base it does nothing. The
 * candidate array and its per-vertex index describe the same order and must change together.
 */
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <set>

#include "screwChannel.h"
#include "vecMath.h"

namespace ScrewChannelModule {

using afd::cross;
using afd::dot;
using afd::norm;
using afd::sub;
using afd::unit;

namespace {

// An edge with a direction: the walk reads x as its start and y as its end, and swaps the two when
// a chain enters it from the other side.
struct EdgeCandidate
{
    uint32_t x, y;
    float M;  // distance of the midpoint from the axis
};

// Axis line through C0 along a. Both methods give true lengths only while a has unit length; axial
// is signed, so a larger value lies further along a.
struct Frame
{
    Vec3f C0, a;
    float rmin;
    float distance(const Vec3f& p) const { return norm(cross(a, sub(p, C0))); }
    float axial(const Vec3f& p) const { return dot(sub(p, C0), a); }
};

// Ring test of a run: an ellipse fit across its principal plane and the centring value.
struct RunShape
{
    double residual;
    float axisDiff, centring;
};

// The points are flattened onto eigenvectors 1 and 2 about their mean before the ellipse is
// fitted. A fit with a negative A or C makes axisDiff NaN, which fails the caller's "less than"
// test.
RunShape shapeOf(const std::vector<Vec3f>& P, const Frame& fr)
{
    const afd::Covariance cov = afd::pointCovariance(P);
    const afd::Eigen3 eig = afd::eigenSymmetric3(cov.cov);
    std::vector<afd::Vec2f> plane;
    Vec3f lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Vec3f& p : P) {
        const Vec3f d = sub(p, cov.mean);
        plane.push_back({dot(d, eig.vector[1]), dot(d, eig.vector[2])});
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    const afd::EllipseFit el = afd::fitEllipse(plane);
    // Centring: the sine of the angle between C0 - X and the axis (0 for a box centre exactly on
    // C0, where d / |d| would not be a number), or, when smaller, the box centre's distance from
    // the axis. The sine alone measures a direction: a ring at C0's height whose box centre lay
    // a hair off the axis came out near 1 and counted as outside the channel.
    const Vec3f X = afd::scale(afd::add(lo, hi), 0.5f);
    const Vec3f d = sub(fr.C0, X);
    const float l = norm(d);
    // Adding d to the axis does not alter the product, since d crossed with itself is zero; what
    // remains is the unit direction crossed with the axis.
    const float sine = l > 0 ? norm(cross(afd::scale(d, 1 / l), afd::add(d, fr.a))) : 0.0f;
    // 1 / sqrt(A) and 1 / sqrt(C) are the half axes of A x^2 + C y^2 = 1, so a circle gives 0;
    // half axes of 2.00 and 1.98 give 0.02, too much for the caller's limit of 0.01.
    const float axisDiff = std::fabs(std::sqrt(1 / el.A) - std::sqrt(1 / el.C));
    return {el.residual, axisDiff, std::min(sine, fr.distance(X))};
}

// (W0, W1) ordered so that W0 lies to the right of s->t seen along the mean normal.
std::pair<uint32_t, uint32_t> orientWings(const TriMesh3& m, uint32_t w0, uint32_t w1, uint32_t s, uint32_t t)
{
    const Vec3f N = unit(afd::add(m.faceNormals[w0], m.faceNormals[w1]));
    const Vec3f r = cross(sub(m.vertices[t], m.vertices[s]), N);
    // The side is decided by where w1's third vertex lies, so the result does not depend on the
    // order in which the two faces came in. traceEdge relies on this to compare the same side from
    // edge to edge.
    if (dot(r, sub(m.vertices[m.thirdVertex(w1, s, t)], m.vertices[s])) < 0)
        std::swap(w0, w1);
    return {w0, w1};
}

// Maps the cosine between two face normals from -1..1 to 0..1: 1 for equal normals, 0.75 at 60
// degrees, 0.5 at a right angle, 0 for opposite ones. Staying non-negative lets the factors be
// multiplied into a score.
float normalMatch(const TriMesh3& m, uint32_t f, uint32_t g)
{
    return dot(m.faceNormals[f], m.faceNormals[g]) * 0.5f + 0.5f;
}

// Length-weighted mean convex bend: 0 flat, 0.5 a right-angled ridge.
float edginess(const MeshLoop& loop)
{
    const TriMesh3& m = *loop.mesh;
    float bent = 0, total = 0;
    for (size_t k = 1; k < loop.vertices.size(); ++k) {
        const uint32_t p = loop.vertices[k - 1], q = loop.vertices[k];
        const float l = norm(sub(m.vertices[q], m.vertices[p]));
        // A flat edge has the dihedral angle pi and a convex one more, so concave edges fall below
        // 0 and are clamped instead of cancelling ridges elsewhere. A loop of length 30 with 10 of
        // it at a right angle gives 10 * 0.5 / 30, about 0.17.
        bent += l * std::max(0.0f, m.dihedralAngle(p, q) / afd::kPi - 1);
        total += l;
    }
    return bent / total;
}

// Mesh edges off the channel that run round the axis at one distance from it, widest first;
// equal widths keep their order so runs repeat.
std::vector<EdgeCandidate> ringEdges(const TriMesh3& m, const std::vector<bool>& channelVertex, const Frame& fr)
{
    std::vector<EdgeCandidate> cand;
    for (uint32_t i = 0; i < m.vertices.size(); ++i) {
        if (channelVertex[i])
            continue;
        const Vec3f& pi = m.vertices[i];
        const float H = fr.distance(pi);
        for (uint32_t j : m.vertexNeighbours[i]) {
            // Takes an edge once, from its higher index. Leaving the loop here instead of skipping
            // needs the neighbour lists in ascending order.
            if (j >= i)
                break;
            const Vec3f& pj = m.vertices[j];
            const Vec3f e = unit(sub(pj, pi));
            // Both ends within 0.01 of the same axis distance, and the edge within about 0.9
            // degrees of perpendicular to the axis.
            if (std::fabs(H - fr.distance(pj)) < 0.01f && std::fabs(dot(e, fr.a)) < 0.015f)
                cand.push_back({i, j, fr.distance(afd::scale(afd::add(pi, pj), 0.5f))});
        }
    }
    std::stable_sort(cand.begin(), cand.end(), [](const EdgeCandidate& l, const EdgeCandidate& r) { return l.M > r.M; });
    return cand;
}

// The positions of the candidates at each of their two vertices, ascending, kept in step
// with the walk's swaps: the walk visits only the candidates at a chain's end, where a scan
// of all later candidates made it quadratic on a finely turned mesh.
class CandidatesAt
{
public:
    // Positions are appended in rising order, so the lists start out sorted. Turning a candidate
    // round needs no update here, as it is listed under both its vertices anyway.
    CandidatesAt(const std::vector<EdgeCandidate>& cand, size_t vertexCount) : at(vertexCount)
    {
        for (size_t r = 0; r < cand.size(); ++r) {
            at[cand[r].x].push_back(r);
            at[cand[r].y].push_back(r);
        }
    }
    const std::vector<size_t>& of(uint32_t v) const { return at[v]; }
    // The candidates at positions p and q (p holding a, q holding b) trade places.
    void swap(size_t p, size_t q, const EdgeCandidate& a, const EdgeCandidate& b)
    {
        const uint32_t vs[4] = {a.x, a.y, b.x, b.y};
        for (int i = 0; i < 4; ++i) {
            // A vertex shared by both candidates is handled once; a second pass would exchange the
            // positions back.
            if (std::find(vs, vs + i, vs[i]) != vs + i)
                continue;
            for (size_t& r : at[vs[i]])
                r = r == p ? q : r == q ? p : r;
            // The renaming can break the order that chainStraightest's binary search needs: with p
            // = 3 and q = 7, a list {3, 5} becomes {7, 5} and is sorted to {5, 7}.
            std::sort(at[vs[i]].begin(), at[vs[i]].end());
        }
    }

private:
    std::vector<std::vector<size_t>> at;
};

// Moves the later candidate that goes on from cand[k]'s end most nearly straight to k + 1
// (turned to start there, as is every later candidate that ends there); false when none
// goes on.
bool chainStraightest(const TriMesh3& m, std::vector<EdgeCandidate>& cand, CandidatesAt& index, size_t k)
{
    auto direction = [&](const EdgeCandidate& c) { return unit(sub(m.vertices[c.y], m.vertices[c.x])); };
    const uint32_t end = cand[k].y;
    const Vec3f dk = direction(cand[k]);
    // 0 can stand for "none" because the positions looked at are all greater than k, hence at
    // least 1.
    size_t best = 0;
    float bestDot = -1;
    const std::vector<size_t>& atEnd = index.of(end);
    // Starts behind k, so edges already used by this run or an earlier one are not picked again.
    for (auto it = std::upper_bound(atEnd.begin(), atEnd.end(), k); it != atEnd.end(); ++it) {
        const size_t r = *it;
        if (cand[r].y == end)
            std::swap(cand[r].x, cand[r].y);
        // On equal straightness the earlier position stays. An edge that doubles straight back
        // scores -1 and is not taken.
        const float d = dot(direction(cand[r]), dk);
        if (d > bestDot)
            best = r, bestDot = d;
    }
    if (best) {
        index.swap(k + 1, best, cand[k + 1], cand[best]);
        std::swap(cand[k + 1], cand[best]);
    }
    return best != 0;
}

}  // namespace

// The channel keeps the mesh's address, so the mesh must outlive it and stay in place.
ScrewChannel::ScrewChannel(const TriMesh3& onMesh, const Cylinder& first) : mesh(&onMesh), cylinders{first}
{
    abutmentBase.mesh = &onMesh;
}

bool ScrewChannel::acceptsCylinder(const Cylinder& c) const
{
    auto lineDistance = [](const Vec3f& x, const Vec3f& p, const Vec3f& a) { return norm(cross(a, sub(x, p))); };
    const Vec3f ac = c.axis(), pc = c.centre();
    const float rc = c.radius();
    for (const Cylinder& m : cylinders) {
        const Vec3f am = m.axis(), pm = m.centre();
        const float rm = m.radius();
        if (std::fabs(dot(am, ac)) > 0.975f && rm >= lineDistance(pc, pm, am) + rc)
            return true;
        if (std::fabs(dot(ac, am)) > 0.975f && rc >= lineDistance(pm, pc, ac) + rm)
            return true;
    }
    return false;
}

// Candidates g to k form the current run, each starting where the one before ends. A run that
// closes with at least 10 edges is judged as a ring; whether it passes or not, and also when a
// chain finds no continuation, the next run starts at k + 1.
void ScrewChannel::computeAbutmentBasis()
{
    if (cylinders.empty()) {
        std::printf("Error computing abutment basis contour: Screw channel undefined.\n");
        return;
    }
    std::printf("~~ Start Abutment Basis Computation ~~\n");
    const TriMesh3& m = *mesh;
    std::vector<bool> channelVertex(m.vertices.size(), false);
    // The axis comes from the first cylinder alone, while the radius limit is the smallest over
    // all of them.
    Frame fr{cylinders[0].centre(), cylinders[0].axis(), FLT_MAX};
    for (const Cylinder& c : cylinders) {
        fr.rmin = std::min(fr.rmin, c.radius());
        for (uint32_t f : c.faces)
            for (uint32_t v : {m.triangles[f].a, m.triangles[f].b, m.triangles[f].c})
                channelVertex[v] = true;
    }

    std::vector<EdgeCandidate> cand = ringEdges(m, channelVertex, fr);
    CandidatesAt index(cand, m.vertices.size());
    bool stored = false;
    size_t gs = 0, ks = 0, g = 0;
    for (size_t k = 0; k < cand.size(); ++k) {
        if (cand[k].y == cand[g].x && k - g + 1 >= 10) {
            std::vector<Vec3f> P;
            // Taking the start vertices lists each edge of the closed run once, without repeating
            // the closing vertex.
            for (size_t r = g; r <= k; ++r)
                P.push_back(m.vertices[cand[r].x]);
            const RunShape sh = shapeOf(P, fr);
            if (sh.axisDiff < 0.01f) {  // a degenerate fit (NaN) is no ring either
                const float radius = cand[g].M, z = fr.axial(m.vertices[cand[g].x]);
                std::printf("Loop from %d to %d, radius %f, z %f, ellipse residual %f, axisDiff %f\n", int(g), int(k),
                            double(radius), double(z), sh.residual, double(sh.axisDiff));
                // The allowed offset is 5% of the smallest channel radius, 0.06 for a radius of
                // 1.2. Written as a negation so that a NaN also counts as outside.
                if (!(sh.centring < 0.05f * fr.rmin)) {
                    std::printf("Loop center outside screwchannel.\n");
                } else if (!stored) {
                    stored = true, gs = g, ks = k;
                } else if (cand[gs].M - 0.01f > cand[g].M) {
                    // The candidates began sorted widest first, so once a ring is narrower than
                    // the stored one by more than 0.01 the search ends.
                    break;
                } else if (fr.axial(m.vertices[cand[gs].x]) > z) {
                    // Among rings of about the same width, the one lower along the axis replaces
                    // the stored one.
                    std::printf("Found lower loop from %d to %d, radius %f, z %f\n", int(g), int(k), double(radius),
                                double(z));
                    gs = g, ks = k;
                }
            }
            g = k + 1;
            continue;
        }
        if (k + 1 >= cand.size())
            break;
        if (!chainStraightest(m, cand, index, k))
            g = k + 1;
    }
    if (!stored)
        return;
    // Positions gs to ks still hold the ring, because later steps of the walk move and turn only
    // candidates behind their own k. The last y equals the first x, so a ring of 10 edges gives 11
    // vertices with the first repeated at the end.
    abutmentBase.vertices.push_back(cand[gs].x);
    for (size_t r = gs; r <= ks; ++r)
        abutmentBase.vertices.push_back(cand[r].y);
}

// From a base vertex it steps to the highest neighbour by mesh z, not along the axis, and traces
// all edges leaving the vertices it reaches. The first start vertex that yields any closed loop
// decides the outcome, even if its best loop is then rejected; later ones are tried only while
// none closes.
void ScrewChannel::computeEmergenceContour()
{
    const TriMesh3& m = *mesh;
    auto z = [&](uint32_t v) { return m.vertices[v].z; };
    auto onBoundary = [&](uint32_t v) {
        for (const Cylinder& c : cylinders)
            for (const MeshLoop* loop : {&c.upperBoundary, &c.lowerBoundary})
                if (std::find(loop->vertices.begin(), loop->vertices.end(), v) != loop->vertices.end())
                    return true;
        return false;
    };
    struct Winner
    {
        MeshLoop loop;
        float edginess;
    };
    for (size_t n = 0; n < abutmentBase.vertices.size(); ++n) {
        const uint32_t s0 = abutmentBase.vertices[n];
        std::printf("\nStartig Point #%d:  %d,  z = %.3f\n", int(n), int(s0), double(z(s0)));
        std::vector<uint32_t> path;
        std::vector<Winner> winners;
        uint32_t c = s0;
        for (int step = 0; step < 500; ++step) {
            const float zprev = z(c);
            if (m.vertexNeighbours[c].empty())
                break;
            uint32_t up = m.vertexNeighbours[c].front();
            for (uint32_t nb : m.vertexNeighbours[c])
                if (z(nb) > z(up))
                    up = nb;
            c = up;
            path.push_back(c);
            std::printf("vRoot: %d,  z = %.3f", int(c), double(z(c)));
            // Ends the climb on returning to the vertex of two steps ago, which happens between
            // equally high neighbours, on a step down from a peak, or at the edge of a cylinder.
            // No loops are traced at that last vertex.
            if ((path.size() >= 3 && c == path[path.size() - 3]) || zprev > z(c) || onBoundary(c))
                break;
            std::vector<Winner> closed;
            for (uint32_t nb : m.vertexNeighbours[c]) {
                MeshLoop L = traceEdge(m, c, nb);
                if (L.isClosed()) {
                    const float e = edginess(L);
                    closed.push_back({std::move(L), e});
                }
            }
            if (!closed.empty()) {
                std::stable_sort(closed.begin(), closed.end(),
                                 [](const Winner& l, const Winner& r) { return l.edginess > r.edginess; });
                std::printf(" -> closed with edginess %.3f", double(closed.front().edginess));
                // Keeps one loop per climbed vertex, the most sharply bent.
                winners.push_back(std::move(closed.front()));
            }
            std::printf("\n");
        }
        if (winners.empty())
            continue;
        const Winner* best = &winners.front();
        for (const Winner& w : winners)
            if (w.edginess > best->edginess)
                best = &w;
        std::printf("\nbest emergence contour candidate edginess: %.3f ->", double(best->edginess));
        // 0.05 corresponds to a mean convex bend of 9 degrees (0.05 * 180) over the loop's length.
        if (best->edginess > 0.05f) {
            emergenceProfile.push_back(best->loop);
            std::printf(" accepted!\n");
        } else {
            std::printf(" DISCARED!\n");
        }
        return;
    }
}

// Extends the edge s->t one vertex at a time, choosing the edge that goes on straightest with
// similar faces on both sides. The loop is closed when its last vertex is s again; any early stop
// returns the open part, and a first edge without exactly two faces returns no vertices.
MeshLoop traceEdge(const TriMesh3& m, uint32_t s, uint32_t t)
{
    MeshLoop loop;
    loop.mesh = &m;
    const std::vector<uint32_t> wings = m.edgeFaces(s, t);
    if (wings.size() != 2) {
        std::printf(" > Error: Couldn't trace edge, edge has %zd wing faces.\n", wings.size());
        return loop;
    }
    loop.vertices = {s, t};
    auto [W0, W1] = orientWings(m, wings[0], wings[1], s, t);
    std::set<uint32_t> visited{s, t};
    for (int steps = 1; loop.vertices.back() != s;) {
        const uint32_t mid = loop.vertices.back(), prev = loop.vertices[loop.vertices.size() - 2];
        std::set<uint32_t> candidates;
        for (uint32_t f : m.vertexFaces[mid]) {
            // Leaving out the two faces beside the last edge drops vertices that are reachable
            // only through them, so the trace looks ahead instead of folding back along its wings.
            if (f == W0 || f == W1)
                continue;
            for (uint32_t v : {m.triangles[f].a, m.triangles[f].b, m.triangles[f].c})
                if (v != mid && v != prev)
                    candidates.insert(v);
        }
        const Vec3f along = unit(sub(m.vertices[mid], m.vertices[prev]));
        uint32_t best = afd::kNone;
        float bestScore = -1;
        std::pair<uint32_t, uint32_t> bestPair;
        for (uint32_t b : candidates) {
            const std::vector<uint32_t> ef = m.edgeFaces(mid, b);
            if (ef.size() != 2)
                continue;
            const float straight = dot(unit(sub(m.vertices[b], m.vertices[mid])), along) * 0.5f + 0.5f;
            const auto pair = orientWings(m, ef[0], ef[1], mid, b);
            // Product of three values in 0..1: right wing, straightness, left wing. One poor
            // factor is enough to sink it: 0.9 * 0.8 * 0.9 = 0.65 goes on, while 0.8 * 0.75 * 0.8
            // = 0.48 falls under the 0.5 limit below.
            const float score = normalMatch(m, pair.first, W0) * straight * normalMatch(m, pair.second, W1);
            if (score > bestScore)
                best = b, bestScore = score, bestPair = pair;
        }
        if (best == afd::kNone || bestScore < 0.5f)
            break;
        // Running into its own path anywhere but at s would circle without ever closing, so the
        // trace ends open.
        if (visited.count(best) && best != s)
            break;
        loop.vertices.push_back(best);
        visited.insert(best);
        // The chosen edge's wings become the reference for the next step, which lets the surface
        // turn gradually along the ridge.
        W0 = bestPair.first, W1 = bestPair.second;
        // steps counts the edges so far, starting with s->t, so a trace ends at 2000 edges.
        if (++steps >= 2000)
            break;
    }
    return loop;
}

}  // namespace ScrewChannelModule
