#include "cylinderFit.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <unordered_map>

#include "vecMath.h"

namespace ScrewChannelModule {

using afd::add;
using afd::dot;
using afd::scale;
using afd::sub;

namespace {

Vec3f column(const Mat4& m, int c)
{
    return {m[size_t(c)], m[size_t(4 + c)], m[size_t(8 + c)]};
}

// Membership in a face list, tested once per edge or per mesh face: a sorted copy searched by
// bisection, as a scan of a bore wall of many thousand faces per test made the fit quadratic.
class FaceList
{
public:
    explicit FaceList(std::vector<uint32_t> faces) : sorted(std::move(faces))
    {
        std::sort(sorted.begin(), sorted.end());
    }
    bool contains(uint32_t f) const { return std::binary_search(sorted.begin(), sorted.end(), f); }

private:
    std::vector<uint32_t> sorted;
};

}  // namespace

Vec3f Cylinder::axis() const
{
    Vec3f a = column(frame, 0);
    const float l = std::sqrt(dot(a, a));
    a = scale(a, 1 / l);
    return a.z < 0 ? scale(a, -1) : a;
}

float Cylinder::radius() const
{
    const Vec3f c = column(frame, 1);
    return std::sqrt(dot(c, c));
}

Vec3f Cylinder::centre() const
{
    return column(frame, 3);
}

float Cylinder::axialCoordinate(const Vec3f& p) const
{
    return afd::transformPoint(afd::inverse(frame), p)[0];
}

float Cylinder::q(const Vec3f& p) const
{
    // Taken about the centre, where the quadric's linear terms vanish: expanded about the
    // origin, the terms of a wall some way off cancel in float (a bore 1000 units from the axis
    // z came out up to 0.1 off its own surface and lost its faces).
    const float* Q = quadric;
    const Vec3f d = sub(p, centre());
    return Q[0] * d.x * d.x + Q[4] * d.y * d.y + Q[7] * d.z * d.z +
           2 * (Q[1] * d.x * d.y + Q[2] * d.x * d.z + Q[5] * d.y * d.z);
}

float Cylinder::surfaceOffset(const Vec3f& p) const
{
    return std::sqrt(q(p)) - 1;
}

void removeIsolatedTriangles(std::vector<uint32_t>& faces, const TriMesh3& mesh)
{
    for (bool removed = true; removed;) {
        const FaceList before(faces);
        std::vector<uint32_t> kept;
        for (uint32_t a : faces) {
            const TriMesh3::Triangle& t = mesh.triangles[a];
            const uint32_t edges[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
            bool joined = false;
            for (const auto& e : edges) {
                const uint32_t n = mesh.edgeNeighbour(a, e[0], e[1]);
                joined = joined || (n != afd::kNone && before.contains(n));
            }
            if (joined)
                kept.push_back(a);
        }
        removed = kept.size() < faces.size();
        faces = std::move(kept);
    }
}

namespace {

// Face centroids and normals of one fitting pass, and the centroids' mean.
struct FitSamples
{
    std::vector<Vec3f> centres, normals;
    Vec3f mean;
};

FitSamples samplesOf(const TriMesh3& mesh, const std::vector<uint32_t>& faces)
{
    FitSamples s;
    Vec3f sum;
    for (uint32_t f : faces) {
        s.centres.push_back(mesh.faceCentroid(f));
        s.normals.push_back(mesh.faceNormals[f]);
        sum = add(sum, s.centres.back());
    }
    s.mean = scale(sum, 1.0f / float(faces.size()));
    return s;
}

// A wall: normals spread wide enough and pointing inwards on average.
bool looksLikeWall(const FitSamples& s, int pass)
{
    Vec3f lo{FLT_MAX, FLT_MAX, FLT_MAX}, hi{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    for (const Vec3f& v : s.normals) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    const Vec3f diag = sub(hi, lo);
    const float spread = std::sqrt(dot(diag, diag));
    if (double(spread * 0.5f) < 1.118) {
        if (pass > 0)
            std::printf("[fitCylinders %d]: -> insufficient normal spread\n", pass);
        return false;
    }
    const size_t n = s.centres.size();
    float outward = 0;
    for (size_t k = 0; k < n; ++k)
        outward += dot(sub(s.centres[k], s.mean), s.normals[k]);
    if (outward / float(std::max<size_t>(n, 1)) > 0) {
        if (pass > 0)
            std::printf("[fitCylinders %d]: -> outward pointing normals\n", pass);
        return false;
    }
    return true;
}

// Axis from the normals' covariance, cross-section ellipse of the centroids:
// the cylinder's frame and quadric.
std::unique_ptr<Cylinder> fitOnce(const FitSamples& s, afd::EllipseFit& el)
{
    const afd::Eigen3 eig = afd::eigenSymmetric3(afd::pointCovariance(s.normals).cov);
    Vec3f e0 = eig.vector[0], e1 = eig.vector[1], e2 = eig.vector[2];
    if (e0.z < 0)
        e0 = scale(e0, -1), e2 = scale(e2, -1);
    const Vec3f& m = s.mean;
    std::vector<afd::Vec2f> section;
    for (const Vec3f& c : s.centres)
        section.push_back({dot(sub(c, m), e1), dot(sub(c, m), e2)});
    el = afd::fitEllipse(section);

    auto R = std::make_unique<Cylinder>();
    const Vec3f d1 = add(scale(e1, el.w0.x), scale(e2, el.w0.y));
    const Vec3f d2 = add(scale(e1, el.w1.x), scale(e2, el.w1.y));
    const Vec3f o = add(m, add(scale(d1, el.cx), scale(d2, el.cy)));
    const Vec3f cols[4] = {scale(e0, 0.1f), scale(d1, std::sqrt(1 / el.A)), scale(d2, std::sqrt(1 / el.C)), o};
    for (int c = 0; c < 4; ++c) {
        R->frame[size_t(c)] = cols[c].x;
        R->frame[size_t(4 + c)] = cols[c].y;
        R->frame[size_t(8 + c)] = cols[c].z;
    }
    R->frame[15] = 1;
    // M = A d1 d1^T + C d2 d2^T; q(p) = p M p - 2 (M o) p + o M o.
    const float d1v[3] = {d1.x, d1.y, d1.z}, d2v[3] = {d2.x, d2.y, d2.z}, ov[3] = {o.x, o.y, o.z};
    float M[3][3], Mo[3] = {0, 0, 0}, oMo = 0;
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            M[a][b] = el.A * d1v[a] * d1v[b] + el.C * d2v[a] * d2v[b];
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            Mo[a] += M[a][b] * ov[b];
    for (int a = 0; a < 3; ++a)
        oMo += ov[a] * Mo[a];
    const float Q[10] = {M[0][0], M[0][1], M[0][2], -Mo[0], M[1][1], M[1][2], -Mo[1], M[2][2], -Mo[2], oMo};
    std::copy(Q, Q + 10, R->quadric);
    return R;
}

// The faces that belong to the fitted wall: those along the axis, or, when
// all are, those on the surface.
std::vector<uint32_t> wallFaces(const Cylinder& R, const FitSamples& s, const std::vector<uint32_t>& faces)
{
    const size_t n = faces.size();
    const Vec3f ax = R.axis();
    std::vector<uint32_t> keep;
    for (size_t k = 0; k < n; ++k)
        if (std::fabs(double(dot(ax, s.normals[k]))) < 0.1)
            keep.push_back(faces[k]);
    if (keep.size() == n) {
        keep.clear();
        for (size_t k = 0; k < n; ++k)
            if (std::fabs(double(R.surfaceOffset(s.centres[k]))) < 0.05)
                keep.push_back(faces[k]);
    }
    return keep;
}

// True when a triangle outside the wall lies inside the cylinder, away from
// its ends.
bool enclosesOtherTriangles(const Cylinder& R, const TriMesh3& mesh)
{
    float alo = FLT_MAX, ahi = -FLT_MAX;
    const FaceList wall(R.faces);
    const Mat4 inv = afd::inverse(R.frame);
    auto axial = [&](const Vec3f& p) { return afd::transformPoint(inv, p)[0]; };
    for (uint32_t f : R.faces) {
        const TriMesh3::Triangle& t = mesh.triangles[f];
        for (uint32_t v : {t.a, t.b, t.c}) {
            alo = std::min(alo, axial(mesh.vertices[v]));
            ahi = std::max(ahi, axial(mesh.vertices[v]));
        }
    }
    for (uint32_t g = 0; g < mesh.triangles.size(); ++g) {
        if (wall.contains(g))
            continue;
        const TriMesh3::Triangle& t = mesh.triangles[g];
        const Vec3f probes[4] = {mesh.vertices[t.a], mesh.vertices[t.b], mesh.vertices[t.c], mesh.faceCentroid(g)};
        for (const Vec3f& p : probes) {
            const float a = axial(p);
            if (a > alo + 0.5f && a < ahi - 0.5f && R.surfaceOffset(p) < -0.05f)
                return true;
        }
    }
    return false;
}

// The final checks of a fit whose faces all belong to the wall.
bool acceptFit(Cylinder& R, const TriMesh3& mesh, const afd::EllipseFit& el, float tolerance, int pass)
{
    const size_t n = R.faces.size();
    if (!(double(tolerance) > el.residual)) {
        std::printf("[fitCylinders %d]: can't reduce face set -> not a cylinder\n", pass);
        return false;
    }
    std::printf("[fitCylinders %d]: found cylinder in %zu faces with residual %f\n", pass, n, el.residual);
    removeIsolatedTriangles(R.faces, mesh);
    std::printf("[fitCylinders %d]: %zu faces left after isolated triangle cleaning \n", pass, R.faces.size());
    if (R.faces.empty()) {
        std::printf("[fitCylinders %d]: no triangles left after isolated triangle cleaning -> no cylinder\n", pass);
        return false;
    }
    if (enclosesOtherTriangles(R, mesh)) {
        std::printf("[fitCylinders %d]: cylinder contains other triangles -> discard! \n", pass);
        return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<Cylinder> fitCylinders(const TriMesh3& mesh, std::vector<uint32_t> faces, float tolerance)
{
    for (int i = 0;; ++i) {
        const size_t n = faces.size();
        if (n < 6)
            return nullptr;
        const FitSamples s = samplesOf(mesh, faces);
        if (!looksLikeWall(s, i))
            return nullptr;
        afd::EllipseFit el;
        std::unique_ptr<Cylinder> R = fitOnce(s, el);
        R->faces = faces;
        R->mesh = &mesh;
        R->upperBoundary.mesh = R->lowerBoundary.mesh = &mesh;
        const Vec3f ax = R->axis();
        std::printf("[fitCylinders %d]: axis: %.3f,  %.3f,  %.3f,   residual:  %f\n", i, ax.x, ax.y, ax.z, el.residual);

        std::vector<uint32_t> keep = wallFaces(*R, s, faces);
        if (keep.size() != n) {
            std::printf("[fitCylinders %d]: reducing face count: %zu -> %zu\n", i, n, keep.size());
            faces = std::move(keep);
            if (i + 1 > 4)
                return nullptr;
            continue;
        }
        if (!acceptFit(*R, mesh, el, tolerance, i))
            return nullptr;
        double sq = 0;
        for (const Vec3f& c : s.centres) {
            const double e = std::sqrt(double(R->q(c))) - 1;
            sq += e * e;
        }
        std::printf("--> return Cylinder with residual RMSME = %f\n", std::sqrt(sq / double(std::max<size_t>(n, 1))));
        return R;
    }
}

std::vector<Cylinder> findCylinders(const TriMesh3& mesh, float tolerance)
{
    std::vector<bool> visited(mesh.triangles.size(), false);
    std::vector<Cylinder> found;
    for (uint32_t f = 0; f < mesh.triangles.size(); ++f) {
        if (visited[f])
            continue;
        std::vector<uint32_t> region;
        mesh.growRegion(f, region, visited);
        for (uint32_t g : region)
            visited[g] = true;
        if (std::unique_ptr<Cylinder> c = fitCylinders(mesh, region, tolerance))
            found.push_back(*c);
    }
    return found;
}

namespace {

using RimEdge = std::pair<uint32_t, uint32_t>;
using RimChain = std::vector<RimEdge>;

// The wall's rim: each side of a wall face that no wall face lies beyond.
std::vector<RimEdge> rimEdges(const Cylinder& c)
{
    const TriMesh3& mesh = *c.mesh;
    const FaceList wall(c.faces);
    std::vector<RimEdge> edges;
    for (uint32_t f : c.faces) {
        const TriMesh3::Triangle& t = mesh.triangles[f];
        const uint32_t ends[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
        for (const auto& e : ends) {
            const uint32_t n = mesh.edgeNeighbour(f, e[0], e[1]);
            if (n == afd::kNone || !wall.contains(n))
                edges.push_back({e[0], e[1]});
        }
    }
    return edges;
}

// Chains the rim edges into closed loops of ten edges or more; a chain that no edge
// continues is dropped.
// The edges left are those not taken; the first left at a vertex is found through the
// positions of its edges, ascending. Searching the whole list at every step made the chaining
// quadratic in the rim: a bore turned with 32,000 segments took 28 s in the test build.
// Edges are only ever taken, so each vertex's first edge left never moves back.
class RimChainer
{
public:
    explicit RimChainer(std::vector<RimEdge> rim) : edges(std::move(rim)), taken(edges.size(), false)
    {
        for (size_t k = 0; k < edges.size(); ++k) {
            at[edges[k].first].positions.push_back(k);
            at[edges[k].second].positions.push_back(k);
        }
    }

    std::vector<RimChain> loops()
    {
        std::vector<RimChain> found;
        for (size_t front = 0;;) {
            while (front < edges.size() && taken[front])
                ++front;
            if (front == edges.size())
                return found;
            RimChain chain{edges[front]};
            taken[front] = true;
            if (closed(chain) && chain.size() >= 10)
                found.push_back(std::move(chain));
        }
    }

private:
    struct EdgesAt
    {
        std::vector<size_t> positions;
        size_t firstLeft = 0;
    };

    // The first edge left at v; edges.size() when none is.
    size_t firstLeftAt(uint32_t v)
    {
        EdgesAt& a = at[v];
        while (a.firstLeft < a.positions.size() && taken[a.positions[a.firstLeft]])
            ++a.firstLeft;
        return a.firstLeft < a.positions.size() ? a.positions[a.firstLeft] : edges.size();
    }

    // Continues the chain edge by edge until it comes back to its start (true) or no edge
    // goes on (false).
    bool closed(RimChain& chain)
    {
        const uint32_t first = chain.front().first;
        for (;;) {
            const uint32_t last = chain.back().second;
            const size_t next = firstLeftAt(last);
            if (next == edges.size())
                return false;
            const RimEdge& e = edges[next];
            chain.push_back(e.first == last ? e : RimEdge{e.second, e.first});
            taken[next] = true;
            if (chain.back().first == first || chain.back().second == first)
                return true;
        }
    }

    const std::vector<RimEdge> edges;
    std::vector<bool> taken;
    std::unordered_map<uint32_t, EdgesAt> at;
};

// The loops that reach furthest up and down the axis: the channel's two ends.
std::pair<size_t, size_t> endLoops(const Cylinder& c, const std::vector<RimChain>& loops)
{
    const Mat4 inv = afd::inverse(c.frame);
    auto axial = [&](uint32_t v) { return afd::transformPoint(inv, c.mesh->vertices[v])[0]; };
    size_t top = 0, bottom = 0;
    float topValue = -FLT_MAX, bottomValue = FLT_MAX;
    for (size_t k = 0; k < loops.size(); ++k)
        for (const auto& e : loops[k])
            for (uint32_t v : {e.first, e.second}) {
                const float a = axial(v);
                if (a > topValue)
                    topValue = a, top = k;
                if (a < bottomValue)
                    bottomValue = a, bottom = k;
            }
    return {top, bottom};
}

void fillLoop(MeshLoop& loop, const RimChain& boundary)
{
    loop.vertices.clear();
    loop.vertices.push_back(boundary.front().first);
    for (const auto& e : boundary)
        loop.vertices.push_back(e.second);
}

}  // namespace

void computeBoundaryLoops(Cylinder& c)
{
    const std::vector<RimChain> loops = RimChainer(rimEdges(c)).loops();
    if (loops.empty())
        return;
    const auto [top, bottom] = endLoops(c, loops);
    fillLoop(c.upperBoundary, loops[top]);
    if (bottom != top)
        fillLoop(c.lowerBoundary, loops[bottom]);
}

}  // namespace ScrewChannelModule
