#include "qxGeo/meshTopology.h"
#include <algorithm>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include "qx/bulkIo.h"

namespace qxGeo {

namespace {

// Every directed edge filed under its smaller point: a table with one bucket per point, where
// an edge meets its twins among the few edges of that point.
struct edgeBuckets {
    struct slot { uint32_t other, from; };
    std::vector<uint32_t> first; // bucket starts, one past the end at the back
    std::unique_ptr<slot[]> slots;

    explicit edgeBuckets(const mesh3d& mesh) : first(mesh.nrOfPoints() + 1, 0) {
        for (const auto& t : mesh.patches())
            for (int k = 0; k < 3; ++k) ++first[std::min(t[k], t[(k + 1) % 3]) + 1];
        for (size_t i = 1; i < first.size(); ++i) first[i] += first[i - 1];
        // Three edges per triangle, each written once below, so the table is not zeroed first.
        // On a fresh heap, first touches of it cost more than the sorting, far less on huge pages.
        slots.reset(new slot[first.back()]);
        qx::prepareToFill(slots.get(), first.back() * sizeof(slot));
        std::vector<uint32_t> fill(first.begin(), first.end() - 1);
        for (const auto& t : mesh.patches())
            for (int k = 0; k < 3; ++k) {
                const uint32_t a = t[k], b = t[(k + 1) % 3];
                slots[fill[std::min(a, b)]++] = {std::max(a, b), a};
            }
    }
};

} // namespace

meshEdgeCounts countEdges(const mesh3d& mesh) {
    meshEdgeCounts out;
    std::vector<bool> used(mesh.nrOfPoints(), false);
    for (const auto& t : mesh.patches())
        for (int k = 0; k < 3; ++k) used[t[k]] = true;

    // Edges used once are the boundary, found in the order of their point pairs.
    struct edge { uint64_t key; uint32_t from, to; };
    std::vector<edge> boundary;
    edgeBuckets b(mesh);
    for (uint32_t p = 0; p + 1 < b.first.size(); ++p) {
        // A bucket holds a handful of edges; ordered, twins sit side by side.
        edgeBuckets::slot* const lo = b.slots.get() + b.first[p];
        edgeBuckets::slot* const hi = b.slots.get() + b.first[p + 1];
        std::sort(lo, hi, [](const edgeBuckets::slot& x, const edgeBuckets::slot& y) { return x.other < y.other; });
        for (auto i = lo; i != hi;) {
            auto j = i + 1;
            while (j != hi && j->other == i->other) ++j;
            ++out.edges;
            if (j - i == 1) boundary.push_back({(uint64_t(p) << 32) | i->other, i->from, i->from == p ? i->other : p});
            i = j;
        }
    }
    out.boundaryEdges = boundary.size();

    using edgeMap = std::unordered_multimap<uint32_t, uint32_t>;
    edgeMap boundaryFrom; // from -> to
    for (const edge& e : boundary) boundaryFrom.emplace(e.from, e.to);
    // Follow boundary edges head to tail until the walk comes back to its start. Where a
    // triangle is turned against its neighbours no edge goes on head to tail: the walk then goes
    // back along an edge that ends there, so such a rim still counts once. The map of edge ends
    // is made when first needed; the edges taken since are dropped from both maps where met.
    edgeMap boundaryTo; // to -> from
    std::unordered_set<uint64_t> taken;
    bool turned = false;
    const auto keyOf = [](uint32_t from, uint32_t to) { return (uint64_t(from) << 32) | to; };
    const auto isTaken = [&](uint32_t from, uint32_t to) { return turned && taken.count(keyOf(from, to)) > 0; };
    while (!boundaryFrom.empty()) {
        auto first = boundaryFrom.begin();
        const uint32_t start = first->first;
        uint32_t at = first->second;
        boundaryFrom.erase(first);
        if (isTaken(start, at)) continue;
        if (turned) taken.insert(keyOf(start, at));
        while (at != start) {
            auto next = boundaryFrom.find(at);
            while (next != boundaryFrom.end() && isTaken(at, next->second)) {
                boundaryFrom.erase(next);
                next = boundaryFrom.find(at);
            }
            if (next != boundaryFrom.end()) {
                const uint32_t to = next->second;
                boundaryFrom.erase(next);
                if (turned) taken.insert(keyOf(at, to));
                at = to;
                continue;
            }
            if (!turned) {
                turned = true;
                for (const auto& [from, to] : boundaryFrom) boundaryTo.emplace(to, from);
            }
            auto back = boundaryTo.find(at);
            while (back != boundaryTo.end() && isTaken(back->second, at)) {
                boundaryTo.erase(back);
                back = boundaryTo.find(at);
            }
            if (back == boundaryTo.end()) break; // an open chain
            const uint32_t from = back->second;
            boundaryTo.erase(back);
            taken.insert(keyOf(from, at));
            at = from;
        }
        ++out.boundaryLoops;
    }
    out.usedPoints = static_cast<size_t>(std::count(used.begin(), used.end(), true));
    out.eulerCharacteristic = static_cast<long long>(out.usedPoints) - static_cast<long long>(out.edges) +
                              static_cast<long long>(mesh.nrOfPatches());
    return out;
}

} // namespace qxGeo
