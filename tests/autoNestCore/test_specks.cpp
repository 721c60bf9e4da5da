// Specks of a land covered together: never less than the land, not much more, few contours.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>
#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>
#include "esicupNest.h"
#include "specks.h"

namespace {

using namespace ClipperLib;
constexpr double kUnit = 1e6;

Path triangle(double x, double y, double leg)
{
    return {{std::llround(x * kUnit), std::llround(y * kUnit)}, {std::llround((x + leg) * kUnit), std::llround(y * kUnit)},
            {std::llround(x * kUnit), std::llround((y + leg) * kUnit)}};
}

Path box(double x0, double y0, double x1, double y1)
{
    return {{std::llround(x0 * kUnit), std::llround(y0 * kUnit)}, {std::llround(x1 * kUnit), std::llround(y0 * kUnit)},
            {std::llround(x1 * kUnit), std::llround(y1 * kUnit)}, {std::llround(x0 * kUnit), std::llround(y1 * kUnit)}};
}

// A region as the kernel holds one: the union of the contours (a clockwise one cuts a hole).
anc::region kernelRegion(const Paths& contours)
{
    anc::region r;
    r.paths = esicup::clipped(ctUnion, contours, {});
    r.updateBounds();
    return r;
}

Paths cloud(size_t n, double x0, double y0, double w, double h, unsigned seed)
{
    std::mt19937 g(seed);
    std::uniform_real_distribution<double> x(x0, x0 + w), y(y0, y0 + h);
    Paths out;
    for (size_t k = 0; k < n; ++k) out.push_back(triangle(x(g), y(g), 0.02));
    return out;
}

// A dense cloud of specks beside a box: a few contours cover the cloud, holding every speck,
// with no corner further from them than the step.
TEST(coveredSpecks, aDenseCloudBecomesAFewContoursThatHoldEverySpeck)
{
    const double step = 0.5;
    for (size_t n : {1000u, 3000u}) {
        const Paths specks = cloud(n, 8, 4, 6, 5, 17);
        Paths given = specks;
        given.push_back(box(-6, -2, -2, 2));
        const anc::region r = anc::coveredSpecks(kernelRegion(given), step);
        EXPECT_TRUE(esicup::clipped(ctDifference, given, r.paths).empty()) << n << " specks: one is not covered";
        size_t outer = 0;
        double farthest = 0;
        for (const Path& p : r.paths) {
            outer += Orientation(p);
            for (const IntPoint& v : p) {
                if (v.X < 0) continue;  // the box's
                double nearest = INFINITY;
                for (const Path& q : specks)
                    for (const IntPoint& c : q) nearest = std::min(nearest, std::hypot(double(v.X - c.X), double(v.Y - c.Y)) / kUnit);
                farthest = std::max(farthest, nearest);
            }
        }
        EXPECT_GE(outer, 2u) << n << " specks";
        EXPECT_LE(outer, 4u) << n << " specks";
        EXPECT_LT(r.paths.size(), 12u) << n << " specks";
        EXPECT_LT(farthest, step) << n << " specks";
    }
}

// What has no near speck beside it is left to the letter.
TEST(coveredSpecks, aLoneSpeckAndLargerContoursStayAsGiven)
{
    Paths farApart;
    for (int i = 0; i < 6; ++i)
        for (int j = 0; j < 4; ++j) farApart.push_back(triangle(i * 1.2, j * 1.2, 0.02));
    const struct {
        const char* what;
        Paths given;
    } cases[] = {
        {"one speck", {triangle(3, 4, 0.02)}},
        {"a box and a speck beside it", {box(0, 0, 4, 4), triangle(4.1, 1, 0.02)}},
        {"specks more than a step apart", farApart},
        {"contours wider than the step, close together", {box(0, 0, 0.6, 0.1), box(0, 0.2, 0.6, 0.3), box(0, 0.4, 0.1, 0.9)}},
        {"a speck inside a ring's hole", {box(0, 0, 4, 4), box(1, 3, 3, 1), triangle(2, 2, 0.02)}},
    };
    for (const auto& c : cases) {
        const anc::region given = kernelRegion(c.given);
        const anc::region r = anc::coveredSpecks(given, 0.5);
        EXPECT_EQ(r.paths, given.paths) << c.what;
    }
}

// The cover holds every ring given, holes and what lies in them included: a frame of specks
// around a speck in its hole once lost the inner speck, its hole cutting through the cover.
TEST(coveredSpecks, theCoverHoldsEveryRingGivenWithTheirHoles)
{
    const Paths frameOfFour = {box(-0.4, -0.4, 0.4, -0.2), box(-0.4, 0.2, 0.4, 0.4), box(-0.4, -0.2, -0.2, 0.2),
                               box(0.2, -0.2, 0.4, 0.2)};
    const Path inner = box(-0.01, -0.01, 0.01, 0.01);
    Path hole = box(-0.2, -0.2, 0.2, 0.2);
    ReversePath(hole);
    Paths ringWithCloud = {box(0, 0, 8, 8), box(2, 6, 6, 2)};  // the second runs clockwise: the hole
    for (const Path& p : cloud(300, 2.5, 2.5, 3, 3, 3)) ringWithCloud.push_back(p);
    Paths twoFrames = frameOfFour;
    for (Path p : frameOfFour) {
        for (IntPoint& v : p) v.X += std::llround(0.9 * kUnit);
        twoFrames.push_back(p);
    }
    twoFrames.push_back(box(0.89, -0.01, 0.91, 0.01));
    const struct {
        const char* what;
        Paths given;
        double step;
    } cases[] = {
        {"a frame of four specks around a speck in its hole", {frameOfFour[0], frameOfFour[1], frameOfFour[2], frameOfFour[3], inner}, 1},
        {"a framed speck, the frame one ring with a hole", {box(-0.4, -0.4, 0.4, 0.4), hole, inner}, 1},
        {"two frames side by side, a speck in each", twoFrames, 1},
        {"a cloud inside the hole of a larger ring", ringWithCloud, 0.5},
    };
    for (const auto& c : cases) {
        const anc::region given = kernelRegion(c.given);
        const anc::region r = anc::coveredSpecks(given, c.step);
        EXPECT_NE(r.paths, given.paths) << c.what << ": nothing was covered";
        EXPECT_TRUE(esicup::clipped(ctDifference, given.paths, r.paths).empty()) << c.what << ": the cover lost a piece";
    }
}

// The debris size a land sets is its thinnest wall, or just below (the grid step made smaller by
// eighths of an octave until no thicker), so a cover at that size joins a
// field of specks yet leaves the channel the land fits through. Specks 1 apart are debris to a
// square of 1.5, which cannot pass between them: at its area over its diagonal (1.06, so 0.8125
// at the step 6.5) they stayed apart. An L or a U is as thin as its arms or walls, which pass
// through gaps narrower than its area over its box's diagonal.
TEST(coveredSpecks, aGapTheLandFitsThroughStaysFree)
{
    anc::region bar, square;
    bar.paths = {box(0, 0, 0.7, 1.9)};
    bar.updateBounds();
    square.paths = {box(0, 0, 1.5, 1.5)};
    square.updateBounds();
    // An L of 3 with arms of 1 (5 / 4.24 = 1.18 over its box's diagonal) and a U of 6 with walls
    // of 0.6 (1.19): each arm or wall passes through a gap as wide as it is thick.
    anc::region ell, u;
    ell.paths = {{{0, 0}, {3000000, 0}, {3000000, 1000000}, {1000000, 1000000}, {1000000, 3000000}, {0, 3000000}}};
    ell.updateBounds();
    u.paths = {{{0, 0}, {6000000, 0}, {6000000, 600000}, {600000, 600000}, {600000, 5400000}, {6000000, 5400000}, {6000000, 6000000}, {0, 6000000}}};
    u.updateBounds();
    // Lands with holes are measured one outer contour with its holes at a time: a frame of 6 with
    // walls of 1, and the same with a bar of 0.7 as an island in its hole.
    auto reversed = [](Path p) {
        std::reverse(p.begin(), p.end());
        return p;
    };
    anc::region frame = kernelRegion({box(0, 0, 6, 6), reversed(box(1, 1, 5, 5))});
    anc::region island = kernelRegion({box(0, 0, 6, 6), reversed(box(1, 1, 5, 5)), box(2, 2, 2.7, 4)});
    const anc::region none;
    const double eighth = std::exp2(-1.0 / 8);
    const struct {
        const anc::region& land;
        double step, lo, hi;  // the size lies in lo .. hi
    } rows[] = {{bar, 6.5, 0.7 * eighth, 0.7},        {bar, 1.3, 0.65, 0.65}, {bar, 0.5, 0.5, 0.5},
                {square, 6.5, 1.5 * eighth, 1.5}, {ell, 6.5, eighth, 1},  {u, 2.5, 0.6 * eighth, 0.6},
                {u, 6.5, 0.6 * eighth, 0.6},     {frame, 6.5, eighth, 1},  {island, 6.5, 0.7 * eighth, 0.7}};
    for (const auto& c : rows) {
        for (const double size : {anc::debrisSize(c.land, c.land, c.step), anc::debrisSize(none, c.land, c.step)}) {
            EXPECT_GE(size, c.lo) << c.step;
            EXPECT_LE(size, c.hi) << c.step;
        }
    }
    // Lands of like widths share one size, and one cover.
    anc::region narrower;
    narrower.paths = {box(0, 0, 0.69, 3)};
    narrower.updateBounds();
    EXPECT_EQ(anc::debrisSize(narrower, narrower, 6.5), anc::debrisSize(bar, bar, 6.5));
    const double size = anc::debrisSize(bar, bar, 6.5);
    Paths field;  // 0.3 wide, 0.1 apart; the channel between x 4.35 and 5.25
    for (int i = 0; i < 25; ++i)
        for (int j = 0; j < 5; ++j)
            if (i != 11 && i != 12) field.push_back(box(0.05 + 0.4 * i, 0.05 + 0.4 * j, 0.35 + 0.4 * i, 0.35 + 0.4 * j));
    const anc::region r = anc::coveredSpecks(kernelRegion(field), size);
    EXPECT_EQ(r.paths.size(), 2u);
    EXPECT_TRUE(esicup::clipped(ctDifference, field, r.paths).empty());
    // Free but for the film of a few millionths that the cover keeps around the specks.
    EXPECT_TRUE(esicup::clipped(ctIntersection, {box(4.35 + 2e-5, 0, 5.25 - 2e-5, 2)}, r.paths).empty());
}

// Specks scattered on both sides of a strip as wide as the size (and the film the cover keeps
// around them), the strip turned several ways: the cover joins each side into a few contours and
// holds every speck, yet puts nothing in the strip. Boxes of the specks closed by a square on the axes once reached into a diagonal
// strip from both sides and filled it.
TEST(coveredSpecks, noCoverEntersAStripAsWideAsTheSizeInAnyDirection)
{
    const double size = 0.5, cx = 2, cy = 2;
    auto at = [](double x, double y) { return IntPoint{std::llround(x * kUnit), std::llround(y * kUnit)}; };
    for (const double degrees : {0.0, 22.5, 45.0, 67.5, 90.0, 120.0}) {
        const double a = degrees * M_PI / 180, ux = std::cos(a), uy = std::sin(a);  // along the strip
        auto across = [&](double x, double y) { return (x - cx) * -uy + (y - cy) * ux; };
        std::mt19937 g(23);
        std::uniform_real_distribution<double> pos(0, 4), leg(0.02, 0.06);
        Paths field;
        for (int k = 0; k < 640; ++k) {
            const double x = pos(g), y = pos(g), sx = g() % 2 ? leg(g) : -leg(g), sy = g() % 2 ? leg(g) : -leg(g);
            if (std::min({std::fabs(across(x, y)), std::fabs(across(x + sx, y)), std::fabs(across(x, y + sy))}) < size / 2 + 2e-5)
                continue;
            Path t{at(x, y), at(x + sx, y), at(x, y + sy)};
            if (!Orientation(t)) ReversePath(t);
            field.push_back(std::move(t));
        }
        const anc::region r = anc::coveredSpecks(kernelRegion(field), size);
        const double h = size / 2;
        const Path strip{at(cx - 3 * ux + h * uy, cy - 3 * uy - h * ux), at(cx + 3 * ux + h * uy, cy + 3 * uy - h * ux),
                         at(cx + 3 * ux - h * uy, cy + 3 * uy + h * ux), at(cx - 3 * ux - h * uy, cy - 3 * uy + h * ux)};
        EXPECT_TRUE(esicup::clipped(ctIntersection, {strip}, r.paths).empty()) << degrees << " degrees";
        EXPECT_TRUE(esicup::clipped(ctDifference, field, r.paths).empty()) << degrees << " degrees: a speck is not covered";
        EXPECT_LE(std::count_if(r.paths.begin(), r.paths.end(), [](const Path& p) { return Orientation(p); }), 6) << degrees;
    }
}

} // namespace
