#include "stripWalk.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <unordered_map>
#include <unordered_set>

#include "vecMath.h"

namespace afd {

namespace {

bool hasCorner(const TriMesh3& m, uint32_t f, uint32_t v)
{
    const TriMesh3::Triangle& t = m.triangles[f];
    return t.a == v || t.b == v || t.c == v;
}

bool badlyShaped(const TriMesh3& m, uint32_t f)
{
    const TriMesh3::Triangle& t = m.triangles[f];
    const AngleTriple a = triangleAngles(m.vertices[t.a], m.vertices[t.b], m.vertices[t.c]);
    return a.smallest * kDegPerRad < 2 || a.largest * kDegPerRad > 178;
}

// A dihedral angle held to [0, 2 pi]; an edge without two faces counts as 2 pi.
float clampedDihedral(const TriMesh3& m, uint32_t u, uint32_t v)
{
    const float a = m.dihedralAngle(u, v);
    return std::isnan(a) ? kTwoPi : std::clamp(a, 0.0f, kTwoPi);
}

float turn(float a, float b)
{
    const float d = std::fabs(a - b);
    return d > kPi ? kTwoPi - d : d;
}

Vec3f midpoint(const TriMesh3& m, std::pair<uint32_t, uint32_t> e)
{
    return scale(add(m.vertices[e.first], m.vertices[e.second]), 0.5f);
}

// Midpoint of the edge by which the walk entered cur from prev.
Vec3f entryMidpoint(const TriMesh3& m, uint32_t prev, uint32_t cur)
{
    Vec3f mid{};
    const TriMesh3::Triangle& ct = m.triangles[cur];
    for (uint32_t c : {ct.a, ct.b, ct.c})
        if (hasCorner(m, prev, c))
            mid = add(mid, m.vertices[c]);
    return scale(mid, 0.5f);
}

// A choice that bends a line's run of dihedral angles sharply weighs less. Taking u
// extends line B, so u (weight L) answers for B's continuity and v (M) for A's.
void weighContinuity(const TriMesh3& m, const std::vector<uint32_t>& A, const std::vector<uint32_t>& B, uint32_t G,
                     float& L, float& M)
{
    const float a1 = clampedDihedral(m, A.end()[-1], A.end()[-2]);
    const float a2 = clampedDihedral(m, B.end()[-1], B.end()[-2]);
    const float a3 = clampedDihedral(m, A.back(), G), a4 = clampedDihedral(m, B.back(), G);
    const float dA = turn(a3, a1), dB = turn(a4, a2);
    if (std::max(dA, dB) < kPi / 2) {
        float fu = 1 - dB * 0.15915494f, fv = 1 - dA * 0.15915494f;
        if (std::isnan(fu) || std::isnan(fv))
            fu = fv = 1;
        L *= fu;
        M *= fv;
    }
}

// A choice whose apex lies far outside the strip's width (PA to PB, across the
// walk's direction) weighs less.
void weighWidth(const TriMesh3& m, const Vec3f& PA, const Vec3f& PB, uint32_t apexU, uint32_t apexV,
                const Vec3f& direction, float& L, float& M)
{
    const float width = norm(sub(PA, PB));
    if (apexU == kNone || apexV == kNone || !(double(width) > 0.0001))
        return;
    auto lineDist = [&](const Vec3f& X, const Vec3f& P0) { return norm(cross(sub(X, P0), direction)); };
    auto widthFactor = [&](uint32_t apex) {
        const Vec3f& X = m.vertices[apex];
        const float t = std::min(1.0f, (std::max(lineDist(X, PA), lineDist(X, PB)) - width) / (2 * width));
        return 0.5f * (1 - std::max(0.0f, t)) + 0.5f;
    };
    L *= widthFactor(apexU);
    M *= widthFactor(apexV);
}

// The walk came back to its first face: both lines end where they began.
StripWalk closed(StripWalk w, float quality)
{
    if (!w.lineA.isClosed())
        w.lineA.vertices.push_back(w.lineA.vertices.front());
    if (!w.lineB.isClosed())
        w.lineB.vertices.push_back(w.lineB.vertices.front());
    w.quality = quality;
    return w;
}

StripWalk failed(const TriMesh3& m)
{
    StripWalk w;
    w.lineA.mesh = w.lineB.mesh = &m;
    return w;
}

}  // namespace

StripWalk walkStrip(const TriMesh3& mesh, const std::vector<bool>& excluded, uint32_t face1, uint32_t face2)
{
    const TriMesh3& m = mesh;
    // The strip's own faces beside the excluded flags, which are only read: a copy of flags over
    // the whole mesh for every walk made the search quadratic in the faces (a relief of square
    // columns, 1.1 million triangles with a crease at every column edge, took 34 s in the test
    // build).
    std::unordered_set<uint32_t> own{face1, face2};
    auto visited = [&](uint32_t f) { return (f < excluded.size() && excluded[f]) || own.count(f) > 0; };
    StripWalk w;
    w.faces = {face1, face2};
    const auto [p, q] = m.sharedEdge(face1, face2);
    w.lineA.mesh = w.lineB.mesh = &m;
    w.lineA.vertices = {p};
    w.lineB.vertices = {q};
    std::vector<uint32_t>& A = w.lineA.vertices;
    std::vector<uint32_t>& B = w.lineB.vertices;

    uint32_t prev = face1, cur = face2;
    Vec3f normalAvg = m.faceNormals[face1], directionAvg, entryMid;
    float qualitySum = 0;
    int steps = 0;
    for (int i = 0; i < 10000; ++i) {
        std::vector<uint32_t> cand = m.faceNeighbours(cur);
        cand.erase(std::remove(cand.begin(), cand.end(), prev), cand.end());
        if (cand.empty())
            return failed(m);
        uint32_t u = cand[0], v = cand.size() > 1 ? cand[1] : cand[0];
        if (hasCorner(m, u, B.back()) && hasCorner(m, v, A.back()))
            std::swap(u, v);
        const uint32_t G = m.thirdVertex(cur, A.back(), B.back());
        if (G == kNone)
            return failed(m);
        if ((u != face1 && own.count(u)) || (v != face1 && own.count(v)))
            return failed(m);  // the strip runs into itself

        const Vec3f prevMid = entryMid;
        entryMid = entryMidpoint(m, prev, cur);
        const Vec3f& nCur = m.faceNormals[cur];
        normalAvg = unit(add(normalAvg, nCur));

        float L = std::max(0.5f, 0.5f * dot(normalAvg, m.faceNormals[u]) + 0.5f);
        float M = std::max(0.5f, 0.5f * dot(normalAvg, m.faceNormals[v]) + 0.5f);
        float sideU = 0, sideV = 0;
        if (i >= 1) {
            directionAvg = unit(add(directionAvg, unit(sub(entryMid, prevMid))));
            const auto eu = m.sharedEdge(cur, u), ev = m.sharedEdge(cur, v);
            const Vec3f dU = unit(sub(midpoint(m, eu), entryMid)), dV = unit(sub(midpoint(m, ev), entryMid));
            const Vec3f side = unit(cross(directionAvg, normalAvg));
            sideU = 0.5f * dot(side, unit(cross(dU, nCur))) + 0.5f;
            sideV = 0.5f * dot(side, unit(cross(dV, nCur))) + 0.5f;
            L *= sideU;
            M *= sideV;

            if (A.size() >= 2 && B.size() >= 2 && !badlyShaped(m, u) && !badlyShaped(m, v))
                weighContinuity(m, A, B, G, L, M);
            weighWidth(m, m.vertices[A.back()], m.vertices[B.back()], m.thirdVertex(u, eu.first, eu.second),
                       m.thirdVertex(v, ev.first, ev.second), directionAvg, L, M);
        }

        const uint32_t chosen = L > M ? u : v;
        qualitySum += chosen == u ? sideU : sideV;
        ++steps;
        if (chosen != face1 && visited(chosen))
            return failed(m);  // an excluded face or one of this strip
        if (hasCorner(m, chosen, A.back()))
            B.push_back(G);
        else
            A.push_back(G);
        if (chosen == face1)
            return closed(std::move(w), qualitySum / float(std::max(steps, 1)));
        w.faces.push_back(chosen);
        own.insert(chosen);
        prev = cur;
        cur = chosen;
    }
    return failed(m);
}

BoundedRegion growBoundedRegion(const TriMesh3& mesh, uint32_t start, const MeshLoop& lineA, const MeshLoop& lineB,
                                float centreX, float centreY, float radius)
{
    std::unordered_map<uint32_t, std::vector<std::pair<uint32_t, uint32_t>>> lineEdges;
    for (const MeshLoop* line : {&lineA, &lineB}) {
        if (line->vertices.size() == 1)
            continue;
        for (size_t k = 1; k < line->vertices.size(); ++k) {
            const uint32_t x = line->vertices[k - 1], y = line->vertices[k];
            for (uint32_t f : mesh.edgeFaces(x, y))
                lineEdges[f].push_back({x, y});
        }
    }
    auto isLineEdge = [&](uint32_t f, uint32_t x, uint32_t y) {
        const auto it = lineEdges.find(f);
        if (it == lineEdges.end())
            return false;
        for (const auto& e : it->second)
            if ((e.first == x && e.second == y) || (e.first == y && e.second == x))
                return true;
        return false;
    };
    BoundedRegion r;
    std::vector<bool> in(mesh.triangles.size(), false);
    r.faces.push_back(start);
    in[start] = true;
    std::deque<uint32_t> queue{start};
    while (!queue.empty()) {
        const uint32_t t = queue.front();
        queue.pop_front();
        const TriMesh3::Triangle& tr = mesh.triangles[t];
        const uint32_t edges[3][2] = {{tr.a, tr.b}, {tr.b, tr.c}, {tr.c, tr.a}};
        for (const auto& e : edges) {
            if (isLineEdge(t, e[0], e[1]))
                continue;
            const uint32_t K = mesh.edgeNeighbour(t, e[0], e[1]);
            if (K == kNone) {
                r.borderReached = true;
                continue;
            }
            if (in[K])
                continue;
            const Vec3f g = mesh.faceCentroid(K);
            const float dx = g.x - centreX, dy = g.y - centreY;
            if (radius * radius > dx * dx + dy * dy) {
                r.faces.push_back(K);
                in[K] = true;
                queue.push_back(K);
            }
        }
    }
    return r;
}

float upwardArea(const TriMesh3& mesh, const std::vector<uint32_t>& faces)
{
    // Summed in face-index order, not in the order a region was grown: the same faces then give
    // the same sum. A line that does not cut the mesh in two (a rim round a bored abutment) has
    // one region on both sides, and the order alone made rounding pick the other line.
    std::vector<uint32_t> ordered(faces);
    std::sort(ordered.begin(), ordered.end());
    float sum = 0;
    for (uint32_t f : ordered) {
        const TriMesh3::Triangle& t = mesh.triangles[f];
        const Vec3f &A = mesh.vertices[t.a], &B = mesh.vertices[t.b], &C = mesh.vertices[t.c];
        const float a = (B.x - A.x) * (C.y - A.y) - (C.x - A.x) * (B.y - A.y);
        if (a > 0)
            sum += a;
    }
    return sum;
}

TracedLoop traceLoop(const TriMesh3& mesh, const MeshLoop& lineA, const MeshLoop& lineB)
{
    bool border = false;
    auto regionBeside = [&](const MeshLoop& line) {
        const Vec3f c = line.centroid();
        std::vector<std::vector<uint32_t>> grown;
        if (line.vertices.size() >= 2)
            for (uint32_t d : mesh.edgeFaces(line.vertices[0], line.vertices[1])) {
                BoundedRegion r = growBoundedRegion(mesh, d, lineA, lineB, c.x, c.y, 18);
                border = border || r.borderReached;
                grown.push_back(std::move(r.faces));
            }
        if (grown.empty())
            return std::vector<uint32_t>{};
        if (grown.size() == 1)
            return grown[0];
        return grown[0].size() > grown[1].size() ? grown[0] : grown[1];
    };
    std::vector<uint32_t> regionA = regionBeside(lineA), regionB = regionBeside(lineB);
    if (border)
        return {lineB.length() > lineA.length() ? &lineA : &lineB, {}};
    if (upwardArea(mesh, regionB) > upwardArea(mesh, regionA))
        return {&lineA, std::move(regionA)};
    return {&lineB, std::move(regionB)};
}

}  // namespace afd
