// The floor of the overlap measure against its definition: what lies outside the blank, plus
// the largest clean piece over the blank's red region and the red fixed regions, plus the
// largest over the green ones; never above the measure itself. And the proofs and pieces the
// floor is made of against Clipper, for lands of many edges; and the proof that a speck lies
// wholly inside the land.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>
#include "request.h"
#include "testShapes.h"

namespace {

using namespace ClipperLib;

// A region as the kernel holds one: the union of the contours, each filled.
anc::region areaRegion(Paths paths)
{
    for (Path& p : paths)
        if (!Orientation(p)) ReversePath(p);
    Clipper c;
    c.AddPaths(paths, ptSubject, true);
    anc::region r;
    c.Execute(ctUnion, r.paths, pftNonZero, pftNonZero);
    r.updateBounds();
    return r;
}

Path spanBox(cInt x0, cInt y0, cInt x1, cInt y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}; }

// The floor as defined, every piece asked.
double definedFloor(const anc::request& r, const anc::movingRegion& g, const anc::movingRegion& red, cInt dx, cInt dy)
{
    double a = 0, slack = 0, outside = 0, covered = 0, covering = 0;
    if (!anc::provenInside(g, dx, dy, r.blankGreen) && anc::crossArea(g, dx, dy, r.blankGreen, a, slack))
        outside = g.area * (1 - 1e-12) - a - slack;
    auto largest = [&](const anc::movingRegion& m, const anc::indexedRegion& f, double& best) {
        if (anc::crossArea(m, dx, dy, f, a, slack)) best = std::max(best, a - slack);
    };
    largest(g, r.blankRed, covered);
    for (const anc::fixedItem& f : r.fixedReds) largest(g, *f, covered);
    for (const anc::fixedItem& f : r.fixedGreens) largest(red, *f, covering);
    return (std::max(0.0, outside) + covered + covering) * (1 - 1e-9) / (anc::kScale * anc::kScale);
}

// Many fixed regions of every size about a land moved over them, among them twins (a green
// region that is its red one) and regions of many contours; the land's red is its green or not.
TEST(overlapFloor, isTheLargestPieceOverEveryRegionAndNoMoreThanTheMeasure)
{
    std::mt19937 g(7);
    constexpr cInt u = 1000000;
    for (int round = 0; round < 6; ++round) {
        anc::request r;
        r.blankGreen = anc::indexedRegion(areaRegion({spanBox(0, 0, 40 * u, 40 * u)}));
        r.blankRed = anc::indexedRegion(areaRegion({spanBox(-5 * u, 38 * u, 45 * u, 45 * u)}));
        auto anywhere = [&](double radius) {
            const cInt x = static_cast<cInt>(g() % 40) * u, y = static_cast<cInt>(g() % 40) * u;
            return testShapes::convex(g, x, y, radius * static_cast<double>(u), 3 + static_cast<int>(g() % 9), 1);
        };
        for (size_t k = 0; k < 30; ++k) {
            Paths paths;
            for (int c = 0, n = k % 7 == 0 ? 12 : 1; c < n; ++c) paths.push_back(anywhere(0.2 + static_cast<double>(g() % 60) / 10));
            const bool twin = k % 3 == 0;
            r.fixedReds.push_back(std::make_shared<anc::indexedRegion>(areaRegion(paths)));
            r.fixedGreens.push_back(twin ? r.fixedReds.back() : std::make_shared<anc::indexedRegion>(areaRegion({anywhere(2)})));
            r.fixedRedSources.emplace_back();
            r.fixedGreenSources.emplace_back();
            r.fixedGreenSources.back().twin = twin ? k : SIZE_MAX;
        }
        const anc::movingRegion green(areaRegion({testShapes::convex(g, 0, 0, 4.0 * u, 9, 1)}));
        const anc::movingRegion other(areaRegion({testShapes::convex(g, 0, 0, 3.0 * u, 5, 1)}));
        for (const anc::movingRegion* red : {&green, &other})
            for (int k = 0; k < 200; ++k) {
                const cInt dx = static_cast<cInt>(g() % (44 * u)) - 2 * u, dy = static_cast<cInt>(g() % (44 * u)) - 2 * u;
                const double floor = anc::measureFloor(r, green, *red, dx, dy);
                EXPECT_EQ(floor, definedFloor(r, green, *red, dx, dy)) << round << " " << k;
                EXPECT_LE(floor, anc::measureAt(r, green, *red, dx, dy) * (1 + 1e-9) + 1e-9) << round << " " << k;
            }
    }
}

// A ring of n points about (cx, cy), its radius swinging by wave (units) around r.
Path wavyRing(cInt cx, cInt cy, double r, double wave, int n)
{
    Path p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n, rr = r + wave * std::sin(7 * a);
        p.push_back({cx + std::llround(rr * std::cos(a)), cy + std::llround(rr * std::sin(a))});
    }
    return p;
}

double clipperOverlap(const Paths& a, const Paths& b)
{
    Clipper c;
    c.AddPaths(a, ptSubject, true);
    c.AddPaths(b, ptClip, true);
    Paths out;
    c.Execute(ctIntersection, out, pftNonZero, pftNonZero);
    double s = 0;
    for (const Path& p : out) s += Area(p);
    return s;
}

// Lands of hundreds of edges, some long and some short, over a region of wavy rings with
// holes and a comb, at shifts that cross, touch, lie inside and lie apart: a proof of no
// overlap finds none by Clipper, and a clean piece lies within its slack of Clipper's area.
TEST(overlapFloor, proofsAndPiecesHoldForLandsOfManyEdges)
{
    constexpr cInt u = 1000000;
    Paths fixed = {wavyRing(0, 0, 12.0 * u, 0.8 * u, 400), wavyRing(0, 0, 8.0 * u, 0.5 * u, 300),
                   wavyRing(30 * u, 0, 4.0 * u, 0.3 * u, 90)};
    ReversePath(fixed[1]);  // a hole
    for (int k = 0; k < 12; ++k) fixed.push_back(spanBox((18 + 2 * k) * u, 10 * u, (19 + 2 * k) * u, 20 * u));
    const anc::indexedRegion f(areaRegion(fixed));
    Path bar;  // a long bar, many short edges along one side and one long edge back
    for (int k = 0; k <= 200; ++k) bar.push_back({k * u / 10, (k % 2) * u / 50});
    bar.push_back({20 * u, u});
    bar.push_back({0, u});
    const Paths lands[] = {{wavyRing(0, 0, 3.0 * u, 0.4 * u, 240)}, {bar}};
    std::mt19937 g(3);
    int seen[3] = {0, 0, 0};
    for (const Paths& land : lands) {
        const anc::movingRegion m(areaRegion(land));
        for (int k = 0; k < 400; ++k) {
            const cInt dx = static_cast<cInt>(g() % (60 * u)) - 25 * u, dy = static_cast<cInt>(g() % (50 * u)) - 25 * u;
            Paths moved = m.shape.paths;
            for (Path& p : moved)
                for (IntPoint& q : p) q = {q.X + dx, q.Y + dy};
            const double exact = clipperOverlap(moved, f.shape.paths);
            if (anc::provenApart(m, dx, dy, f)) {
                ++seen[0];
                EXPECT_EQ(exact, 0) << k;
            }
            if (anc::provenInside(m, dx, dy, f)) {
                ++seen[1];
                EXPECT_NEAR(exact, m.area, 1e-9 * m.area) << k;
            }
            double a = 0, slack = 0;
            if (anc::crossArea(m, dx, dy, f, a, slack) && exact > 0 && exact < m.area) {
                ++seen[2];
                EXPECT_LE(std::fabs(a - exact), slack) << k;
            }
        }
    }
    for (int c = 0; c < 3; ++c) EXPECT_GT(seen[c], 20) << "proven apart, proven inside, crossing: " << c;
}

// Specks just over the least area a solid contour has, and frames whose outline has that area
// but whose ring has less, each under a U moved over them with a second fixed region of larger
// pieces beside: wherever a contour is proven wholly inside, Clipper's measure counts at least
// that least area; a frame never proves it.
TEST(overlapFloor, aSpeckProvenInsideTheLandCountsWhole)
{
    std::mt19937 g(9);
    std::uniform_int_distribution<cInt> at(0, 60000);
    const Path u{{0, 0}, {20000, 0}, {20000, 20000}, {16000, 20000}, {16000, 4000}, {4000, 4000}, {4000, 20000}, {0, 20000}};
    const anc::movingRegion land(areaRegion({u}));
    struct cloudCase {
        bool frames;
        int count;  // few: a speck half inside is often the only one the land meets
    };
    for (const cloudCase& cc : {cloudCase{false, 300}, cloudCase{false, 20}, cloudCase{true, 60}}) {
        const bool frames = cc.frames;
        Paths contours, pieces;
        for (int k = 0; k < cc.count; ++k) {
            const cInt x = at(g), y = at(g);
            if (frames) {  // its outline 4e6 grid units squared, its ring 3.9e5
                contours.push_back(spanBox(x, y, x + 2000, y + 2000));
                Path hole = spanBox(x + 50, y + 50, x + 1950, y + 1950);
                ReversePath(hole);
                contours.push_back(hole);
            } else {
                contours.push_back(spanBox(x, y, x + 1100, y + 1100));  // 1.21e6
            }
            if (k % 10 == 0) pieces.push_back(testShapes::convex(g, at(g), at(g), 3000, 6, 1));
        }
        anc::request r;
        r.blankGreen = anc::indexedRegion(areaRegion({spanBox(-100000, -100000, 200000, 200000)}));
        anc::region cloud;  // united as given: the frames keep their holes
        Clipper c;
        c.AddPaths(contours, ptSubject, true);
        c.Execute(ctUnion, cloud.paths, pftNonZero, pftNonZero);
        cloud.updateBounds();
        r.fixedReds.push_back(std::make_shared<anc::indexedRegion>(cloud));
        r.fixedReds.push_back(std::make_shared<anc::indexedRegion>(areaRegion(pieces)));
        r.fixedRedSources.resize(2);
        int proven = 0;
        for (int k = 0; k < 6000; ++k) {
            const cInt dx = at(g) - 10000, dy = at(g) - 10000;
            if (!anc::solidInside(r, land, dx, dy)) continue;
            ++proven;
            EXPECT_GE(anc::measureAt(r, land, land, dx, dy), anc::kSolidArea / (anc::kScale * anc::kScale))
                << cc.count << " " << k;
        }
        if (frames) {
            EXPECT_EQ(proven, 0);
        } else {
            EXPECT_GT(proven, cc.count) << cc.count;
        }
    }
}

} // namespace
