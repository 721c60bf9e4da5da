#include "qxGeo/meshTopology.h"
#include <algorithm>
#include <unordered_map>

namespace qxGeo {

meshEdgeCounts countEdges(const mesh3d& mesh) {
    meshEdgeCounts out;
    // Every directed edge keyed by its undirected pair; equal keys sort together.
    struct edge { uint64_t key; uint32_t from, to; };
    std::vector<edge> edges;
    edges.reserve(3 * mesh.nrOfPatches());
    std::vector<bool> used(mesh.nrOfPoints(), false);
    for (const auto& t : mesh.patches())
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = t[k], b = t[(k + 1) % 3];
            used[a] = true;
            edges.push_back({(uint64_t(std::min(a, b)) << 32) | std::max(a, b), a, b});
        }
    std::sort(edges.begin(), edges.end(), [](const edge& x, const edge& y) { return x.key < y.key; });

    std::unordered_multimap<uint32_t, uint32_t> boundaryFrom; // from -> to
    for (size_t i = 0; i < edges.size();) {
        size_t j = i;
        while (j < edges.size() && edges[j].key == edges[i].key) ++j;
        ++out.edges;
        if (j - i == 1) {
            ++out.boundaryEdges;
            boundaryFrom.emplace(edges[i].from, edges[i].to);
        }
        i = j;
    }
    // Follow boundary edges head to tail until the walk comes back to its start.
    while (!boundaryFrom.empty()) {
        auto first = boundaryFrom.begin();
        const uint32_t start = first->first;
        uint32_t at = first->second;
        boundaryFrom.erase(first);
        while (at != start) {
            auto next = boundaryFrom.find(at);
            if (next == boundaryFrom.end()) break; // an open chain (inconsistent orientation)
            at = next->second;
            boundaryFrom.erase(next);
        }
        ++out.boundaryLoops;
    }
    out.usedPoints = static_cast<size_t>(std::count(used.begin(), used.end(), true));
    out.eulerCharacteristic = static_cast<long long>(out.usedPoints) - static_cast<long long>(out.edges) +
                              static_cast<long long>(mesh.nrOfPatches());
    return out;
}

} // namespace qxGeo
