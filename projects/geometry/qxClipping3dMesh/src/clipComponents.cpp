/*
 * Groups selected triangles into edge-connected pieces and ranks the pieces by height.
 * splitIntoComponents floods outward from each unvisited selected triangle, using lists of the
 * triangles at each vertex to find neighbours. sortComponentsByHeight then reorders the finished
 * pieces with a heap sort over an index array. Neighbours are found by vertex index, so triangles
 * that merely have corners at equal coordinates are not joined. Vertex indices must already be
 * known to be in range.
 */
#include "clipComponents.h"

#include <cfloat>
#include <utility>

namespace {

// For every vertex the triangles that use it.
std::vector<std::vector<uint32_t>> vertexTriangles(const T3DMESH& m)
{
    // Triangles are added in rising order, so each vertex list is ascending, which fixes the
    // discovery order of the flood.
    std::vector<std::vector<uint32_t>> out(m.vertexCount);
    for (uint32_t t = 0; t < m.triangleCount; ++t)
        for (int k = 0; k < 3; ++k)
            out[m.triangles[3 * t + k]].push_back(t);
    return out;
}

bool holds(const T3DMESH& m, uint32_t t, uint32_t v)
{
    const uint32_t* c = m.triangles + 3 * size_t(t);
    return c[0] == v || c[1] == v || c[2] == v;
}

// Min-heap on key, sifted down from i within [0, n).
void siftDown(std::vector<double>& key, std::vector<size_t>& order, size_t i, size_t n)
{
    // Only order is rearranged; key stays indexed by piece number.
    for (;;) {
        size_t least = i;
        const size_t l = 2 * i + 1, r = l + 1;
        if (l < n && key[order[l]] < key[order[least]])
            least = l;
        if (r < n && key[order[r]] < key[order[least]])
            least = r;
        if (least == i)
            return;
        std::swap(order[i], order[least]);
        i = least;
    }
}

}  // namespace

bool splitIntoComponents(const T3DMESH& m, const CBitVector& selected, std::vector<std::vector<uint32_t>>& out)
{
    if (!m.vertices || !m.triangles || m.vertexCount == 0 || m.triangleCount == 0 ||
        m.triangleCount != selected.bitCount())
        return false;
    const std::vector<std::vector<uint32_t>> byVertex = vertexTriangles(m);
    std::vector<uint8_t> visited(m.triangleCount, 0);
    std::vector<uint32_t> queue;
    out.clear();
    for (uint32_t seed = 0; seed < m.triangleCount; ++seed) {
        if (!selected.test(seed) || visited[seed])
            continue;
        // Marking a triangle when it is queued, not when it is handled, keeps it from being queued
        // twice through different edges.
        visited[seed] = 1;
        queue.assign(1, seed);
        // Indexing is needed because push_back can move the queue's storage during the loop.
        for (size_t head = 0; head < queue.size(); ++head) {
            const uint32_t t = queue[head];
            const uint32_t* c = m.triangles + 3 * size_t(t);
            for (int e = 0; e < 3; ++e) {
                const uint32_t a = c[e], b = c[(e + 1) % 3];
                // The triangles holding both ends, ascending, from the end
                // with fewer: a fan round one vertex would otherwise walk that
                // vertex's whole list for each of its triangles.
                const bool fromB = byVertex[b].size() < byVertex[a].size();
                // Sharing one vertex is not enough to connect, while an edge used by more than two
                // triangles joins all of the selected ones.
                for (uint32_t n : byVertex[fromB ? b : a])
                    if (n != t && holds(m, n, fromB ? a : b) && selected.test(n) && !visited[n]) {
                        visited[n] = 1;
                        queue.push_back(n);
                    }
            }
        }
        // The seed, the smallest index of its piece, ends up last: discovery 0, 3, 5 is stored as
        // 5, 3, 0.
        out.emplace_back(queue.rbegin(), queue.rend());
    }
    return true;
}

void sortComponentsByHeight(const T3DMESH& m, std::vector<std::vector<uint32_t>>& pieces)
{
    const size_t n = pieces.size();
    // Starting from the lowest double lets pieces entirely below z = 0 get their true maximum.
    std::vector<double> key(n, -DBL_MAX);
    for (size_t k = 0; k < n; ++k)
        for (uint32_t t : pieces[k]) {
            const uint32_t* c = m.triangles + 3 * size_t(t);
            const double z = (m.vertices[c[0]].z + m.vertices[c[1]].z + m.vertices[c[2]].z) / 3;
            if (z > key[k])
                key[k] = z;
        }
    std::vector<size_t> order(n);
    for (size_t k = 0; k < n; ++k)
        order[k] = k;
    for (size_t i = n / 2; i-- > 0;)
        siftDown(key, order, i, n);
    // Each pass moves the smallest remaining key to the end of the shrinking heap, so a min-heap
    // yields descending order: keys 1, 5, 3 end as 5, 3, 1.
    for (size_t end = n; end-- > 1;) {
        std::swap(order[0], order[end]);
        siftDown(key, order, 0, end);
    }
    std::vector<std::vector<uint32_t>> sorted(n);
    for (size_t k = 0; k < n; ++k)
        sorted[k] = std::move(pieces[order[k]]);
    pieces = std::move(sorted);
}
