/*
 * Builds the adjacency and unit normals of a triangle mesh once, in the constructor, and answers
 * edge, neighbour, angle and region questions from them. Edge queries scan the face set of one end
 * vertex and test each face for the other end, so vertexFaces must stay in step with triangles.
 * dihedralAngle and growRegion combine those queries with the normals, whose direction follows the
 * corner order. MeshLoop reads positions through a plain pointer, so its mesh must outlive it.
 */
#include "triMesh3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <set>

#include "vecMath.h"

namespace afd {

namespace {

// Needs the set already ascending, since the binary search relies on it; a value already present
// is left alone, so 3 into {1, 3, 5} changes nothing.
void insertSorted(std::vector<uint32_t>& set, uint32_t v)
{
    const auto at = std::lower_bound(set.begin(), set.end(), v);
    if (at == set.end() || *at != v)
        set.insert(at, v);
}

bool hasCorner(const TriMesh3::Triangle& t, uint32_t v)
{
    return t.a == v || t.b == v || t.c == v;
}

}  // namespace

TriMesh3::TriMesh3(const std::vector<float>& coords, const std::vector<uint32_t>& indices)
{
    // Leftover values that do not fill a triple are dropped: 7 coordinates give two vertices.
    for (size_t k = 0; k + 2 < coords.size(); k += 3)
        vertices.push_back({coords[k], coords[k + 1], coords[k + 2]});
    for (size_t k = 0; k + 2 < indices.size(); k += 3)
        triangles.push_back({indices[k], indices[k + 1], indices[k + 2]});
    vertexNeighbours.resize(vertices.size());
    vertexFaces.resize(vertices.size());
    // Gathered, then sorted once: inserted in place, each neighbour that came before the rest of
    // a set moved the whole set, so a fan of 200,000 triangles listed against its vertex order
    // took 40 s to copy in the test build. Faces come in ascending order, each corner once.
    for (uint32_t i = 0; i < triangles.size(); ++i) {
        const Triangle& t = triangles[i];
        // An edge shared by two triangles enters each end's list twice here; the sort and unique
        // pass below removes the repeats.
        vertexNeighbours[t.a].insert(vertexNeighbours[t.a].end(), {t.b, t.c});
        vertexNeighbours[t.b].insert(vertexNeighbours[t.b].end(), {t.a, t.c});
        vertexNeighbours[t.c].insert(vertexNeighbours[t.c].end(), {t.a, t.b});
        for (uint32_t v : {t.a, t.b, t.c})
            vertexFaces[v].push_back(i);
    }
    for (std::vector<uint32_t>& set : vertexNeighbours) {
        std::sort(set.begin(), set.end());
        set.erase(std::unique(set.begin(), set.end()), set.end());
    }
    for (const Triangle& t : triangles) {
        const Vec3f &A = vertices[t.a], &B = vertices[t.b], &C = vertices[t.c];
        const Vec3f u = sub(B, A), w = sub(C, A);
        // Cross product of two edges from A: corners (0,0,0), (1,0,0), (0,1,0) give (0,0,1), so
        // swapping two corners flips the normal.
        const Vec3f n{u.y * w.z - u.z * w.y, u.z * w.x - u.x * w.z, u.x * w.y - u.y * w.x};
        const float l = norm(n);
        faceNormals.push_back({n.x / l, n.y / l, n.z / l});
    }
}

std::pair<uint32_t, uint32_t> TriMesh3::sharedEdge(uint32_t t, uint32_t u) const
{
    const Triangle &a = triangles[t], &b = triangles[u];
    uint32_t found[2] = {kNone, kNone};
    int n = 0;
    // Stops at two, so a face with the same three corners still yields one edge. Corners 4, 7, 9
    // against 9, 7, 2 give (7, 9).
    for (uint32_t v : {a.a, a.b, a.c})
        if (n < 2 && hasCorner(b, v))
            found[n++] = v;
    if (n < 2)
        return {kNone, kNone};
    return {found[0], found[1]};
}

uint32_t TriMesh3::thirdVertex(uint32_t t, uint32_t p, uint32_t q) const
{
    const Triangle& x = triangles[t];
    // Each edge is listed in both directions, so callers may pass p and q in either order.
    const struct { uint32_t e0, e1, third; } edges[6] = {{x.a, x.b, x.c}, {x.b, x.a, x.c}, {x.a, x.c, x.b},
                                                        {x.c, x.a, x.b}, {x.b, x.c, x.a}, {x.c, x.b, x.a}};
    for (const auto& e : edges)
        if (e.e0 == p && e.e1 == q)
            return e.third;
    return kNone;
}

const std::vector<uint32_t>& TriMesh3::fewerFaces(uint32_t x, uint32_t y, uint32_t& other) const
{
    const bool xFewer = vertexFaces[x].size() <= vertexFaces[y].size();
    other = xFewer ? y : x;
    return vertexFaces[xFewer ? x : y];
}

std::vector<uint32_t> TriMesh3::faceNeighbours(uint32_t f) const
{
    const Triangle& t = triangles[f];
    std::vector<uint32_t> out;
    const uint32_t ends[3][2] = {{t.a, t.b}, {t.b, t.c}, {t.c, t.a}};
    for (const auto& e : ends) {
        uint32_t other;
        for (uint32_t g : fewerFaces(e[0], e[1], other))
            if (g != f && hasCorner(triangles[g], other))
                insertSorted(out, g);
    }
    return out;
}

std::vector<uint32_t> TriMesh3::edgeFaces(uint32_t u, uint32_t v) const
{
    uint32_t other;
    std::vector<uint32_t> out;
    for (uint32_t g : fewerFaces(u, v, other))
        if (hasCorner(triangles[g], other))
            out.push_back(g);
    return out;
}

uint32_t TriMesh3::edgeNeighbour(uint32_t face, uint32_t x, uint32_t y) const
{
    uint32_t other;
    // Both ends' sets are ascending, so scanning either gives the same answer: the lowest-numbered
    // other face, even where three or more meet.
    for (uint32_t g : fewerFaces(x, y, other))
        if (g != face && hasCorner(triangles[g], other))
            return g;
    return kNone;
}

Vec3f TriMesh3::faceCentroid(uint32_t f) const
{
    const Triangle& t = triangles[f];
    return scale(add(add(vertices[t.a], vertices[t.b]), vertices[t.c]), 0.33333334f);
}

float TriMesh3::dihedralAngle(uint32_t u, uint32_t v) const
{
    const std::vector<uint32_t> faces = edgeFaces(u, v);
    if (faces.size() < 2)
        return std::nanf("TriMesh3::dihedralAngle: provided vertices don't form an edge between two faces.");
    const uint32_t f1 = faces[0], f2 = faces[1];
    // Rounding can push the dot product of two unit normals just past 1, where acos would return
    // NaN; hence the clamp.
    const float theta = std::acos(std::clamp(dot(faceNormals[f1], faceNormals[f2]), -1.0f, 1.0f));
    const auto [p, q] = sharedEdge(f1, f2);
    const uint32_t w1 = thirdVertex(f1, p, q), w2 = thirdVertex(f2, p, q);
    // The second face's far corner below the first face's plane means a ridge. For perpendicular
    // faces theta is pi/2, giving 3pi/2 on a ridge and pi/2 in a valley.
    if (dot(sub(vertices[w2], vertices[w1]), faceNormals[f1]) < 0)
        return theta + kPi;
    return kPi - theta;
}

bool TriMesh3::growRegion(uint32_t seed, std::vector<uint32_t>& out, const std::vector<bool>& exclude) const
{
    if (seed >= triangles.size()) {
        std::fprintf(stderr, "faceIdx out of bounds\n");
        return false;
    }
    auto unitNormal = [&](uint32_t f) { return unit(faceNormals[f]); };
    std::set<uint32_t> front{seed}, region;
    out.push_back(seed);
    while (!front.empty()) {
        // The lowest-numbered waiting face goes next, so the order of out follows face numbers,
        // not distance from the seed.
        const uint32_t c = *front.begin();
        front.erase(front.begin());
        region.insert(c);
        const Vec3f nc = unitNormal(c);
        for (uint32_t j : faceNeighbours(c)) {
            // Faces past the end of exclude count as not excluded. A neighbour turned down below
            // is not remembered, so another face may still take it.
            if (region.count(j) || (j < exclude.size() && exclude[j]))
                continue;
            // Compared with the adjacent face, not the seed: each step may turn about 18 degrees,
            // and a gently curved surface can turn much further in total.
            const float cosine = dot(nc, unitNormal(j));
            if (double(cosine) < 0.95)
                continue;
            const auto [e1, e2] = sharedEdge(c, j);
            const uint32_t z = thirdVertex(j, e1, e2);
            auto towards = [&](uint32_t from) { return unit(sub(vertices[z], vertices[from])); };
            // Drops a neighbour whose far corner lies below this face's plane seen from both edge
            // ends, unless the bend is under about 2.6 degrees.
            if (dot(nc, towards(e1)) < -0.01f && dot(nc, towards(e2)) < -0.01f && cosine < 0.999f)
                continue;  // folds away convexly
            // Marked when queued, not when processed, so a face reached from two sides is appended
            // once.
            region.insert(j);
            out.push_back(j);
            front.insert(j);
        }
    }
    return true;
}

AngleTriple triangleAngles(const Vec3f& A, const Vec3f& B, const Vec3f& C)
{
    const Vec3f ca = unit(sub(A, C)), ab = unit(sub(B, A)), bc = unit(sub(C, B));
    // Interior angle at A between A->B and A->C = -(C->A); likewise at B and C.
    const float cosA = -dot(ab, ca), cosB = -dot(bc, ab), cosC = -dot(ca, bc);
    // Cosine falls as the angle grows, so the largest cosine belongs to the smallest angle. A
    // 3-4-5 triangle has cosines 0.8, 0.6 and 0: smallest 0.6435, largest 1.5708, middle 0.9273 by
    // subtraction.
    const float hi = std::max({cosA, cosB, cosC}), lo = std::min({cosA, cosB, cosC});
    AngleTriple r;
    r.smallest = std::acos(hi);
    r.largest = std::acos(lo);
    r.middle = kPi - r.smallest - r.largest;
    if (r.middle < 0)
        r.middle = 0;
    return r;
}

Vec3f MeshLoop::centroid() const
{
    Vec3f s;
    for (uint32_t v : vertices) {
        const Vec3f& p = mesh->vertices[v];
        s.x += p.x, s.y += p.y, s.z += p.z;
    }
    // At least 1, so an empty path does not divide by zero.
    const float n = float(std::max<size_t>(vertices.size(), 1));
    return {s.x / n, s.y / n, s.z / n};
}

float MeshLoop::length() const
{
    float l = 0;
    // Sums only consecutive pairs: fewer than two vertices give 0, and the closing edge counts
    // only when the first vertex is repeated.
    for (size_t k = 1; k < vertices.size(); ++k)
        l += norm(sub(mesh->vertices[vertices[k]], mesh->vertices[vertices[k - 1]]));
    return l;
}

bool MeshLoop::isClosed() const
{
    // The minimum of three entries keeps a lone vertex, or one listed twice, from counting as a
    // loop.
    return vertices.size() >= 3 && vertices.back() == vertices.front();
}

}  // namespace afd
