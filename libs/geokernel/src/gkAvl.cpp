/*
 * Welds the end points of 3D segments into a graph in which segments refer to shared points by
 * index. A tree maps each point to its index while the index pairs are filled; the points are then
 * read back from the tree's pool nodes. Bad or oversized input and a failed insert return 0, but
 * failed allocations of the arrays throw std::bad_alloc. The graph is written only after all steps
 * have succeeded, so a failed call leaves it as it was.
 */
#include "geokernel/gkAvl.h"

#include <cstdlib>
#include <limits>

int weldSegments(const T3DSGMLIST& segments, T3DPSLG& graph)
{
    if (!segments.items || segments.count == 0)
        return 0;
    // One pool node per end point; the pool's capacity is a signed 32-bit count.
    if (segments.count > static_cast<uint32_t>(std::numeric_limits<int32_t>::max() / 2))
        return 0;
    const uint32_t n = segments.count;

    auto* pairs = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) * 2 * size_t(n)));
    if (!pairs)
        throw std::bad_alloc();

    C3DWeldTree::Pool pool{};
    try {
        pool.init(static_cast<int32_t>(2 * n));
    } catch (...) {
        std::free(pairs);
        throw;
    }
    uint32_t vertexCount = 0;
    {
        C3DWeldTree tree(&pool);
        auto indexOf = [&](const T3DVECF& p, uint32_t& index) {
            T3DWeldPair pair{p, 0};
            if (tree.find(pair)) {
                index = pair.value;
                return true;
            }
            // Indices follow first appearance: segments A-B and B-C give A = 0, B = 1, C = 2 and
            // the pairs 0, 1, 1, 2. The counter moves on only after a successful insert, which
            // keeps the indices without gaps.
            pair.value = vertexCount;
            if (!tree.insert(pair))
                return false;
            ++tree.count;
            index = vertexCount++;
            return true;
        };
        for (uint32_t s = 0; s < n; ++s) {
            if (!indexOf(segments.items[s].a, pairs[2 * s]) ||
                !indexOf(segments.items[s].b, pairs[2 * s + 1])) {
                tree.clear();
                pool.release();
                std::free(pairs);
                return 0;
            }
        }

        auto* points = static_cast<T3DVECF*>(std::malloc(sizeof(T3DVECF) * vertexCount));
        if (!points) {
            tree.clear();
            pool.release();
            std::free(pairs);
            throw std::bad_alloc();
        }
        // The taken nodes sit on the free list above top.
        for (int32_t k = pool.top; k < pool.capacity; ++k)
            points[pool.freeList[k]->pair.value] = pool.freeList[k]->pair.key;

        // Both arrays now belong to the graph. They come from malloc, so they must be released
        // with free.
        graph.points = points;
        graph.pointCount = vertexCount;
        graph.pairs = pairs;
        graph.segmentCount = n;
        // Every node is the pool's and goes with it: no walk to hand them back.
        tree.root = nullptr;
        tree.count = 0;
    }
    pool.release();
    return 1;
}
