/*
 * Finds closed loops along sharp convex creases of a mesh. Neighbouring face pairs are scored by
 * the dihedral angles around them, and the best are walked into strips first. One border line of
 * an accepted strip becomes a candidate, and the strip's faces are then closed to later walks
 * through a shared set of flags. The candidates are thinned against one another, then against the
 * screw channels, and the survivors are labelled 1 or 2. The boundary loops of the channels'
 * cylinders must already be computed, since both the flags and the channel heights come from them.
 */
#include "prepLines.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "vecMath.h"

namespace afd {

namespace {

// Both comparisons are false for NaN, so a triangle whose angles cannot be computed is rejected
// along with slivers.
bool wellShaped(const TriMesh3& m, uint32_t f)
{
    const TriMesh3::Triangle& t = m.triangles[f];
    const AngleTriple a = triangleAngles(m.vertices[t.a], m.vertices[t.b], m.vertices[t.c]);
    return a.smallest * kDegPerRad >= 2 && a.largest * kDegPerRad <= 178;
}

// Radius of the smallest ball about c that holds the loop's vertices; 0 for an empty loop.
float reach(const MeshLoop& loop, const Vec3f& c)
{
    float r = 0;
    for (uint32_t v : loop.vertices)
        r = std::max(r, norm(sub(loop.mesh->vertices[v], c)));
    return r;
}

// Mean closeness of the loop's edges to a right angle (1 at 90 and 270 degrees, 0 flat).
float smoothness(const TriMesh3& m, const std::vector<uint32_t>& v)
{
    float sum = 0;
    for (size_t i = 1; i < v.size(); ++i) {
        // At 3 pi / 2, d / kTwoPi is 0.75, the inner difference is 0 and the edge adds 1; at pi it
        // is 0.25 and the edge adds 0. A NaN angle makes the whole mean NaN, which the caller's
        // comparison rejects.
        const float d = m.dihedralAngle(v[i], v[i - 1]);
        sum += 1 - 4 * std::fabs(0.25f - std::fabs(0.5f - d / kTwoPi));
    }
    return sum / float(v.size() - 1);
}

bool shareFace(std::vector<uint32_t> a, std::vector<uint32_t> b)
{
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    std::vector<uint32_t> both;
    std::set_intersection(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(both));
    return !both.empty();
}

}  // namespace

// At 3 pi / 4 the result is 0.5. A NaN angle gives 0, because std::min returns its first argument
// when the comparison fails; swapping the arguments would let NaN through to the score.
float flatness(float a)
{
    return 1 - std::min(1.0f, 2 * std::fabs(a / kPi - 1));
}

// Peaks at 3 pi / 2 and falls linearly on both sides: 5 pi / 4 gives 4 * 0.125, hence 0.5. NaN
// gives 0 as in flatness.
float sharpness(float a)
{
    return 1 - std::min(1.0f, 4 * std::fabs(a / kTwoPi - 0.75f));
}

std::vector<StartPair> findStartPairs(const TriMesh3& mesh)
{
    std::vector<StartPair> pairs;
    const uint32_t F = uint32_t(mesh.triangles.size());
    for (uint32_t e = 0; e < F; e += 41) {
        const std::vector<uint32_t> nb = mesh.faceNeighbours(e);
        if (nb.size() != 3 || !wellShaped(mesh, e))
            continue;
        for (uint32_t f : nb) {
            // Keeping e below f lists a pair at most once, even when both faces are sampled.
            if (f <= e || !wellShaped(mesh, f))
                continue;
            const auto [H, G] = mesh.sharedEdge(e, f);
            const uint32_t e3 = mesh.thirdVertex(e, H, G), f3 = mesh.thirdVertex(f, H, G);
            const float aHG = mesh.dihedralAngle(H, G), aHe = mesh.dihedralAngle(H, e3),
                        aGe = mesh.dihedralAngle(G, e3), aHf = mesh.dihedralAngle(H, f3),
                        aGf = mesh.dihedralAngle(G, f3);
            // The two faces form the quad H, e3, G, f3. M1 takes H-e3 and G-f3, which are opposite
            // sides, as the creases and wants the other two sides and the diagonal flat; M2 swaps
            // the roles. One perfect crease with everything else flat scores 0.5 and passes the
            // 0.4 limit; a flat patch scores 0.
            const float M1 = (sharpness(aGf) + sharpness(aHe)) * 0.5f * flatness(aGe) * flatness(aHf) * flatness(aHG);
            const float M2 = (sharpness(aHf) + sharpness(aGe)) * 0.5f * flatness(aHe) * flatness(aGf) * flatness(aHG);
            const float score = std::max(M1, M2);
            if (score > 0.4f)
                pairs.push_back({e, f, score});
        }
    }
    // Equal scores keep the order found, so runs repeat.
    std::stable_sort(pairs.begin(), pairs.end(), [](const StartPair& l, const StartPair& r) { return l.score > r.score; });
    return pairs;
}

std::vector<MeshLoop> findLoops(const TriMesh3& mesh, const std::vector<ScrewChannelModule::ScrewChannel>& channels)
{
    const std::vector<StartPair> pairs = findStartPairs(mesh);
    // Faces touching a vertex of a cylinder's boundary loop are closed from the start, so no strip
    // runs along a bore's rim.
    std::vector<bool> excluded(mesh.triangles.size(), false);
    for (const auto& ch : channels)
        for (const auto& c : ch.cylinders)
            for (const MeshLoop* loop : {&c.upperBoundary, &c.lowerBoundary})
                for (uint32_t v : loop->vertices)
                    for (uint32_t f : mesh.vertexFaces[v])
                        excluded[f] = true;

    std::vector<LoopCandidate> candidates;
    auto bothClosed = [](const StripWalk& w) { return w.lineA.isClosed() && w.lineB.isClosed(); };
    for (const StartPair& sp : pairs) {
        if (excluded[sp.e] || excluded[sp.f])
            continue;
        // Depends on the pair order: better pairs claim their faces first. A rejected strip sets
        // no flags, so its faces stay open to later pairs.
        StripWalk w = walkStrip(mesh, excluded, sp.e, sp.f);
        if (!bothClosed(w))
            w = walkStrip(mesh, excluded, sp.f, sp.e);
        if (!bothClosed(w) || w.quality < 0.98f)
            continue;
        TracedLoop t = traceLoop(mesh, w.lineA, w.lineB);
        if (t.line->vertices.size() < 3)
            continue;
        if (smoothness(mesh, t.line->vertices) >= 0.1f) {  // NaN fails
            // t.line points at lineA or lineB inside w, so the loop is copied here while w is
            // still alive.
            candidates.push_back({*t.line, std::move(t.region)});
            for (uint32_t f : w.faces)
                excluded[f] = true;
        }
    }
    candidates = removeOverlappingLoops(std::move(candidates));
    if (!channels.empty())
        candidates = filterByScrewChannels(channels, std::move(candidates));
    std::vector<MeshLoop> loops;
    for (LoopCandidate& c : candidates) {
        // An empty region would make classifyLoop divide by zero. It arises when the growth
        // reached the mesh border, and such a loop gets kind 1.
        c.loop.kind = c.region.empty() ? 1 : classifyLoop(mesh, c.loop, c.region);
        loops.push_back(std::move(c.loop));
    }
    return loops;
}

// Only A's own radius is tested, so a pair may qualify from one side and not from the other; both
// orders are tried while both loops remain. With regions of 500 and 300 faces that share a face,
// the loop with 300 stays. Ties drop B. An empty region shares no face and has area 0, so its loop
// beats a neighbour with positive upward area.
std::vector<LoopCandidate> removeOverlappingLoops(std::vector<LoopCandidate> candidates)
{
    const size_t n = candidates.size();
    std::vector<bool> kept(n, true);
    for (size_t a = 0; a < n; ++a) {
        if (!kept[a])
            continue;
        const LoopCandidate& A = candidates[a];
        const Vec3f c = A.loop.centroid();
        const float r = reach(A.loop, c);
        for (size_t b = 0; b < n && kept[a]; ++b) {
            if (b == a || !kept[b])
                continue;
            const LoopCandidate& B = candidates[b];
            const Vec3f d = sub(B.loop.centroid(), c);
            // Written as a negation so that a NaN distance counts as not overlapping.
            if (!(r * r > dot(d, d)))
                continue;
            bool dropA;
            if (shareFace(A.region, B.region))
                dropA = A.region.size() > B.region.size();
            else
                dropA = upwardArea(*A.loop.mesh, A.region) > upwardArea(*B.loop.mesh, B.region);
            kept[dropA ? a : b] = false;
        }
    }
    std::vector<LoopCandidate> out;
    for (size_t k = 0; k < n; ++k)
        if (kept[k])
            out.push_back(std::move(candidates[k]));
    return out;
}

std::vector<LoopCandidate> filterByScrewChannels(const std::vector<ScrewChannelModule::ScrewChannel>& channels,
                                                 std::vector<LoopCandidate> candidates)
{
    struct Around
    {
        Vec3f o, d;
        float rMax, ref;
        size_t best;
    };
    constexpr size_t none = SIZE_MAX;
    std::vector<Around> around;
    for (const auto& ch : channels) {
        if (ch.cylinders.empty())
            continue;
        float rMax = -FLT_MAX;
        for (const auto& c : ch.cylinders)
            rMax = std::max(rMax, c.radius());
        const auto& last = ch.cylinders.back();
        const MeshLoop& loop = last.lowerBoundary.vertices.empty() ? last.upperBoundary : last.lowerBoundary;
        float zs = 0;
        for (uint32_t v : loop.vertices)
            zs += ch.mesh->vertices[v].z;
        // The reference height is the mean z of the last cylinder's lower boundary, or of its
        // upper one when there is no lower; without either it is 0. The stack is sorted highest
        // first, so the last cylinder is the lowest.
        around.push_back({ch.cylinders[0].centre(), ch.cylinders[0].axis(), rMax,
                          zs / float(std::max<size_t>(loop.vertices.size(), 1)), none});
    }
    std::vector<LoopCandidate> out;
    for (size_t k = 0; k < candidates.size(); ++k) {
        const Vec3f c = candidates[k].loop.centroid();
        const float R = reach(candidates[k].loop, c);
        bool matched = false;
        for (Around& ch : around) {
            // For a unit axis, the norm of the cross product is the centroid's distance from the
            // axis line. A loop of reach 3 and a channel of radius 1.5 match at distance 4, since
            // 4.5 > 4.
            if (!(R + ch.rMax > norm(cross(ch.d, sub(c, ch.o)))))
                continue;
            // Lowering ref makes later loops beat the current best. From ref 10, heights 8, 9 and
            // 5 select the first, pass over the second and end with the third. Matched loops that
            // lose are dropped, and a loop is claimed by the first channel it matches.
            if (ch.ref > c.z)
                ch.best = k, ch.ref = c.z;
            matched = true;
            break;
        }
        if (!matched)
            out.push_back(candidates[k]);
    }
    for (const Around& ch : around)
        if (ch.best != none)
            out.push_back(candidates[ch.best]);
    return out;
}

// Needs a non-empty region, as its size is a divisor. A face is steep when its normal leans more
// than 60 degrees from the z axis.
int32_t classifyLoop(const TriMesh3& mesh, const MeshLoop& loop, const std::vector<uint32_t>& region)
{
    size_t steep = 0;
    for (uint32_t f : region)
        if (std::fabs(mesh.faceNormals[f].z) < 0.5f)
            ++steep;
    const float fraction = float(steep) / float(region.size());
    float zMax = -FLT_MAX, dMin = FLT_MAX;
    const Vec3f c = loop.centroid();
    for (uint32_t v : loop.vertices) {
        const Vec3f& p = mesh.vertices[v];
        zMax = std::max(zMax, p.z);
        dMin = std::min(dMin, std::hypot(p.x - c.x, p.y - c.y));
    }
    float sum = 0, total = 0;
    // Weights fall to 1/e at a quarter of dMin from the centroid and to e^-16 at dMin, so the
    // height is judged near the middle of the loop.
    const float spread = (0.25f * dMin) * (0.25f * dMin);
    for (uint32_t f : region) {
        const Vec3f g = mesh.faceCentroid(f);
        const float w = std::exp(-((g.x - c.x) * (g.x - c.x) + (g.y - c.y) * (g.y - c.y)) / spread);
        sum += (g.z - zMax) * w;
        total += w;
    }
    // A total weight below 1 is not divided out, which shrinks the height towards 0 but keeps its
    // sign.
    const float height = sum / std::max(total, 1.0f);
    return fraction > 0.3f && height > 0 && 2 * dMin > 2 ? 1 : 2;
}

}  // namespace afd
