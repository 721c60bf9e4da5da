// The banded point test must answer as Clipper's PointInPolygon summed over the contours does,
// to the last bit, on points off, on and beside the edges and at the vertices.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>
#include <cmath>
#include <numeric>
#include <optional>
#include <random>
#include <tuple>
#include <vector>
#include "contact.h"
#include "insideIndex.h"

namespace insideIndexCases {

using namespace ClipperLib;

// Every contour whose box holds q, counted by PointInPolygon and signed by its orientation;
// false as soon as q lies on one.
bool oracle(const Paths& paths, const IntPoint& q)
{
    int winding = 0;
    for (const Path& p : paths) {
        const int in = PointInPolygon(q, p);
        if (in < 0) return false;
        if (in > 0) winding += Orientation(p) ? 1 : -1;
    }
    return winding != 0;
}

// The winding number from the same count, for contours that do not cross themselves; nullopt
// on an edge.
std::optional<int> windingOracle(const Paths& paths, const IntPoint& q)
{
    int winding = 0;
    for (const Path& p : paths) {
        const int in = PointInPolygon(q, p);
        if (in < 0) return std::nullopt;
        if (in > 0) winding += Orientation(p) ? 1 : -1;
    }
    return winding;
}

// A star-shaped contour of n points about (cx, cy), radii up to r, on a lattice of the step.
Path star(std::mt19937_64& rng, cInt cx, cInt cy, cInt r, int n, cInt step)
{
    std::uniform_real_distribution<double> radius(0.2, 1.0);
    Path p;
    for (int k = 0; k < n; ++k) {
        const double a = 2 * M_PI * k / n, d = radius(rng) * static_cast<double>(r);
        const cInt x = cx + std::llround(d * std::cos(a) / static_cast<double>(step)) * step;
        const cInt y = cy + std::llround(d * std::sin(a) / static_cast<double>(step)) * step;
        if (p.empty() || p.back() != IntPoint{x, y}) p.push_back({x, y});
    }
    return p;
}

// Random regions: united stars with holes cut, the raw stars as they are (crossing, both
// orientations), a comb of tall teeth, and contours too short to count.
Paths randomRegion(std::mt19937_64& rng, cInt scale, int kind)
{
    std::uniform_int_distribution<cInt> at(-scale, scale);
    std::uniform_int_distribution<int> points(3, 40);
    const cInt step = kind == 1 ? 1 : std::max<cInt>(1, scale / 64);  // the raw stars off any coarse lattice
    Paths stars;
    for (int k = 0; k < 12; ++k) stars.push_back(star(rng, at(rng), at(rng), scale / 2, points(rng), step));
    if (kind == 0) {
        Clipper c;
        c.AddPaths(Paths(stars.begin(), stars.begin() + 8), ptSubject, true);
        c.AddPaths(Paths(stars.begin() + 8, stars.end()), ptClip, true);
        Paths out;
        c.Execute(ctDifference, out, pftNonZero, pftNonZero);
        return out;
    }
    if (kind == 1) {
        for (size_t k = 0; k < stars.size(); k += 2) ReversePath(stars[k]);
        stars.push_back({{0, 0}, {scale, scale}});
        stars.push_back({});
        return stars;
    }
    Path comb{{-scale, -scale}, {scale, -scale}, {scale, scale}};
    for (cInt x = scale - step; x > -scale + step; x -= 2 * step)
        comb.insert(comb.end(), {{x, scale}, {x, -scale + step}, {x - step, -scale + step}, {x - step, scale}});
    comb.push_back({-scale, scale});
    return {comb};
}

// A lattice point one step of the lattice's finest beside edge ab (cross product +-gcd), near
// its middle: where Clipper's products in doubles round, it may find such a point on the edge.
IntPoint besideEdge(const IntPoint& a, const IntPoint& b)
{
    const cInt g = std::max<cInt>(1, std::gcd(std::abs(b.X - a.X), std::abs(b.Y - a.Y)));
    const cInt p = (b.X - a.X) / g, r = (b.Y - a.Y) / g;
    // x, y with p y - r x = 1, from the extended Euclid of p and r.
    cInt x0 = 1, y0 = 0, x1 = 0, y1 = 1, u = p, v = r;  // u = x0 p + y0 r, v = x1 p + y1 r
    while (v != 0) {
        const cInt t = u / v;
        std::tie(u, v) = std::pair(v, u - t * v);
        std::tie(x0, x1) = std::pair(x1, x0 - t * x1);
        std::tie(y0, y1) = std::pair(y1, y0 - t * y1);
    }
    if (u == 0) return a;
    const cInt sx = -y0 * u, sy = x0 * u;  // p sy - r sx = u (x0 p + y0 r) = u^2 = 1
    const double mx = 0.5 * static_cast<double>(a.X + b.X) - static_cast<double>(a.X + sx);
    const double my = 0.5 * static_cast<double>(a.Y + b.Y) - static_cast<double>(a.Y + sy);
    const double len2 = static_cast<double>(p) * static_cast<double>(p) + static_cast<double>(r) * static_cast<double>(r);
    const cInt k = std::llround((mx * static_cast<double>(p) + my * static_cast<double>(r)) / len2);
    return {a.X + sx + k * p, a.Y + sy + k * r};
}

// Points that test the edge cases: every vertex, points on edges and on the lines through
// vertices, their lattice neighbours, and points anywhere.
std::vector<IntPoint> probes(std::mt19937_64& rng, const Paths& paths, cInt scale)
{
    std::vector<IntPoint> out;
    std::uniform_int_distribution<cInt> at(-scale - 2, scale + 2);
    for (const Path& p : paths)
        for (size_t k = 0; k < p.size(); ++k) {
            const IntPoint a = p[k], b = p[(k + 1) % p.size()];
            const cInt g = std::max<cInt>(1, std::gcd(std::abs(b.X - a.X), std::abs(b.Y - a.Y)));
            const cInt t = std::uniform_int_distribution<cInt>(0, g)(rng);
            const IntPoint on{a.X + (b.X - a.X) / g * t, a.Y + (b.Y - a.Y) / g * t};
            for (const IntPoint& q : {a, on, IntPoint{at(rng), a.Y}, besideEdge(a, b)})
                for (cInt dx = -1; dx <= 1; ++dx)
                    for (cInt dy = -1; dy <= 1; ++dy) out.push_back({q.X + dx, q.Y + dy});
        }
    for (int k = 0; k < 2000; ++k) out.push_back({at(rng), at(rng)});
    return out;
}

TEST(InsideIndex, AnswersAsPointInPolygonOverTheContours)
{
    struct scaleCase {
        cInt scale;
        const char* why;
    };
    const scaleCase scales[] = {
        {40, "small lattice: many points on edges and vertices"},
        {1000000, "part-sized in grid units"},
        {3000000000000, "products past 2^53, where Clipper's doubles round"},
    };
    std::mt19937_64 rng(94);
    for (const scaleCase& s : scales)
        for (int kind = 0; kind < 3; ++kind)
            for (int round = 0; round < 8; ++round) {
                const Paths paths = randomRegion(rng, s.scale, kind);
                const anc::insideIndex index(paths);
                size_t inside = 0, checked = 0;
                for (const IntPoint& q : probes(rng, paths, s.scale)) {
                    const bool want = oracle(paths, q);
                    ASSERT_EQ(index.strictlyInside(q), want)
                        << s.why << ", kind " << kind << ", round " << round << " at (" << q.X << ", " << q.Y << ")";
                    inside += want;
                    ++checked;
                    // The winding number where Clipper's united contours do not cross.
                    const std::optional<int> w = kind == 1 ? std::nullopt : windingOracle(paths, q);
                    if (w) {
                        ASSERT_EQ(index.windingAround(q), *w) << s.why << ", kind " << kind << " at (" << q.X << ", " << q.Y << ")";
                    }
                }
                // The cases must reach both answers, or they prove little.
                EXPECT_GT(inside, 0u) << s.why << ", kind " << kind;
                EXPECT_LT(inside, checked) << s.why << ", kind " << kind;
            }
}

TEST(InsideIndex, EmptyAndDegenerateRegionsHoldNothing)
{
    const Paths cases[] = {{}, {{}}, {{{0, 0}, {5, 5}}}, {{{0, 0}, {5, 0}, {10, 0}}}};
    for (const Paths& paths : cases) {
        const anc::insideIndex index(paths);
        for (const IntPoint& q : {IntPoint{0, 0}, IntPoint{2, 2}, IntPoint{5, 0}, IntPoint{-1, 7}})
            EXPECT_FALSE(index.strictlyInside(q)) << paths.size();
    }
}

// The contours that start in a box, from the region's cells, against a plain look at each.
TEST(InsideIndex, RingsStartingInABoxAreFoundAscending)
{
    std::mt19937_64 rng(7);
    for (int kind = 0; kind < 3; ++kind) {
        anc::region shape;
        shape.paths = randomRegion(rng, 1000000, kind);
        shape.paths.push_back({});
        const anc::indexedRegion f(shape);
        std::uniform_int_distribution<cInt> at(-1200000, 1200000);
        for (int k = 0; k < 300; ++k) {
            const cInt x0 = at(rng), y0 = at(rng);
            const cInt x1 = x0 + at(rng) / (k % 3 + 1), y1 = y0 + at(rng) / (k % 3 + 1);
            const IntRect b{x0, y0, x1, y1};
            std::vector<uint32_t> want, got{99999};
            for (size_t r = 0; r < shape.paths.size(); ++r) {
                if (shape.paths[r].empty()) continue;
                const IntPoint& q = shape.paths[r][0];
                if (q.X >= x0 && q.X <= x1 && q.Y >= y0 && q.Y <= y1) want.push_back(static_cast<uint32_t>(r));
            }
            want.insert(want.begin(), 99999);  // what out held before is kept
            f.ringsStartingIn(b, got);
            ASSERT_EQ(got, want) << "kind " << kind << ", box " << k;
        }
    }
}

} // namespace insideIndexCases
