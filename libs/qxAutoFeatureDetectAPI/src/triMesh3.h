// The feature detection's own mesh: float positions and unit normals, and per
// vertex the sorted sets of its neighbour vertices and of its faces.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "fitNumerics.h"

namespace afd {

constexpr uint32_t kNone = 0xFFFFFFFFu;
constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegPerRad = 57.29578f;

class TriMesh3
{
public:
    struct Triangle
    {
        uint32_t a, b, c;
    };

    // Three coordinates a vertex, three indices a triangle; every index below the vertex
    // count and no triangle repeating a vertex.
    TriMesh3(const std::vector<float>& coords, const std::vector<uint32_t>& indices);

    std::vector<std::vector<uint32_t>> vertexNeighbours;
    std::vector<Triangle> triangles;
    std::vector<std::vector<uint32_t>> vertexFaces;
    std::vector<Vec3f> vertices;
    std::vector<Vec3f> faceNormals;

    // The first two corners of t (in its order) that are corners of u; (kNone, kNone) when
    // fewer than two are.
    std::pair<uint32_t, uint32_t> sharedEdge(uint32_t t, uint32_t u) const;
    // The corner of t off the edge {p, q}; kNone when {p, q} is no edge of t.
    uint32_t thirdVertex(uint32_t t, uint32_t p, uint32_t q) const;
    // The other faces holding both ends of one of f's edges, ascending.
    std::vector<uint32_t> faceNeighbours(uint32_t f) const;
    // The faces holding both u and v, ascending.
    std::vector<uint32_t> edgeFaces(uint32_t u, uint32_t v) const;
    // The first face other than face, in x's face set, that has y as a corner; kNone when none.
    uint32_t edgeNeighbour(uint32_t face, uint32_t x, uint32_t y) const;
    // The sum of the corners times 0.33333334.
    Vec3f faceCentroid(uint32_t f) const;
    // pi flat, more on a ridge, less in a valley; NaN unless two faces share the edge.
    float dihedralAngle(uint32_t u, uint32_t v) const;
    // Appends to out the smooth, not convexly folding region grown from seed (seed first,
    // then in the order taken), leaving out the faces set in exclude. False, with a line on
    // standard error, for a seed beyond the faces.
    bool growRegion(uint32_t seed, std::vector<uint32_t>& out, const std::vector<bool>& exclude) const;

private:
    // The face set of x or y, whichever is smaller, and the other vertex: the faces on the
    // edge are those of that set with the other vertex as a corner. Scanning the smaller set
    // keeps a vertex shared by very many faces (a fan) from costing its count on every edge.
    const std::vector<uint32_t>& fewerFaces(uint32_t x, uint32_t y, uint32_t& other) const;
};

struct AngleTriple
{
    float smallest, middle, largest;
};
// Interior angles of the triangle A B C, radians; NaN for a degenerate one.
AngleTriple triangleAngles(const Vec3f& A, const Vec3f& B, const Vec3f& C);

// A vertex path; a closed loop repeats its first vertex at the end.
struct MeshLoop
{
    std::vector<uint32_t> vertices;
    const TriMesh3* mesh = nullptr;
    int32_t kind = 1;

    Vec3f centroid() const;
    float length() const;
    bool isClosed() const;
};

}  // namespace afd
