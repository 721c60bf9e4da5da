#include "geokernel/gkIncidence.h"

#include <cstdlib>
#include <cstring>

namespace {

// The count array first, then the pointer array; a missing pointer array is
// reported before a missing count array. Both get at least one slot.
int allocHeads(size_t elements, uint32_t*& counts, uint32_t**& lists, int codeLists, int codeCounts)
{
    const size_t slots = elements ? elements : 1;
    counts = static_cast<uint32_t*>(std::calloc(slots, sizeof(uint32_t)));
    lists = static_cast<uint32_t**>(std::calloc(slots, sizeof(uint32_t*)));
    if (!lists || !counts) {
        const int code = lists ? codeCounts : codeLists;
        std::free(counts);
        std::free(lists);
        counts = nullptr;
        lists = nullptr;
        return code;
    }
    return 0;
}

// Shared buffer of total entries (at least one) and the list heads from the
// running sum of the counts; the counts are zeroed again to serve as cursors.
uint32_t* allocBuffer(size_t elements, size_t total, uint32_t* counts, uint32_t** lists)
{
    auto* buffer = static_cast<uint32_t*>(std::calloc(total ? total : 1, sizeof(uint32_t)));
    if (!buffer)
        return nullptr;
    size_t offset = 0;
    lists[0] = buffer;
    for (size_t k = 0; k < elements; ++k) {
        lists[k] = buffer + offset;
        offset += counts[k];
        counts[k] = 0;
    }
    return buffer;
}

void dropAll(uint32_t* counts, uint32_t** lists)
{
    std::free(counts);
    std::free(lists);
}

// Incidence of the k-tuples of indices (segments: k = 2, triangles: k = 3).
int incidenceOf(const uint32_t* tuples, uint32_t tupleCount, unsigned k, uint32_t elements, TINCIDENCE& out)
{
    initIdxList(out);
    if (!tuples)
        return -1;
    const size_t entries = size_t(tupleCount) * k;
    for (size_t e = 0; e < entries; ++e)
        if (tuples[e] >= elements)
            return -5;

    uint32_t* counts = nullptr;
    uint32_t** lists = nullptr;
    if (const int rc = allocHeads(elements, counts, lists, -2, -3))
        return rc;
    for (size_t e = 0; e < entries; ++e)
        ++counts[tuples[e]];
    uint32_t* buffer = allocBuffer(elements, entries, counts, lists);
    if (!buffer) {
        dropAll(counts, lists);
        return -4;
    }
    for (uint32_t t = 0; t < tupleCount; ++t)
        for (unsigned c = 0; c < k; ++c) {
            const uint32_t v = tuples[size_t(t) * k + c];
            lists[v][counts[v]++] = t;
        }
    out.lists = lists;
    out.counts = counts;
    return 0;
}

inline bool names(const uint32_t* tri, uint32_t v) { return tri[0] == v || tri[1] == v || tri[2] == v; }

// Walks every edge of every triangle over the triangles of the edge's first
// vertex, calling visit(t, s) for each neighbour s of t in list order.
template <class Visit>
void walkNeighbours(const T3DMESH& mesh, const TINCIDENCE& vt, Visit visit)
{
    const uint32_t* tris = mesh.triangles;
    for (uint32_t t = 0; t < mesh.triangleCount; ++t) {
        const uint32_t* tri = tris + size_t(t) * 3;
        for (unsigned e = 0; e < 3; ++e) {
            const uint32_t u = tri[e];
            const uint32_t w = tri[(e + 1) % 3];
            if (vt.counts[w] < vt.counts[u]) {
                // The same neighbours from the shorter list, else a fan of n
                // triangles round one vertex walks that vertex's n triangles
                // for each of them. Both lists ascend with a triangle's
                // repeats side by side, and u's list holds a triangle once
                // per corner at u.
                const uint32_t* cand = vt.lists[w];
                for (uint32_t j = 0; j < vt.counts[w]; ++j) {
                    const uint32_t s = cand[j];
                    if (s == t || (j > 0 && cand[j - 1] == s))
                        continue;
                    const uint32_t* other = tris + size_t(s) * 3;
                    const unsigned atU = unsigned(other[0] == u) + unsigned(other[1] == u) + unsigned(other[2] == u);
                    for (unsigned k = 0; k < atU; ++k)
                        visit(t, s);
                }
                continue;
            }
            const uint32_t* cand = vt.lists[u];
            for (uint32_t j = 0; j < vt.counts[u]; ++j) {
                const uint32_t s = cand[j];
                const uint32_t* other = tris + size_t(s) * 3;
                if (s != t && names(other, u) && names(other, w))
                    visit(t, s);
            }
        }
    }
}

}  // namespace

int pointSegmentIncidence(const T2DPSLG& graph, TINCIDENCE& out)
{
    return incidenceOf(graph.pairs, graph.segmentCount, 2, graph.pointCount, out);
}

int pointSegmentIncidence(const T3DPSLG& graph, TINCIDENCE& out)
{
    return incidenceOf(graph.pairs, graph.segmentCount, 2, graph.pointCount, out);
}

int vertexTriangleIncidence(const T3DMESH& mesh, TINCIDENCE& out)
{
    return incidenceOf(mesh.triangles, mesh.triangleCount, 3, mesh.vertexCount, out);
}

int triangleAdjacency(const T3DMESH& mesh, TINCIDENCE& out)
{
    initIdxList(out);
    if (!mesh.triangles)
        return -1;
    TINCIDENCE vt;
    initIdxList(vt);
    if (vertexTriangleIncidence(mesh, vt) != 0)
        return -2;

    const uint32_t n = mesh.triangleCount;
    uint32_t* counts = nullptr;
    uint32_t** lists = nullptr;
    if (const int rc = allocHeads(n, counts, lists, -3, -4)) {
        releaseIncidence(vt);
        return rc;
    }
    uint64_t total = 0;
    walkNeighbours(mesh, vt, [&](uint32_t t, uint32_t) {
        ++counts[t];
        ++total;
    });
    if (total >= (uint64_t(1) << 32)) {
        dropAll(counts, lists);
        releaseIncidence(vt);
        return -6;
    }
    uint32_t* buffer = allocBuffer(n, size_t(total), counts, lists);
    if (!buffer) {
        dropAll(counts, lists);
        releaseIncidence(vt);
        return -5;
    }
    walkNeighbours(mesh, vt, [&](uint32_t t, uint32_t s) { lists[t][counts[t]++] = s; });
    out.lists = lists;
    out.counts = counts;
    releaseIncidence(vt);
    return 0;
}
