// A land's rings united as Clipper unites them, contour for contour and in its order, however
// many of them lie apart and are written without it.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <vector>
#include "esicupNest.h"
#include "region.h"
#include "testShapes.h"

namespace {

using namespace ClipperLib;

// Clipper's own union of the rings, each filled whatever its orientation, less the holes.
Paths clipperUnion(Paths in, Paths ou)
{
    for (Paths* list : {&in, &ou})
        for (Path& p : *list)
            if (!Orientation(p)) ReversePath(p);
    return esicup::clipped(ctDifference, in, ou);
}

struct ringFamily {
    const char* name;
    int rings;
    double spread, size;  // units: the field's side, a ring's radius
    cInt grid;            // corners on multiples of it: level tops, shared edges, touching boxes
    bool holes, outline, stars, slivers;
};

// Rings of a family: convex specks at random, some overlapping, with a large non-convex outline,
// holes cut from them, or five-pointed stars (turning one way, winding twice) as asked.
void ringsOf(const ringFamily& f, unsigned seed, Paths& in, Paths& ou)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> at(0, f.spread);
    for (int k = 0; k < f.rings; ++k) {
        const cInt cx = std::llround(at(g) / f.grid) * f.grid, cy = std::llround(at(g) / f.grid) * f.grid;
        in.push_back(testShapes::convex(g, cx, cy, f.size, 3 + static_cast<int>(g() % 5), f.grid));
        if (f.holes && k % 7 == 0) ou.push_back(testShapes::convex(g, cx, cy, f.size / 3, 4, f.grid));
        if (f.slivers && k % 3 == 0) {
            // Sides a fraction of a unit apart along most of their length.
            const cInt dx = 200 + static_cast<cInt>(g() % 300), dy = 200 + static_cast<cInt>(g() % 300);
            in.push_back({{cx, cy}, {cx + dx, cy + dy}, {cx + dx + 1, cy + dy + 1 + static_cast<cInt>(g() % 2)}});
        }
        if (f.stars && k % 5 == 0) {
            Path star;
            for (int j = 0; j < 5; ++j) star.push_back({cx + std::llround(3 * f.size * std::cos(4 * M_PI * j / 5)), cy + std::llround(3 * f.size * std::sin(4 * M_PI * j / 5))});
            in.push_back(star);
        }
    }
    if (f.outline)
        in.push_back({{0, 0}, {std::llround(f.spread / 2), 0}, {std::llround(f.spread / 4), std::llround(f.spread / 4)}, {0, std::llround(f.spread / 2)}});
}

TEST(unitedLess, givesClippersUnionContourForContour)
{
    const ringFamily families[] = {
        {"sparse specks", 400, 5e7, 1e4, 1, false, false, false, false},
        {"dense specks, many overlapping", 3000, 5e6, 1e4, 1, false, false, false, false},
        {"specks on a coarse grid", 300, 2e7, 2e4, 10000, false, false, false, false},
        {"specks with holes cut", 500, 1e7, 2e4, 1, true, false, false, false},
        {"specks beside a large notched outline", 500, 2e7, 1e4, 1, false, true, false, false},
        {"stars among specks", 300, 2e7, 1e4, 1, false, false, true, false},
        {"slivers among specks", 1500, 1e7, 1e4, 1, false, false, false, true},
    };
    for (const ringFamily& f : families)
        for (unsigned seed = 1; seed <= 8; ++seed) {
            Paths in, ou;
            ringsOf(f, seed, in, ou);
            const Paths want = clipperUnion(in, ou);
            Paths got = anc::unitedLess(in, ou);
            // Rings level at the top may come in another order than the sweep's own (it has
            // none we can know): compared as sets there.
            auto top = [](const Path& p) {
                cInt y = p.front().Y;
                for (const IntPoint& v : p) y = std::max(y, v.Y);
                return y;
            };
            bool level = false;
            for (size_t k = 1; k < want.size(); ++k) level = level || top(want[k]) == top(want[k - 1]);
            if (level) {
                auto before = [](const Path& a, const Path& b) {
                    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](const IntPoint& u, const IntPoint& v) {
                        return u.X != v.X ? u.X < v.X : u.Y < v.Y;
                    });
                };
                Paths a = want, b = got;
                std::sort(a.begin(), a.end(), before);
                std::sort(b.begin(), b.end(), before);
                EXPECT_EQ(a, b) << f.name << ", seed " << seed;
            } else {
                EXPECT_EQ(want, got) << f.name << ", seed " << seed;
            }
        }
}

} // namespace
