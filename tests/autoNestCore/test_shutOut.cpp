// The proof that a land fits nowhere among the fixed set: it must never refuse a land that fits,
// however tight its room.
#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "esicupNest.h"
#include "shutOut.h"

namespace shutOutCases {

using namespace ClipperLib;
constexpr double kUnit = 1e6;

Path box(double x0, double y0, double x1, double y1)
{
    return {{std::llround(x0 * kUnit), std::llround(y0 * kUnit)}, {std::llround(x1 * kUnit), std::llround(y0 * kUnit)},
            {std::llround(x1 * kUnit), std::llround(y1 * kUnit)}, {std::llround(x0 * kUnit), std::llround(y1 * kUnit)}};
}

Path reversed(Path p)
{
    ReversePath(p);
    return p;
}

anc::region regionOf(const Paths& contours)
{
    anc::region r;
    r.paths = contours;
    r.updateBounds();
    return r;
}

// Specks of 0.2 on a lattice of the pitch over a blank of 20 x 20, none whose box meets the
// room (x0, y0, x1, y1).
Paths specksAround(double pitch, const std::vector<double>& room)
{
    Paths out;
    for (double x = 0.1; x + 0.2 < 20; x += pitch)
        for (double y = 0.1; y + 0.2 < 20; y += pitch)
            if (x + 0.2 <= room[0] || x >= room[2] || y + 0.2 <= room[1] || y >= room[3]) out.push_back(box(x, y, x + 0.2, y + 0.2));
    return out;
}

anc::request requestWith(const Paths& land, const Paths& fixed)
{
    anc::request r;
    r.blankGreen = anc::indexedRegion(regionOf({box(0, 0, 20, 20)}));
    r.green = regionOf(land);
    anc::fixedSource source;
    source.given = std::make_shared<const anc::region>(regionOf(fixed));
    source.specks = true;
    r.fixedRedSources.push_back(std::move(source));
    return r;
}

// A disc found in a land lies within it, and is not far below the largest.
TEST(heldDiscRadius, liesWithinTheLandAndNearItsLargest)
{
    struct shapeCase {
        const char* name;
        Paths paths;
        double largest;  // the radius of the largest disc the shape holds
    };
    const std::vector<shapeCase> cases = {
        {"square of 3", {box(0, 0, 3, 3)}, 1.5},
        {"bar of 10 x 0.6", {box(0, 0, 10, 0.6)}, 0.3},
        // In a corner, touching both outer walls and the hole's corner.
        {"frame of 6 with walls of 1", {box(0, 0, 6, 6), reversed(box(1, 1, 5, 5))}, std::sqrt(2) / (1 + std::sqrt(2))},
        {"two squares, the smaller first", {box(10, 0, 11, 1), box(0, 0, 4, 4)}, 2},
        {"a sliver", {box(0, 0, 5, 1e-6)}, 0},
    };
    for (const shapeCase& c : cases) {
        const double found = anc::heldDiscRadius(regionOf(c.paths)) / kUnit;
        EXPECT_LE(found, c.largest + 1e-9) << c.name;
        EXPECT_GE(found, 0.85 * c.largest) << c.name;
    }
}

// Rooms as large as the land or larger, or none: the proof holds only where there is none.
TEST(discShutOut, neverRefusesALandThatFitsItsRoom)
{
    struct roomCase {
        const char* name;
        Paths land;
        double pitch;
        std::vector<double> room;
        bool shut;
    };
    const Path square = box(0, 0, 3, 3);
    const std::vector<roomCase> cases = {
        {"no room among specks 0.6 apart", {square}, 0.6, {0, 0, 0, 0}, true},
        {"no room among specks 1 apart", {square}, 1, {0, 0, 0, 0}, true},
        {"a room exactly as large", {square}, 0.6, {8.5, 8.5, 11.5, 11.5}, false},
        {"a room exactly as large at the blank's corner", {square}, 0.6, {0, 0, 3, 3}, false},
        {"a room exactly as large at the blank's far edge", {square}, 0.6, {17, 8, 20, 11}, false},
        {"a room exactly as large for a bar", {box(0, 0, 10, 0.6)}, 0.6, {4.5, 9, 14.5, 9.6}, false},
        {"a room a bar fits upright only", {box(0, 0, 0.6, 10)}, 0.6, {4.5, 4.5, 5.1, 14.5}, false},
        {"a larger room", {square}, 0.6, {5, 5, 12, 12}, false},
        {"a room half as wide", {square}, 0.6, {8.5, 8.5, 9.5, 9.5}, true},
    };
    for (const roomCase& c : cases) {
        const anc::request r = requestWith(c.land, specksAround(c.pitch, c.room));
        EXPECT_EQ(anc::discShutOut(r), c.shut) << c.name;
    }
}

// A land larger than the blank fits nowhere; specks that a hole leaves out, or none, prove nothing.
TEST(discShutOut, provesNothingFromHolesOrEmptiness)
{
    EXPECT_TRUE(anc::discShutOut(requestWith({box(0, 0, 25, 25)}, {box(30, 30, 31, 31)})));
    // A frame over the blank whose hole holds the specks: the specks are holes in it, not solid.
    Paths framed = {box(-1, -1, 21, 21), reversed(box(0, 0, 20, 20))};
    for (const Path& p : specksAround(0.6, {0, 0, 0, 0})) framed.push_back(reversed(p));
    EXPECT_FALSE(anc::discShutOut(requestWith({box(0, 0, 3, 3)}, framed)));
    anc::request none = requestWith({box(0, 0, 3, 3)}, {});
    none.fixedRedSources.clear();
    EXPECT_FALSE(anc::discShutOut(none));
}

} // namespace shutOutCases
