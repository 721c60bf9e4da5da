// The no-fit regions against their definition: the union of every edge of one shape swept
// along every edge of the other, plus each shape moved whole to a point of the other.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>
#include "nofit.h"
#include "qxGeo/polyline2d.h"
#include "region.h"
#include "request.h"

namespace {

using namespace ClipperLib;

Paths run(ClipType t, const Paths& a, const Paths& b)
{
    Clipper c;
    c.AddPaths(a, ptSubject, true);
    c.AddPaths(b, ptClip, true);
    Paths out;
    c.Execute(t, out, pftNonZero, pftNonZero);
    return out;
}

double areaOf(const Paths& p)
{
    double s = 0;
    for (const Path& q : p) s += Area(q);
    return s;
}

// Sum of a and b (both under the non-zero rule), brute force.
Paths sum(const Paths& a, const Paths& b)
{
    Paths parts;
    for (const Path& p : a)
        for (size_t i = 0; i < p.size(); ++i)
            for (const Path& q : b)
                for (size_t j = 0; j < q.size(); ++j) {
                    const IntPoint &p0 = p[i], &p1 = p[(i + 1) % p.size()], &q0 = q[j], &q1 = q[(j + 1) % q.size()];
                    Path g{{p0.X + q0.X, p0.Y + q0.Y}, {p1.X + q0.X, p1.Y + q0.Y}, {p1.X + q1.X, p1.Y + q1.Y}, {p0.X + q1.X, p0.Y + q1.Y}};
                    if (!Orientation(g)) ReversePath(g);
                    parts.push_back(g);
                }
    for (Path p : a) {
        for (IntPoint& v : p) { v.X += b[0][0].X; v.Y += b[0][0].Y; }
        parts.push_back(p);
    }
    for (Path q : b) {
        for (IntPoint& v : q) { v.X += a[0][0].X; v.Y += a[0][0].Y; }
        parts.push_back(q);
    }
    return run(ctUnion, parts, {});
}

Paths mirrored(Paths p)
{
    for (Path& q : p)
        for (IntPoint& v : q) { v.X = -v.X; v.Y = -v.Y; }
    return p;
}

// Outer contours counter-clockwise, holes clockwise, as the kernel keeps regions.
Paths regionOf(const Paths& in, const Paths& holes = {}) { return run(ctDifference, run(ctUnion, in, {}), holes); }

Path star(std::mt19937& g, double cx, double cy, double r, int n)
{
    std::uniform_real_distribution<double> f(0.35, 1.0);
    Path p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n, rr = r * f(g);
        p.emplace_back(std::llround((cx + rr * std::cos(a)) * 1e6), std::llround((cy + rr * std::sin(a)) * 1e6));
    }
    return p;
}

Path square(double x0, double y0, double x1, double y1)
{
    auto u = [](double v) { return static_cast<cInt>(std::llround(v * 1e6)); };
    return {{u(x0), u(y0)}, {u(x1), u(y0)}, {u(x1), u(y1)}, {u(x0), u(y1)}};
}

// Areas in grid units squared: the regions may differ by Clipper's rounding of crossings only.
void expectSame(const Paths& ours, const Paths& oracle, const char* what, int k)
{
    const double diff = areaOf(run(ctXor, ours, oracle));
    EXPECT_LE(diff, 1e-9 * areaOf(oracle) + 1e7) << what << " " << k;
    EXPECT_GT(areaOf(ours), 0) << what << " " << k;
}

TEST(noFitRegions, obstacleRegionIsTheSumWithTheLandMirrored)
{
    std::mt19937 g(5);
    for (int k = 0; k < 40; ++k) {
        const Paths fixed = regionOf({star(g, 3, 1, 10, 5 + static_cast<int>(g() % 16))});
        const Paths land = regionOf({star(g, -2, 4, 6, 5 + static_cast<int>(g() % 16))});
        expectSame(anc::obstacleRegion(fixed, land), sum(fixed, mirrored(land)), "stars", k);
    }
    struct shapes {
        const char* what;
        Paths fixed, land;
    };
    const shapes rows[] = {
        {"ring around a room the square fits", regionOf({square(0, 0, 30, 30)}, {square(10, 10, 20, 20)}), regionOf({square(0, 0, 4, 4)})},
        {"ring land over a square", regionOf({square(0, 0, 4, 4)}), regionOf({square(0, 0, 30, 30)}, {square(10, 10, 20, 20)})},
        {"two pieces", regionOf({square(0, 0, 5, 5), square(20, 0, 25, 8)}), regionOf({square(0, 0, 3, 12)})},
        {"L and L", regionOf({{{0, 0}, {12000000, 0}, {12000000, 4000000}, {8000000, 4000000}, {8000000, 10000000}, {0, 10000000}}}),
         regionOf({{{0, 0}, {8000000, 0}, {8000000, 10000000}, {-4000000, 10000000}, {-4000000, 6000000}, {0, 6000000}}})},
    };
    int k = 0;
    for (const shapes& c : rows) expectSame(anc::obstacleRegion(c.fixed, c.land), sum(c.fixed, mirrored(c.land)), c.what, k++);
}

// A frame's holes are summed from the cycles of the frame with its holes where the land cannot
// cover a hole wholly; the others are swept. Either way the sum is the same.
TEST(noFitRegions, theSumWithAFrameHoldsEveryHoleTheLandCanLieIn)
{
    struct shapes {
        const char* what;
        Paths fixed, land;
    };
    const Path room = square(10, 10, 20, 20);
    const shapes rows[] = {
        {"two rooms, a square fits both", regionOf({square(0, 0, 40, 30)}, {room, square(24, 10, 34, 20)}), regionOf({square(0, 0, 4, 4)})},
        {"a room as wide as the land", regionOf({square(0, 0, 30, 30)}, {room}), regionOf({square(0, 0, 10, 10)})},
        {"a room the land covers, one it fits", regionOf({square(0, 0, 40, 30)}, {square(4, 4, 6, 6), room}), regionOf({square(0, 0, 4, 4)})},
        {"an island in the room", run(ctUnion, regionOf({square(0, 0, 30, 30)}, {room}), {square(14, 14, 16, 16)}), regionOf({square(0, 0, 2, 2)})},
        {"a thin wall between rooms", regionOf({square(0, 0, 31, 30)}, {square(10, 10, 15.4, 20), square(15.6, 10, 21, 20)}), regionOf({square(0, 0, 1, 3)})},
    };
    int k = 0;
    for (const shapes& c : rows) expectSame(anc::obstacleRegion(c.fixed, c.land), sum(c.fixed, mirrored(c.land)), c.what, k++);
    std::mt19937 g(11);
    for (int n = 0; n < 24; ++n) {
        // Star rooms in a frame, and a star land that fits some of them, or none.
        const Paths fixed = regionOf({square(-20, -12, 20, 12)}, {star(g, -9, 0, 7, 5 + static_cast<int>(g() % 12)),
                                                                   star(g, 9, 0, 7, 5 + static_cast<int>(g() % 12))});
        const Paths land = regionOf({star(g, 0, 0, 1 + static_cast<double>(g() % 8), 5 + static_cast<int>(g() % 12))});
        expectSame(anc::obstacleRegion(fixed, land), sum(fixed, mirrored(land)), "star rooms", n);
    }
}

// The convex hull of the points, counter-clockwise, without collinear points.
Path hullOfPoints(const std::vector<IntPoint>& v)
{
    qxGeo::polyline2d points, hull;
    for (const IntPoint& q : v) points.addPoint({static_cast<double>(q.X), static_cast<double>(q.Y)});
    points.getConvexHull(hull);
    if (hull.nrOfPoints() < 3) return {};
    Path h;
    for (const qxGeo::point2d& q : hull) h.push_back({std::llround(q.x()), std::llround(q.y())});
    return h;
}

// Convex polygons of random points on a fine grid, and on a coarse one where many edges of the
// two run parallel; given either way round, from any point.
TEST(noFitRegions, theSumOfTwoConvexShapesIsTheirSum)
{
    struct family {
        const char* what;
        cInt grid;
        int points;
        bool repeats;  // a corner given twice
    };
    const family rows[] = {{"fine", 1, 12, false},
                           {"coarse", 500000, 10, false},
                           {"triangles", 1, 3, false},
                           {"few on a coarse grid", 1000000, 5, false},
                           {"repeated corners", 1, 8, true}};
    std::mt19937 g(17);
    for (const family& f : rows)
        for (int k = 0; k < 40; ++k) {
            Path shapes[2];
            for (int s = 0; s < 2; ++s) {
                std::uniform_int_distribution<cInt> at(-3000000 / f.grid, 3000000 / f.grid);
                while (shapes[s].size() < 3) {
                    std::vector<IntPoint> v;
                    for (int n = 0; n < f.points; ++n) v.push_back({at(g) * f.grid + s * 7000000, at(g) * f.grid});
                    shapes[s] = hullOfPoints(v);
                }
                if (f.repeats) shapes[s].insert(shapes[s].begin() + 1, shapes[s][1]);
                if (g() % 2) ReversePath(shapes[s]);
                std::rotate(shapes[s].begin(), shapes[s].begin() + static_cast<std::ptrdiff_t>(g() % shapes[s].size()), shapes[s].end());
            }
            const Path ours = anc::convexSum(shapes[0], shapes[1]);
            EXPECT_TRUE(Orientation(ours)) << f.what << " " << k;
            EXPECT_GE(ours.size(), 3u) << f.what << " " << k;
            expectSame({ours}, sum(regionOf({shapes[0]}), regionOf({shapes[1]})), f.what, k);
            // Every corner is a corner of one plus a corner of the other: nothing is rounded.
            for (const IntPoint& v : ours) {
                bool found = false;
                for (const IntPoint& a : shapes[0])
                    for (const IntPoint& b : shapes[1]) found = found || (a.X + b.X == v.X && a.Y + b.Y == v.Y);
                EXPECT_TRUE(found) << f.what << " " << k;
            }
        }
    // A shape of no area has no sum of this kind: the caller sums it the general way.
    const Path triangle{{0, 0}, {10, 0}, {0, 10}};
    EXPECT_TRUE(anc::convexSum(triangle, {{0, 0}, {5, 5}}).empty());
    EXPECT_TRUE(anc::convexSum({{3, 3}, {3, 3}, {3, 3}}, triangle).empty());
}

// Every contour lands once, in a family or among the tangled ones: a room of a frame that is
// tangled (it holds an island with a room of its own) goes along with the frame.
TEST(noFitRegions, familiesHoldEveryContourOnce)
{
    auto hole = [](Path p) {
        ReversePath(p);
        return p;
    };
    const Path frame = square(0, 0, 30, 30), room = hole(square(5, 5, 25, 25)), island = square(10, 10, 20, 20),
               islandRoom = hole(square(12, 12, 18, 18)), other = square(40, 0, 50, 10), otherRoom = hole(square(42, 2, 48, 8));
    struct layout {
        const char* what;
        Paths contours;
        size_t families, tangled;
    };
    const layout rows[] = {
        {"apart", {frame, other}, 2, 0},
        {"frames with rooms", {frame, room, other, otherRoom}, 2, 0},
        {"an island in a room", {frame, room, island}, 2, 0},
        {"an island with a room in a room", {frame, room, island, islandRoom}, 0, 4},
        {"the same beside a frame with a room", {other, frame, island, islandRoom, room, otherRoom}, 1, 4},
    };
    for (const layout& r : rows) {
        std::vector<Paths> families;
        Paths tangled;
        anc::familiesOf(r.contours, families, tangled);
        EXPECT_EQ(families.size(), r.families) << r.what;
        EXPECT_EQ(tangled.size(), r.tangled) << r.what;
        Paths all = tangled;
        for (const Paths& f : families) {
            ASSERT_FALSE(f.empty()) << r.what;
            EXPECT_TRUE(Orientation(f.front())) << r.what;
            all.insert(all.end(), f.begin(), f.end());
        }
        Paths given = r.contours;
        auto before = [](const Path& a, const Path& b) {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const IntPoint& u, const IntPoint& v) {
                return u.X != v.X ? u.X < v.X : u.Y < v.Y;
            });
        };
        std::sort(all.begin(), all.end(), before);
        std::sort(given.begin(), given.end(), before);
        EXPECT_EQ(all, given) << r.what;
    }
}

TEST(noFitRegions, outsideRegionHoldsEveryPlaceNotWhollyInsideTheBlank)
{
    std::mt19937 g(9);
    struct blank {
        const char* what;
        Paths paths;
    };
    Path disc;
    for (int k = 0; k < 64; ++k)
        disc.emplace_back(std::llround(40e6 * std::cos(2 * M_PI * k / 64)), std::llround(40e6 * std::sin(2 * M_PI * k / 64)));
    const blank rows[] = {{"disc", regionOf({disc})},
                          {"strip with a hole", regionOf({square(-40, -10, 40, 10)}, {square(-5, -3, 5, 3)})}};
    for (const blank& b : rows)
        for (int k = 0; k < 6; ++k) {
            anc::region r;
            r.paths = b.paths;
            r.updateBounds();
            const Paths land = regionOf({star(g, 1, -1, 5, 5 + static_cast<int>(g() % 12))});
            // Everything outside the blank, within a window far wider than the land's reach;
            // compared where the reference may go: the blank's box and a little more.
            const Paths outside = run(ctDifference, {square(-200, -200, 200, 200)}, b.paths);
            const Paths window = {square(r.bounds.x0 - 1, r.bounds.y0 - 1, r.bounds.x1 + 1, r.bounds.y1 + 1)};
            expectSame(run(ctIntersection, anc::outsideRegion(r, land), window),
                       run(ctIntersection, sum(outside, mirrored(land)), window), b.what, k);
        }
}

// The count a search skips its unions on must never refuse what the exact count would take:
// wherever it says too many, the pieces of every land, convex, concave or spiky, among the
// contours are more than the allowance lets it have. Contours of three points up to many, a few
// nearly flat; the allowance small, so that a few dozen contours reach it.
TEST(noFitRegions, surelyOverAllowanceNeverRefusesWhatTheCountTakes)
{
    std::mt19937 g(5);
    constexpr double kAllowance = 0.05;
    struct landRow {
        const char* what;
        Paths paths;
    };
    const landRow lands[] = {{"square", regionOf({square(0, 0, 1.5, 1.5)})},
                             {"triangle", regionOf({{{0, 0}, {2000000, 0}, {0, 300000}}})},
                             {"star", regionOf({star(g, 0, 0, 2, 9)})}};
    for (const landRow& l : lands)
        for (int round = 0; round < 3; ++round) {
            anc::request r;
            anc::region blank;
            blank.paths = {square(-100, -100, 100, 100)};
            blank.updateBounds();
            r.blankGreen = anc::indexedRegion(blank);
            Paths specks;
            size_t outers = 0;
            for (; !anc::surelyOverAllowance(outers, kAllowance); ++outers) {
                const double x = -60 + static_cast<double>(g() % 120), y = -60 + static_cast<double>(g() % 120);
                specks.push_back(outers % 5 == 0 ? Path{square(x, y, x + 0.02, y + 1e-5)}
                                                 : star(g, x, y, 0.3, 3 + static_cast<int>(g() % (4 + 4 * round))));
                if (!Orientation(specks.back())) ReversePath(specks.back());
            }
            anc::region fixed;
            fixed.paths = specks;
            fixed.updateBounds();
            r.fixedReds.push_back(std::make_shared<anc::indexedRegion>(fixed));
            anc::region land;
            land.paths = l.paths;
            land.updateBounds();
            const anc::movingRegion m(land);
            Paths outline;
            EXPECT_FALSE(anc::forbiddenOutline(r, m, m, outline, kAllowance)) << l.what << " " << round << " " << outers;
        }
}

} // namespace
