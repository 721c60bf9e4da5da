/*
 * Gives equal points one shared index through a tree keyed by the point, then flattens that tree
 * to write each key back at its index.
 */
#include "pointWeld.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

int32_t weldPoint(CPointWeld& tree, const T2DVECF& p, int32_t& next)
{
    TWeldVertex v{p, 0};
    if (tree.find(v))
        return v.value;
    v.value = next;
    if (!tree.insert(v))
        throw std::bad_alloc();
    // Grows only after a successful insert, so a throw leaves no gap in the numbering.
    return next++;
}

void placeWeldedPoints(const CPointWeld& tree, int32_t vertexCount, T2DVECF* points)
{
    // dumpPreorder receives no capacity, so vertexCount must cover every vertex in the tree.
    std::unique_ptr<TWeldVertex[]> dump(new TWeldVertex[size_t(vertexCount) + 1]);
    uint32_t dumped = 0;
    tree.dumpPreorder(&tree.root, dump.get(), dumped);
    // The 20-byte records leave every second key unaligned: copy bytes.
    for (uint32_t i = 0; i < dumped; ++i) {
        int32_t index;
        const char* raw = reinterpret_cast<const char*>(&dump[i]);
        std::memcpy(&index, raw + offsetof(TWeldVertex, value), sizeof index);
        if (index >= 0 && index < vertexCount)
            std::memcpy(&points[size_t(index)], raw + offsetof(TWeldVertex, key), sizeof(T2DVECF));
    }
}
