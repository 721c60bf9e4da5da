/*
 * Splits and reorders polygons given as index-pair edges, using breadth-first walks over lists
 * from edgeAdjacency or vertexEdgeIncidence. A walk marks an item visited when it is queued, so
 * loops cannot queue it twice. Components and chains are recorded as back links and read from the
 * tail; components and subsets are then rebuilt by weldEdges. edgePolyChains follows edges only
 * from first to second index, so input with mixed directions needs orientEdgeChains first.
 */
#include "edgeDecompose.h"

#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <vector>

#include "geokernel/gkQueue.h"
#include "pointWeld.h"

namespace {

bool usable(const T2DEPOLY& e) { return e.points && e.edges && e.pointCount > 0 && e.edgeCount > 0; }

// The compressed lists of edgePoly.h, released on scope exit.
struct IncidenceLists
{
    // Stay null when a build fails, since the builders write them only on success.
    uint32_t** lists = nullptr;
    uint32_t* counts = nullptr;
    IncidenceLists() = default;
    IncidenceLists(const IncidenceLists&) = delete;
    IncidenceLists& operator=(const IncidenceLists&) = delete;
    ~IncidenceLists() { freeIncidenceLists(lists, counts); }
};

// Welds the listed edges of in (skipping those with equal indices) into a
// new edge polygon; throws std::bad_alloc.
void weldEdges(const T2DEPOLY& in, const std::vector<uint32_t>& order, T2DEPOLY& out)
{
    const size_t n = order.size();
    // An edge brings at most two new points, so 2n nodes are enough; an empty list still asks for
    // one.
    TNodePool<CPointWeld::Node> pool{};
    if (!pool.setup(int32_t(2 * n > 0 ? 2 * n : 1)))
        throw std::bad_alloc();
    // Declared before the tree, so the tree is destroyed first and the pool released after it,
    // also when an allocation below throws.
    struct PoolOwner
    {
        TNodePool<CPointWeld::Node>& p;
        ~PoolOwner() { p.release(); }
    } owner{pool};
    CPointWeld tree(&pool);
    std::unique_ptr<uint32_t[]> edges(new uint32_t[2 * n + 1]);
    std::unique_ptr<int32_t[]> labels(in.edgeLabels ? new int32_t[n + 1] : nullptr);
    int32_t vertices = 0;
    uint32_t kept = 0;
    for (const uint32_t e : order) {
        const uint32_t c = in.edges[2 * e], d = in.edges[2 * e + 1];
        // Compares input indices, not coordinates: an edge between two indices at the same
        // position is kept, with equal welded indices.
        if (c == d)
            continue;
        edges[2 * kept] = uint32_t(weldPoint(tree, in.points[c], vertices));
        edges[2 * kept + 1] = uint32_t(weldPoint(tree, in.points[d], vertices));
        if (labels)
            labels[kept] = in.edgeLabels[e];
        ++kept;
    }
    std::unique_ptr<T2DVECF[]> points(new T2DVECF[size_t(vertices) + 1]);
    placeWeldedPoints(tree, vertices, points.get());
    tree.clear();
    // Nothing throws from here on, so out is either filled completely or left as it was.
    out.points = points.release();
    out.pointCount = uint32_t(vertices);
    out.edges = edges.release();
    out.edgeCount = kept;
    out.edgeLabels = labels.release();
}

// Needed by edgePolySubset, which builds no adjacency lists and so has no other check of vertex
// indices.
bool indicesInRange(const T2DEPOLY& e)
{
    for (size_t k = 0; k < 2 * size_t(e.edgeCount); ++k)
        if (e.edges[k] >= e.pointCount)
            return false;
    return true;
}

}  // namespace

bool edgePolyComponents(const T2DEPOLY& in, T2DEPOLY** out, uint32_t* count)
{
    *out = nullptr;
    *count = 0;
    if (!usable(in))
        return false;
    T2DEPOLY* parts = nullptr;
    uint32_t built = 0;
    try {
        const uint32_t m = in.edgeCount;
        IncidenceLists adj;
        // Also fails for an edge index beyond pointCount, so weldEdges can read the points without
        // checking again.
        if (edgeAdjacency(in.edges, in.pointCount, m, &adj.lists, &adj.counts) != 0)
            return false;
        // next[g] is the edge found just before g; the first edge of a component keeps -1, which
        // ends the list.
        std::vector<int32_t> next(m, -1);
        std::vector<uint8_t> visited(m, 0);
        std::vector<std::pair<int32_t, uint32_t>> found;  // (last, size)
        CQueue<uint32_t> queue;
        for (uint32_t e = 0; e < m; ++e) {
            if (visited[e])
                continue;
            visited[e] = 1;
            queue.push(e);
            int32_t last = int32_t(e);
            uint32_t size = 1;
            while (!queue.empty()) {
                const uint32_t f = queue.pop();
                for (uint32_t k = 0; k < adj.counts[f]; ++k) {
                    const uint32_t g = adj.lists[f][k];
                    if (visited[g])
                        continue;
                    next[g] = last;
                    visited[g] = 1;
                    queue.push(g);
                    ++size;
                    last = int32_t(g);
                }
            }
            found.emplace_back(last, size);
        }
        parts = new T2DEPOLY[found.size()];
        for (size_t c = 0; c < found.size(); ++c)
            initEdgePoly(parts[c]);
        std::vector<uint32_t> order;
        for (const auto& [last, size] : found) {
            order.clear();
            // Edges come out in reverse order of discovery: for 0-1, 1-2, 2-3 numbered 0, 1, 2,
            // next[1] = 0 and next[2] = 1, so order is 2, 1, 0.
            for (int32_t e = last; e != -1; e = next[size_t(e)])
                order.push_back(uint32_t(e));
            weldEdges(in, order, parts[built]);
            ++built;
        }
        *out = parts;
        *count = built;
        return true;
    } catch (const std::bad_alloc&) {
        // built counts finished parts only; a part whose weldEdges threw was never assigned and
        // owns nothing.
        uint32_t n = uint32_t(built);
        if (parts)
            freeEdgePolyArray(&parts, &n);
        return false;
    }
}

bool orientEdgeChains(T2DEPOLY& e)
{
    if (!usable(e))
        return false;
    try {
        IncidenceLists adj;
        if (edgeAdjacency(e.edges, e.pointCount, e.edgeCount, &adj.lists, &adj.counts) != 0)
            return false;
        std::vector<uint8_t> visited(e.edgeCount, 0);
        CQueue<uint32_t> queue;
        for (uint32_t s = 0; s < e.edgeCount; ++s) {
            if (visited[s])
                continue;
            visited[s] = 1;
            queue.push(s);
            while (!queue.empty()) {
                const uint32_t f = queue.pop();
                // f got its final direction before it was queued. Reversing an edge does not
                // change which vertices it touches, so adj stays valid.
                const uint32_t p = e.edges[2 * f], q = e.edges[2 * f + 1];
                for (uint32_t k = 0; k < adj.counts[f]; ++k) {
                    const uint32_t g = adj.lists[f][k];
                    if (visited[g])
                        continue;
                    // With f = 0-1, g = 1-2 and g = 2-0 stay as they are, while 2-1 becomes 1-2
                    // and 0-2 becomes 2-0. At a branch the first edge to reach g decides.
                    uint32_t& c = e.edges[2 * g];
                    uint32_t& d = e.edges[2 * g + 1];
                    // g neither continues f nor leads into it.
                    if (q != c && p != d)
                        std::swap(c, d);
                    visited[g] = 1;
                    queue.push(g);
                }
            }
        }
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool edgePolyChains(const T2DEPOLY& in, T2DPOLY** out, uint32_t* count)
{
    *out = nullptr;
    *count = 0;
    if (!usable(in))
        return false;
    T2DPOLY* chains = nullptr;
    uint32_t built = 0;
    try {
        const uint32_t v = in.pointCount;
        IncidenceLists inc;
        if (vertexEdgeIncidence(in.edges, v, in.edgeCount, &inc.lists, &inc.counts) != 0)
            return false;
        // prev[x] is the vertex taken from the queue just before x; where edges branch, the two
        // need not share an edge.
        std::vector<int32_t> prev(v, -1);
        std::vector<uint8_t> visited(v, 0);
        std::vector<std::pair<int32_t, uint32_t>> found;  // (last vertex, size)
        CQueue<uint32_t> queue;
        const auto walk = [&](uint32_t s) {
            visited[s] = 1;
            queue.push(s);
            int32_t before = -1;
            uint32_t size = 0;
            while (!queue.empty()) {
                const uint32_t x = queue.pop();
                prev[x] = before;
                for (uint32_t k = 0; k < inc.counts[x]; ++k) {
                    // The list at x holds edges of both directions. An arriving edge has x itself
                    // as second index, already visited, so only departing edges lead on.
                    const uint32_t w = in.edges[2 * inc.lists[x][k] + 1];
                    if (!visited[w]) {
                        visited[w] = 1;
                        queue.push(w);
                    }
                }
                ++size;
                before = int32_t(x);
            }
            found.emplace_back(before, size);
        };
        // Starts at vertices whose single edge leaves them. This pass must come first: for edges
        // 2-0 and 0-1, starting at 0 would give 0, 1 and leave 2 alone, while starting at 2 gives
        // 2, 0, 1.
        for (uint32_t s = 0; s < v; ++s)
            if (!visited[s] && inc.counts[s] == 1 && in.edges[2 * inc.lists[s][0]] == s)
                walk(s);
        // Takes whatever has no such start. A loop begins at its lowest index, and its first point
        // is not repeated at the end.
        for (uint32_t s = 0; s < v; ++s)
            if (!visited[s])
                walk(s);
        chains = new T2DPOLY[found.size()];
        for (size_t c = 0; c < found.size(); ++c)
            initPoly(chains[c]);
        for (const auto& [last, size] : found) {
            T2DPOLY& c = chains[built];
            c.points = new T2DVECF[size];
            c.count = size;
            // Counted right after its allocation, so the cleanup below covers exactly the chains
            // that own points.
            ++built;
            uint32_t at = size;
            for (int32_t x = last; x != -1 && at > 0; x = prev[size_t(x)])
                c.points[--at] = in.points[x];
        }
        *out = chains;
        *count = built;
        return true;
    } catch (const std::bad_alloc&) {
        if (chains)
            freePolyArray(&chains, &built);
        return false;
    }
}

bool edgePolySubset(const T2DEPOLY& in, T2DEPOLY& out, const uint32_t* indices, uint32_t n)
{
    // out must not be the same object as in, because emptying it here would lose the input's
    // arrays.
    initEdgePoly(out);
    if (!indices || n == 0 || !usable(in) || !indicesInRange(in))
        return false;
    try {
        std::vector<uint32_t> order(indices, indices + n);
        for (const uint32_t e : order)
            if (e >= in.edgeCount)
                return false;
        weldEdges(in, order, out);
        return true;
    } catch (const std::bad_alloc&) {
        clearEdgePoly(out);
        return false;
    }
}

// Counts the group sizes, then places the positions in one shared block. Values 7, 3, 7 give group
// values 7, 3, sizes 2, 1 and the lists 0, 2 and 1.
int groupEqualValues(const int32_t* values, uint32_t n, int32_t*** lists, int32_t** groupValues,
                     uint32_t** sizes, uint32_t* groupCount)
{
    // Returns before the outputs are touched, so they keep their old contents in this case.
    if (!values)
        return -1;
    *lists = nullptr;
    *groupValues = nullptr;
    *sizes = nullptr;
    *groupCount = 0;
    std::map<int32_t, uint32_t> group;
    std::vector<int32_t> order;
    try {
        for (uint32_t i = 0; i < n; ++i)
            if (group.emplace(values[i], uint32_t(order.size())).second)
                order.push_back(values[i]);
    } catch (const std::bad_alloc&) {
        return -2;
    }
    const size_t g = order.size();
    auto** l = static_cast<int32_t**>(std::malloc(sizeof(int32_t*) * (g ? g : 1)));
    auto* v = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (g ? g : 1)));
    auto* s = static_cast<uint32_t*>(std::calloc(g ? g : 1, sizeof(uint32_t)));
    auto* block = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (n ? n : 1)));
    if (!l || !v || !s || !block) {
        std::free(l);
        std::free(v);
        std::free(s);
        std::free(block);
        return -2;
    }
    for (size_t k = 0; k < g; ++k)
        v[k] = order[k];
    // Every value is already a key, so operator[] inserts nothing here or below, outside the try
    // block.
    for (uint32_t i = 0; i < n; ++i)
        ++s[group[values[i]]];
    size_t at = 0;
    // With n = 0 no group sets l[0], yet freeGroups looks for the block there.
    l[0] = block;
    for (size_t k = 0; k < g; ++k) {
        l[k] = block + at;
        at += s[k];
        // The size now serves as fill position and climbs back to the same total in the last loop.
        s[k] = 0;
    }
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t k = group[values[i]];
        l[k][s[k]++] = int32_t(i);
    }
    *lists = l;
    *groupValues = v;
    *sizes = s;
    *groupCount = uint32_t(g);
    return 0;
}

void freeGroups(int32_t** lists, int32_t* groupValues, uint32_t* sizes)
{
    // Must come before lists is freed, since the block is reached through lists[0].
    if (lists)
        std::free(lists[0]);
    std::free(lists);
    std::free(groupValues);
    std::free(sizes);
}
