// Region operations, merge and decomposition on two edge polygons decoded
// from the input: points with NaN, infinities and repeats, rings or random
// index pairs with zero-length edges, labels or none, any of the modes.
// Every input must end with false or a result.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "edgeDecompose.h"
#include "edgeMerge.h"
#include "fuzzReader.h"
#include "region2d.h"

namespace {

using fuzzbytes::Reader;

// Owns the arrays of one decoded polygon. What view() returns only borrows them, so the Shape must
// outlive the view and its vectors must not grow meanwhile.
struct Shape
{
    std::vector<T2DVECF> points;
    std::vector<uint32_t> edges;
    std::vector<int32_t> labels;
    // Edges are stored as index pairs, hence the halved count: a triangle ring 0 1 1 2 2 0 gives 3
    // edges. No labels become a null pointer.
    T2DEPOLY view() { return {points.data(), uint32_t(points.size()), edges.data(), uint32_t(edges.size() / 2),
                              labels.empty() ? nullptr : labels.data()}; }
};

Shape readShape(Reader& in)
{
    Shape s;
    const uint32_t n = in.byte() % 24;
    for (uint32_t i = 0; i < n; ++i) {
        // The test on i comes first, so point 0 takes no repeat byte and back() is never called on
        // an empty vector.
        const bool repeat = i > 0 && (in.byte() & 7) == 0;
        s.points.push_back(repeat ? s.points.back() : T2DVECF{in.coord(), in.coord()});
    }
    const uint8_t how = in.byte();
    // One byte decides two things: how % 3 picks ring or random pairs, bit 4 adds labels. For
    // example 4 gives a labelled ring, 6 labelled random pairs.
    if (n > 0 && how % 3 != 0) {
        for (uint32_t i = 0; i < n; ++i) {
            s.edges.push_back(i);
            // The modulo closes the ring; with a single point it gives the zero-length edge 0-0.
            s.edges.push_back((i + 1) % n);
        }
    } else if (n > 0) {
        const uint32_t m = in.byte() % 32;
        for (uint32_t i = 0; i < 2 * m; ++i)
            s.edges.push_back(in.byte() % n);
    }
    // One label per edge, from -1 to 2.
    if (how & 4)
        for (size_t e = 0; e < s.edges.size() / 2; ++e)
            s.labels.push_back(int32_t(in.byte() % 4) - 1);
    return s;
}

// Leaves e to the caller and frees each result only after the call that made it reports success.
void decompose(const T2DEPOLY& e)
{
    T2DEPOLY* parts = nullptr;
    uint32_t count = 0;
    if (edgePolyComponents(e, &parts, &count)) {
        for (uint32_t c = 0; c < count; ++c) {
            orientEdgeChains(parts[c]);
            T2DPOLY* chains = nullptr;
            uint32_t chainCount = 0;
            if (edgePolyChains(parts[c], &chains, &chainCount))
                freePolyArray(&chains, &chainCount);
        }
        freeEdgePolyArray(&parts, &count);
    }
    // Without this guard edgeCount - 1 would wrap around on an empty polygon. The pick repeats
    // edge 0 on purpose, so duplicates in a subset are covered.
    if (e.edgeCount > 0) {
        const uint32_t pick[] = {0, e.edgeCount - 1, 0};
        T2DEPOLY sub;
        if (edgePolySubset(e, sub, pick, 3))
            clearEdgePoly(sub);
    }
    if (e.edgeLabels) {
        int32_t** lists = nullptr;
        int32_t* values = nullptr;
        uint32_t* sizes = nullptr;
        uint32_t groups = 0;
        // Success is 0 here, unlike the calls above, which return true.
        if (groupEqualValues(e.edgeLabels, e.edgeCount, &lists, &values, &sizes, &groups) == 0)
            freeGroups(lists, values, sizes);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Reader in{data, size};
    static const char* const modes[] = {"sum", "int", "min", "sym", "xor"};
    static const double cells[] = {0.25, 0.5, 1.0, 2.0, 0.0, -1.0};
    const char* mode = modes[in.byte() % 5];
    const double cell = cells[in.byte() % 6];
    Shape a = readShape(in), b = readShape(in);
    T2DEPOLY ea = a.view(), eb = b.view();

    TRegionParams r;
    initRegionParams(r);
    std::strcpy(r.modeName, mode);
    r.cellSize = cell;
    r.box[0] = r.box[1] = -130;
    r.box[2] = r.box[3] = 130;
    // The cell sizes include 0 and -1, so the grid fit decides whether a region is built at all.
    if (fitRegionGrid(r)) {
        CRegion2D region;
        region.setParams(r);
        if (region.build(ea, eb)) {
            region.isEmpty();
            T2DEPOLY out;
            if (region.contour(out)) {
                decompose(out);
                clearEdgePoly(out);
            }
        }
    }
    // Decomposes the raw input too, with its own labels and odd edges, whatever the region step
    // did.
    decompose(ea);
    T2DEPOLY merged;
    initEdgePoly(merged);
    // Takes only the points of a, not its edges or labels; merged then owns its arrays and is
    // cleared whether or not the merge succeeds.
    if (polyToEdgePoly(T2DPOLY{a.points.data(), uint32_t(a.points.size())}, merged)) {
        if (mergeEdgePolys(merged, eb))
            decompose(merged);
        clearEdgePoly(merged);
    }
    return 0;
}
