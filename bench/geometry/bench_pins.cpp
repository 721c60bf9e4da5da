// Region intersection of two 500-point outlines at resolution 0.04 (overlap
// test and traced outline, as the contact search runs it), beside Clipper's
// intersection of the same outlines; and an all-parts run on 12 real crowns
// in a ring, beside Clipper finding the same overlapping pairs.
#include <benchmark/benchmark.h>

#include <clipper.hpp>
#include <fcntl.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "crownLayout.h"
#include "edgePoly.h"
#include "pinJob.h"
#include "qxMillPinGenerator/pinGenerator.h"
#include "region2d.h"

namespace {

// A wavy, crown-sized outline of n points around c.
std::vector<T2DVECF> outline(T2DVECF c, uint32_t n)
{
    std::vector<T2DVECF> pts;
    for (uint32_t i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        // The radius stays between 4.45 and 5.55. At i = 0 it is 5.0 + 0 + 0.15 = 5.15.
        const double r = 5.0 + 0.4 * std::sin(7 * a) + 0.15 * std::cos(23 * a);
        pts.push_back({c.x + r * std::cos(a), c.y + 0.85 * r * std::sin(a)});
    }
    return pts;
}

struct Pair
{
    // At angle 0 the first outline reaches x = 5.15, and at angle pi the second reaches back to
    // 8.5 - 4.85 = 3.65, so their extents overlap in x.
    std::vector<T2DVECF> a = outline({0, 0}, 500), b = outline({8.5, 1.0}, 500);
};

void BM_regionIntersection(benchmark::State& state)
{
    Pair pair;
    T2DEPOLY ea, eb;
    // T2DPOLY is given a pointer to the points and a count, so pair must outlive it and 500 must
    // match the length used in Pair.
    polyToEdgePoly(T2DPOLY{pair.a.data(), 500}, ea);
    polyToEdgePoly(T2DPOLY{pair.b.data(), 500}, eb);
    TRegionParams r;
    // The defaults come first, since the mode and the box set below replace some of them.
    initRegionParams(r);
    std::strcpy(r.modeName, "int");
    double boxA[4], boxB[4];
    polyBox(boxA, T2DPOLY{pair.a.data(), 500});
    polyBox(boxB, T2DPOLY{pair.b.data(), 500});
    // A box holds min x, min y, max x, max y, so k + 2 is the upper bound of axis k. The result
    // covers both outlines with a margin of 0.2, five cells at the resolution of 0.04.
    for (int k = 0; k < 2; ++k) {
        r.box[k] = std::fmin(boxA[k], boxB[k]) - 0.2;
        r.box[k + 2] = std::fmax(boxA[k + 2], boxB[k + 2]) + 0.2;
    }
    // Called once the box is final, because the grid is fitted to it.
    fitRegionGrid(r);
    uint32_t edges = 0;
    for (auto _ : state) {
        CRegion2D region;
        region.setParams(r);
        if (!region.build(ea, eb) || region.isEmpty())
            state.SkipWithError("no overlap");
        T2DEPOLY out;
        region.contour(out);
        // The count is read before the outline is cleared. Clearing it in each round keeps the
        // contours from piling up.
        edges = out.edgeCount;
        clearEdgePoly(out);
    }
    state.counters["edges"] = edges;
    clearEdgePoly(ea);
    clearEdgePoly(eb);
}
BENCHMARK(BM_regionIntersection)->Unit(benchmark::kMillisecond);

void BM_clipperIntersection(benchmark::State& state)
{
    Pair pair;
    const auto path = [](const std::vector<T2DVECF>& pts) {
        ClipperLib::Path p;
        // Clipper works on integers, so coordinates are scaled by a million and rounded: 5.15
        // becomes 5,150,000.
        for (const T2DVECF& q : pts)
            p.emplace_back(ClipperLib::cInt(std::llround(q.x * 1e6)), ClipperLib::cInt(std::llround(q.y * 1e6)));
        return p;
    };
    const ClipperLib::Path a = path(pair.a), b = path(pair.b);
    size_t points = 0;
    for (auto _ : state) {
        // A Clipper object keeps the paths added to it, so each round starts with a new one.
        ClipperLib::Clipper clipper;
        clipper.AddPath(a, ClipperLib::ptSubject, true);
        clipper.AddPath(b, ClipperLib::ptClip, true);
        ClipperLib::Paths solution;
        clipper.Execute(ClipperLib::ctIntersection, solution);
        // Counts only the first contour of the result.
        points = solution.empty() ? 0 : solution[0].size();
    }
    state.counters["points"] = double(points);
}
BENCHMARK(BM_clipperIntersection)->Unit(benchmark::kMillisecond);

// Overlapping outline pairs by Clipper: box test, then a non-empty intersection.
uint32_t clipperPairs(const std::vector<ClipperLib::Path>& paths, const std::vector<ClipperLib::IntRect>& boxes)
{
    uint32_t pairs = 0;
    // k stays below j, so a pair is visited once and no outline meets itself: 12 outlines give 66
    // pairs.
    for (size_t j = 0; j < paths.size(); ++j)
        for (size_t k = 0; k < j; ++k) {
            const auto &a = boxes[j], &b = boxes[k];
            // In Clipper's bounds top is the smaller y and bottom the larger. Boxes that merely
            // touch go on to the full intersection.
            if (a.left > b.right || b.left > a.right || a.top > b.bottom || b.top > a.bottom)
                continue;
            ClipperLib::Clipper c;
            c.AddPath(paths[j], ClipperLib::ptSubject, true);
            c.AddPath(paths[k], ClipperLib::ptClip, true);
            ClipperLib::Paths out;
            c.Execute(ClipperLib::ctIntersection, out);
            pairs += !out.empty();
        }
    return pairs;
}

void outlinePaths(const calvora::pinJob& job, std::vector<ClipperLib::Path>& paths,
                  std::vector<ClipperLib::IntRect>& boxes)
{
    // The caller may pass the same vectors again, so they are emptied first. Entry i of boxes
    // always belongs to entry i of paths, which clipperPairs relies on.
    paths.clear();
    boxes.clear();
    for (const auto& p : job.parts) {
        paths.push_back(crowns::toPath(p.outline));
        // A Clipper with a single path serves only to compute that path's bounding box.
        ClipperLib::Clipper c;
        c.AddPath(paths.back(), ClipperLib::ptSubject, true);
        boxes.push_back(c.GetBounds());
    }
}

// Twelve crowns (the real crowns in turn) on a ring, outlines 1 mm around
// the contours, the ring tightened until every neighbour pair overlaps.
const calvora::pinJob* crownRing()
{
    static const calvora::pinJob job = [] {
        std::vector<crowns::Shape> shapes;
        for (const char* name : {"1723719crown.stl", "2134356crown.stl", "15257cgt.stl"}) {
            const std::string path = std::string(CALVORA_REALDATA) + "/stl/" + name;
            // Files that cannot be read are left out, so the ring may be built from one, two or
            // three different crowns.
            if (access(path.c_str(), R_OK) == 0)
                shapes.push_back(crowns::shapeOf(crowns::marginLoop(path), 1.0));
        }
        // An empty job becomes a null pointer below, and both benchmarks then report an error
        // instead of running.
        if (shapes.empty())
            return calvora::pinJob{};
        const std::vector<T2DVECF> row = crowns::row(shapes, 13, 0.6);
        // Thirteen crowns in a row have twelve gaps, so this is their mean spacing: a row 120 long
        // gives 10.
        double pitch = (row.back().x - row.front().x) / 12;
        std::vector<ClipperLib::Path> paths;
        std::vector<ClipperLib::IntRect> boxes;
        // A closed ring of twelve has twelve neighbour pairs. The spacing shrinks by 0.1 until
        // Clipper counts at least that many, and the first layout to get there is kept.
        for (;; pitch -= 0.1) {
            calvora::pinJob candidate = crowns::layout(shapes, crowns::ring(12, pitch));
            outlinePaths(candidate, paths, boxes);
            if (clipperPairs(paths, boxes) >= 12)
                return candidate;
        }
    }();
    // The pointer refers to the static job and stays valid until the program ends.
    return job.parts.empty() ? nullptr : &job;
}

// Standard output goes to /dev/null while the generator prints its lines.
struct QuietStdout
{
    int saved;
    QuietStdout()
    {
        // Text already buffered has to leave before the descriptor changes, or it would be lost in
        // /dev/null.
        std::fflush(stdout);
        saved = dup(1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        // Descriptor 1 now refers to /dev/null by itself, so the extra one can be closed.
        close(null);
    }
    ~QuietStdout()
    {
        // Flushed while descriptor 1 still leads to /dev/null; after dup2 the generator's lines
        // would reach the real output.
        std::fflush(stdout);
        dup2(saved, 1);
        close(saved);
    }
};

void BM_allPartsCrownRing(benchmark::State& state)
{
    const calvora::pinJob* job = crownRing();
    if (!job) {
        state.SkipWithError("no real crowns");
        return;
    }
    // Built once before timing. The entry point gets addresses of its members, so it must live
    // through the loop.
    calvora::pinArguments a(*job);
    uint32_t pairs = 0;
    size_t pins = 0;
    {
        // The redirection surrounds the whole loop and ends with this block, before the
        // benchmark's results are printed.
        QuietStdout quiet;
        for (auto _ : state) {
            // Zeroed each round, so no pointer released in the round before is left in it.
            TPinRes res{};
            if (DetPinsEntry(&a.partIndex, &a.contours, &a.outlines, &a.zones, &a.segments, &a.kinds, &a.sets,
                             &a.fixed, &a.extraOutline, &a.pins, &a.pinFlags, &res) != 0)
                state.SkipWithError("status");
            pairs = res.pairCount;
            pins = 0;
            // Without a pin array the condition fails at once and the count stays 0. Otherwise
            // each part has one range, whose length is end minus begin.
            for (size_t i = 0; res.pins && i < job->parts.size(); ++i)
                pins += size_t(res.pins[i].end - res.pins[i].begin);
            // Comes after the counts are read, since they are taken from the result being
            // released.
            calvora::releasePinResult(res, clr_pin, clr_out);
        }
    }
    state.counters["pairs"] = pairs;
    state.counters["pins"] = double(pins);
}
BENCHMARK(BM_allPartsCrownRing)->Unit(benchmark::kMillisecond);

void BM_clipperCrownRingPairs(benchmark::State& state)
{
    const calvora::pinJob* job = crownRing();
    if (!job) {
        state.SkipWithError("no real crowns");
        return;
    }
    std::vector<ClipperLib::Path> paths;
    std::vector<ClipperLib::IntRect> boxes;
    // Paths and boxes are prepared outside the loop, so only the pair search is timed.
    outlinePaths(*job, paths, boxes);
    uint32_t pairs = 0;
    for (auto _ : state)
        pairs = clipperPairs(paths, boxes);
    // Carries the same counter name as the generator's benchmark, so the two pair counts can be
    // compared in the output.
    state.counters["pairs"] = pairs;
}
BENCHMARK(BM_clipperCrownRingPairs)->Unit(benchmark::kMillisecond);

}  // namespace
