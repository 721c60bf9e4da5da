// Screw channels and the finder on blocks with tunnels.
#include <gtest/gtest.h>
#include <cstring>
#include <thread>
#include "qxDentalpart/screwChannelFinder.h"
#include "tunnelMeshes.h"

using namespace qxdental;
using qxGeo::point3d;
using qxGeo::vector3d;

namespace {

// Copies the mesh into shared ownership, so the part does not depend on the lifetime of the
// argument.
qx::refPtr<part> partOf(const qxGeo::mesh3d& m) { return part::create(qx::makeShared<qxGeo::mesh3d>(m), 0); }

// Each call makes a separate object, so the tests can tell lines apart by pointer even where their
// points are equal.
qx::sharedPtr<qxGeo::polyline3d> line(std::vector<point3d> pts) { return qx::makeShared<qxGeo::polyline3d>(std::move(pts)); }

// The inradius of the test tunnels' 48-gon of radius 1: what the walls show.
const double kWall = std::cos(std::numbers::pi / 48);

// Both axes are normalised, so callers may pass any length, but a reversed axis fails. The base is
// the end the axis points away from. The radius has its own fixed tolerance of 0.01, whatever tol
// is.
void expectCylinder(const qxGeo::cylinder& c, const point3d& base, const vector3d& axis, double height, double radius,
                    double tol, const char* what) {
    EXPECT_TRUE(c.centre().isEqualTo(base, tol)) << what;
    EXPECT_TRUE(c.axis().normalized().isEqualTo(axis.normalized(), 1e-6)) << what;
    EXPECT_NEAR(c.height(), height, tol) << what;
    EXPECT_NEAR(c.radius(), radius, 0.01) << what;
}

} // namespace

TEST(ScrewChannel, SubChannelsAndBoundaries) {
    auto c = screwChannel::create();
    // A channel without cylinders still has a main axis, straight up, while asking it for a
    // cylinder or a boundary throws.
    EXPECT_TRUE(c->mainAxis().isEqualTo({0, 0, 1}, 0));
    EXPECT_THROW(c->cylinderAt(0, false), qx::exception);
    EXPECT_THROW(c->cavBoundary(false), qx::exception);
    EXPECT_THROW(c->cavBoundary(true), qx::exception);  // no cylinder to make one from
    EXPECT_THROW(c->occBoundary(), qx::exception);
    EXPECT_THROW(c->angledScrewChannelBoundariesAt(0), qx::exception);
    c->deleteFirstSubChannel();  // nothing to delete
    c->deleteLastSubChannel();

    auto shape = qx::makeShared<qxGeo::circle2d>(qxGeo::point2d::kOrigin, 1.0);
    // The axis is passed with length 2 but the top must lie at z = 4, so the height is a length of
    // its own and is not scaled by the axis vector.
    c->addSubChannel(qxGeo::cylinder({0, 0, 0}, {0, 0, 2}, 4, {1, 0, 0}, shape));
    c->addSubChannel(qxGeo::cylinder({0, 0, 4}, {1, 0, 1}, 3, {0, 1, 0}, qx::makeShared<qxGeo::circle2d>(qxGeo::point2d::kOrigin, 0.5)));
    EXPECT_TRUE(c->mainAxis().isEqualTo({0, 0, 1}, 1e-12));
    // With true the index counts from the occlusal end: 0 is the cylinder added last, of radius
    // 0.5, and 1 the first, of radius 1.
    EXPECT_EQ(c->cylinderAt(0, true).radius(), 0.5);
    EXPECT_EQ(c->cylinderAt(1, true).radius(), 1.0);
    EXPECT_TRUE(c->cylinderAt(0, false).topPoint().isEqualTo({0, 0, 4}, 1e-12));

    // The made-up cavity rim lies on the first cylinder's base circle.
    const auto rim = c->cavBoundary(true);
    ASSERT_GT(rim->nrOfPoints(), 3u);
    for (const point3d& p : *rim) {
        EXPECT_NEAR(p.z(), 0, 1e-12);
        EXPECT_NEAR(p.asVector().length(), 1.0, 1e-12);
    }

    auto a = line({{0, 0, 0}, {1, 0, 0}}), b = line({{0, 0, 9}, {1, 0, 9}}), k = line({{5, 5, 5}, {6, 5, 5}});
    // The cavity boundary is the first of the list and the occlusal one the last. The list here
    // goes from empty to b, then b, a, then k, a. While it holds b alone, b serves as both.
    c->exchangeOccBoundary(b);  // none yet: added
    EXPECT_EQ(c->cavBoundary(false), b);
    c->addChannelBoundary(a);
    c->exchangeCavBoundary(k);
    EXPECT_EQ(c->cavBoundary(false), k);
    EXPECT_EQ(c->occBoundary(), a);
    c->clearChannelBoundaries();
    EXPECT_EQ(c->nrOfChannelBoundaries(), 0u);
    // The boundaries at a bend are kept in a list of their own, apart from the channel boundaries
    // just cleared.
    c->addAngledScrewChannelBoundary(k);
    EXPECT_EQ(c->angledScrewChannelBoundariesAt(0), k);
    c->clearAngledScrewChannelBoundary();
    EXPECT_EQ(c->nrOfAngledScrewChannelBoundaries(), 0u);

    // The main axis follows the first cylinder, so removing that one hands the role to the tilted
    // second.
    c->deleteFirstSubChannel();
    EXPECT_TRUE(c->mainAxis().isEqualTo(vector3d(1, 0, 1).normalized(), 1e-12));
    c->deleteLastSubChannel();
    // With no cylinder left, the axis set by hand is the one returned.
    c->setMainAxis({0, 1, 0});
    EXPECT_TRUE(c->mainAxis().isEqualTo({0, 1, 0}, 0));
}

TEST(ScrewChannelFinder, StraightTunnels) {
    struct row {
        const char* what;
        tunnels::tunnelSpec spec;
        bool throughOnly;
        double minRadius;
        bool found;
    };
    // Same tunnel with one end closed. Unless both ends are asked to be open, it must give the
    // same cylinder as the open one.
    tunnels::tunnelSpec blind = tunnels::straightTunnel();
    blind.blind = true;
    const row rows[] = {
        {"through", tunnels::straightTunnel(), false, 0.4, true},
        {"through, both ends asked open", tunnels::straightTunnel(), true, 0.4, true},
        {"blind", blind, false, 0.4, true},
        {"blind, both ends asked open", blind, true, 0.4, false},
        {"narrower than the smallest radius", tunnels::straightTunnel(0.3), false, 0.4, false},
    };
    for (const row& r : rows) {
        auto p = partOf(tunnels::tunnelBlock(r.spec));
        // The direction has length 3 on purpose: the height expected below is 10 all the same, so
        // its length must not scale the result.
        auto c = screwChannelFinder::locateScrewChannelAt(p, 0, {0, 0, 5}, {0, 0, 3}, true, r.throughOnly, r.minRadius);
        ASSERT_EQ(bool(c), r.found) << r.what;
        // Rows that expect no channel end here, since the checks below dereference c.
        if (!c) continue;
        ASSERT_EQ(c->nrOfCylinders(), 1u) << r.what;
        EXPECT_FALSE(c->isAngledScrewChannel()) << r.what;
        // The flat sides of the 48-gon lie nearer the axis than its corners, so a tunnel of radius
        // 1 is expected to measure about 0.998.
        expectCylinder(c->cylinderAt(0, false), {0, 0, 0}, {0, 0, 1}, 10, r.spec.radius * kWall, 0.03, r.what);
        EXPECT_EQ(c->cylinderAt(0, false).taper(), 0.0) << r.what;
        EXPECT_NEAR(c->cavBoundary(false)->pointAt(0).z(), 0, 0.03) << r.what;
        EXPECT_NEAR(c->occBoundary()->pointAt(0).z(), 10, 0.03) << r.what;
    }
    // Only occlusal from the point: the channel starts there.
    auto p = partOf(tunnels::tunnelBlock(tunnels::straightTunnel()));
    // With the first flag false the search goes only along the direction, so the base is the start
    // point and the height is 10 - 5 = 5.
    auto up = screwChannelFinder::locateScrewChannelAt(p, 0, {0, 0, 5}, {0, 0, 1}, false, false, 0.4);
    ASSERT_TRUE(up);
    expectCylinder(up->cylinderAt(0, false), {0, 0, 5}, {0, 0, 1}, 5, kWall, 0.03, "occlusal only");
    // A point in the solid, a line beside the tunnel, a null direction.
    EXPECT_FALSE(screwChannelFinder::locateScrewChannelAt(p, 0, {3, 3, 5}, {0, 0, 1}, true, false, 0.4));
    EXPECT_FALSE(screwChannelFinder::locateScrewChannelAt(p, 0, {0, 0, 5}, {0, 0, 0}, true, false, 0.4));
    // A cone shows its taper.
    tunnels::tunnelSpec cone = tunnels::straightTunnel();
    cone.flare = 0.05;
    auto flared = screwChannelFinder::locateScrewChannelAt(partOf(tunnels::tunnelBlock(cone)), 0, {0, 0, 2},
                                                           {0, 0, 1}, true, false, 0.4);
    ASSERT_TRUE(flared);
    // The radius changes by 0.05 for each unit of length and the taper is given in degrees:
    // atan(0.05) is about 2.86.
    EXPECT_NEAR(flared->cylinderAt(0, false).taper(), std::atan(0.05) * 180 / std::numbers::pi, 0.3);
}

TEST(ScrewChannelFinder, BentTunnels) {
    const vector3d up = tunnels::tiltedAxis(20);
    const point3d bend(0, 0, 4);
    auto bent = partOf(tunnels::tunnelBlock(tunnels::bentTunnel()));
    auto c = screwChannelFinder::locateScrewChannelAt(bent, 0, {0, 0, 8}, {0, 0, 1}, bend, up, true, true, false, 0.4);
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isAngledScrewChannel());
    EXPECT_FALSE(c->isAngledScrewChannelWithoutCavityCylinder());
    ASSERT_EQ(c->nrOfCylinders(), 2u);
    expectCylinder(c->cylinderAt(0, false), {0, 0, 0}, {0, 0, 1}, 4, kWall, 0.05, "cavity part");
    // A tilted end is measured where the wall still closes the circle: r tan(tilt) short.
    const double shortBy20 = std::tan(20 * std::numbers::pi / 180), shortBy15 = std::tan(15 * std::numbers::pi / 180);
    // From z = 4 to the top at 10 the tilted axis is 6 / cos 20 = 6.39 long. Less tan 20 = 0.36
    // for the slanted end, that leaves about 6.02.
    expectCylinder(c->cylinderAt(1, false), bend, up, 6 / up.z() - shortBy20, kWall, 0.05, "occlusal part");
    EXPECT_EQ(c->nrOfAngledScrewChannelBoundaries(), 1u);
    // The main axis is that of the cavity part, not of the tilted occlusal part.
    EXPECT_TRUE(c->mainAxis().isEqualTo({0, 0, 1}, 1e-9));

    // A straight tunnel asked for a bend: straight along the screw axis, or nothing without the fallback.
    const vector3d tilted = tunnels::tiltedAxis(15);
    tunnels::tunnelSpec straightTilted;
    // Dividing by the z component stretches the axis until it ends exactly at z = 10.
    straightTilted.axis = {{0, 0, 0}, point3d(0, 0, 0) + tilted * (10 / tilted.z())};
    auto straight = partOf(tunnels::tunnelBlock(straightTilted));
    const point3d onIt = point3d(0, 0, 0) + tilted * 7.0;
    auto s = screwChannelFinder::locateScrewChannelAt(straight, 0, onIt, {0, 0, 1}, onIt, tilted, true, true, false, 0.4);
    ASSERT_TRUE(s);
    EXPECT_FALSE(s->isAngledScrewChannel());
    // Both ends are slanted here, so the base moves up the axis by tan 15 = 0.27 and the length
    // loses that twice: 10.35 - 0.54 = 9.82.
    expectCylinder(s->cylinderAt(0, false), point3d(0, 0, 0) + tilted * shortBy15, tilted,
                   10 / tilted.z() - 2 * shortBy15, kWall, 0.05, "straight");
    EXPECT_FALSE(screwChannelFinder::locateScrewChannelAt(straight, 0, onIt, {0, 0, 1}, onIt, tilted, false, false,
                                                          false, 0.4));

    // The occlusal part ends blind at the bend: angled without cavity cylinder, when allowed.
    tunnels::tunnelSpec blindBend;
    blindBend.axis = {{0, 0, 4}, point3d(0, 0, 4) + up * (6 / up.z())};
    blindBend.blind = true;
    auto blind = partOf(tunnels::tunnelBlock(blindBend));
    // Starts 0.3 along the axis from the closed end, so that the point lies inside the tunnel.
    const point3d above = point3d(0, 0, 4) + up * 0.3;
    auto w = screwChannelFinder::locateScrewChannelAt(blind, 0, above, {0, 0, 1}, above, up, true, true, false, 0.4);
    ASSERT_TRUE(w);
    EXPECT_TRUE(w->isAngledScrewChannel());
    EXPECT_TRUE(w->isAngledScrewChannelWithoutCavityCylinder());
    // A channel can be angled and still have a single cylinder, so code that meets an angled
    // channel must not take a second one for granted.
    EXPECT_EQ(w->nrOfCylinders(), 1u);
    // Only the second of the three flags differs from the call above, and without it the same
    // tunnel gives no channel.
    EXPECT_FALSE(screwChannelFinder::locateScrewChannelAt(blind, 0, above, {0, 0, 1}, above, up, true, false, false, 0.4));

    // The bend from the screw axis alone: at the cavity end of the straight stretch, half the
    // diameter back; in no tunnel it stays at the centre.
    point3d found;
    EXPECT_TRUE(screwChannelFinder::findAngledScrewholeCenter(bent, bend + up * 3.0, {0, 0, 1}, 1.0, found, up));
    EXPECT_LT(found.distanceTo(bend), 0.3) << found.x() << " " << found.y() << " " << found.z();
    EXPECT_FALSE(screwChannelFinder::findAngledScrewholeCenter(partOf(tunnels::solidBlock()), {0, 0, 5}, {0, 0, 1},
                                                               1.0, found, up));
    // found still held the bend from the call before, so this also shows that a miss overwrites it
    // with the start point. The return value alone tells whether a bend was found.
    EXPECT_TRUE(found.isEqualTo({0, 0, 5}, 0));
}

TEST(ScrewChannelFinder, StartCentreAndChannelsMadeThroughTheMesh) {
    auto p = partOf(tunnels::tunnelBlock(tunnels::straightTunnel()));
    struct row {
        point3d from;
        bool toRim;
        double depth;
        point3d to;
    };
    // The tunnel runs from z = 0 to 10. toRim picks the rim at 10, otherwise the middle at 5, and
    // depth is then taken off along the direction: 10 - 0.5 = 9.5 and 5 - 1 = 4.
    const row rows[] = {
        {{0, 0, 7}, true, 0.0, {0, 0, 10}},
        {{0, 0, 7}, false, 0.0, {0, 0, 5}},
        {{0, 0, 7}, true, 0.5, {0, 0, 9.5}},
        {{0, 0, 14}, false, 1.0, {0, 0, 4}},  // outside the part: the nearest tunnel
    };
    for (const row& r : rows) {
        // The centre is both input and output, so each row works on a copy.
        point3d c = r.from;
        // The direction has length 2, yet a depth of 0.5 must move the centre by 0.5: depth is a
        // distance, not a multiple of the vector.
        EXPECT_TRUE(screwChannelFinder::findStartCenterFromOutSide(p, c, {0, 0, 2}, r.toRim, r.depth, u"11"));
        EXPECT_TRUE(c.isEqualTo(r.to, 0.03)) << c.z();
    }
    // A start far out on the line (a case file's centre) finds the tunnel without walking the
    // empty line sample by sample; beyond where the step still moves a sample, nothing is found.
    point3d far(0, 0, 1e9);
    EXPECT_TRUE(screwChannelFinder::findStartCenterFromOutSide(p, far, {0, 0, 1}, false, 1.0, u""));
    EXPECT_TRUE(far.isEqualTo({0, 0, 4}, 0.03)) << far.z();
    point3d beyond(0, 0, -1e300);
    EXPECT_FALSE(screwChannelFinder::findStartCenterFromOutSide(p, beyond, {0, 0, 1}, false, 1.0, u""));
    // On failure the start point must come back exactly as it was, hence the tolerance of 0.
    EXPECT_TRUE(beyond.isEqualTo({0, 0, -1e300}, 0));
    // The tunnel found lies across 2^48 (or -2^48) on the line, where a step of 0.02 still
    // moves a sample on the near side and no longer on the far one: the walk along the tunnel
    // stops there and finds nothing, rather than taking the same sample for ever.
    for (const double z : {-0x1p48 + 5, 0x1p48 + 5}) {
        // Just below 2^48 neighbouring doubles are 1/32 apart, so adding 0.02 rounds up to the
        // next one. From 2^48 on they are 1/16 apart and the same step rounds back to where it
        // was. The offset of 5 puts that change halfway along the tunnel.
        point3d edge(0, 0, z);
        EXPECT_FALSE(screwChannelFinder::findStartCenterFromOutSide(p, edge, {0, 0, 1}, false, 1.0, u"")) << z;
        EXPECT_TRUE(edge.isEqualTo({0, 0, z}, 0)) << z;
    }
    point3d beside(3.5, 3.5, 5);
    EXPECT_FALSE(screwChannelFinder::findStartCenterFromOutSide(p, beside, {0, 0, 1}, false, 0, u""));
    EXPECT_TRUE(beside.isEqualTo({3.5, 3.5, 5}, 0));

    // Read from the configuration, so the expected radius follows a changed default.
    const double r = screwChannelFinder::configuration().defaultRadius;
    auto solid = partOf(tunnels::solidBlock());
    auto made = screwChannelFinder::createScrewChannelAt(solid, 0, {1, 1, 5}, {0, 0, -1});
    ASSERT_TRUE(made);
    // The base lies where the direction enters the block. Pointing down, that is the top face at z
    // = 10.
    expectCylinder(made->cylinderAt(0, false), {1, 1, 10}, {0, 0, -1}, 10, r, 1e-9, "through the solid");
    // In a tunnel nothing is crossed: the near walls give the extent.
    auto inTunnel = screwChannelFinder::createScrewChannelAt(p, 0, {0, 0, 5}, {0, 0, 1});
    ASSERT_TRUE(inTunnel);
    // The extent comes from the tunnel but the radius is still the configured default: this
    // function makes a channel and does not measure one.
    expectCylinder(inTunnel->cylinderAt(0, false), {0, 0, 0}, {0, 0, 1}, 10, r, 1e-9, "tunnel");
    // The line misses the block altogether, so there is no extent to make a channel from.
    EXPECT_FALSE(screwChannelFinder::createScrewChannelAt(solid, 0, {20, 20, 0}, {0, 0, 1}));
}

TEST(ScrewChannelFinder, ChannelsFromMargins) {
    auto ring = [](double z, double r) {
        std::vector<point3d> pts;
        for (int k = 0; k <= 24; ++k) {
            // The modulo makes the 25th point the very same numbers as the first. Computing the
            // sine of the full turn would leave the ring open by a rounding error.
            const double a = 2 * std::numbers::pi * (k % 24) / 24;
            pts.emplace_back(r * std::cos(a), r * std::sin(a), z);
        }
        return qxGeo::polyline3d(pts);
    };
    const qxGeo::polyline3d seat = ring(1, 1.5), top = ring(9, 1.6), bend = ring(4, 1.2), implant = ring(0.5, 2);
    auto p = partOf(tunnels::solidBlock());
    auto s = screwChannelFinder::createScrewChannelAt(u"11", p, 0, {0, 0, 3}, {0, 0, 1}, implant, seat, top);
    ASSERT_TRUE(s);
    // The channel runs from the seat at z = 1 to the top at 9, so its height is 8. The expected
    // radius is the top ring's 1.6, neither the seat's 1.5 nor the implant's 2.
    expectCylinder(s->cylinderAt(0, false), {0, 0, 1}, {0, 0, 1}, 8, 1.6, 1e-9, "straight");
    EXPECT_EQ(s->cavBoundary(false)->points(), seat.points());
    EXPECT_EQ(s->occBoundary()->points(), top.points());
    // Along the reversed axis the top ring comes before the seat, and no channel is made. The same
    // goes for the empty seat in the next call.
    EXPECT_FALSE(screwChannelFinder::createScrewChannelAt(u"11", p, 0, {0, 0, 3}, {0, 0, -1}, implant, seat, top));
    EXPECT_FALSE(screwChannelFinder::createScrewChannelAt(u"11", p, 0, {0, 0, 3}, {0, 0, 1}, implant, {}, top));

    const vector3d up = tunnels::tiltedAxis(20);
    for (bool tilted : {false, true}) {
        qxGeo::polyline3d seatTilted = seat;
        // This seat slopes from z = 0.5 to 1.5 around the same centre, and its first point is
        // repeated to close it.
        if (tilted) seatTilted = qxGeo::polyline3d({{1.5, 0, 0.5}, {0, 1.5, 1}, {-1.5, 0, 1.5}, {0, -1.5, 1}, {1.5, 0, 0.5}});
        auto a = screwChannelFinder::createScrewChannelAt(u"11", p, 0, {}, {0, 0, 4}, {0, 0, 1}, up, implant,
                                                          seatTilted, bend, top, tilted);
        ASSERT_TRUE(a);
        EXPECT_TRUE(a->isAngledScrewChannel());
        ASSERT_EQ(a->nrOfCylinders(), 2u);
        // The cavity cylinder starts at the lowest point of the seat and ends at the bend: 4 - 0.5
        // = 3.5 for the sloping one, 4 - 1 = 3 for the flat one.
        expectCylinder(a->cylinderAt(0, false), {0, 0, tilted ? 0.5 : 1}, {0, 0, 1}, tilted ? 3.5 : 3, 1.5, 1e-9, "cavity");
        EXPECT_TRUE(a->cylinderAt(1, false).centre().isEqualTo({0, 0, 4}, 1e-12));
        EXPECT_EQ(a->angledScrewChannelBoundariesAt(0)->points(), bend.points());
    }
}

TEST(ScrewChannelFinder, MergeAndSubChannelOperations) {
    auto shape = [](double r) { return qx::makeShared<qxGeo::circle2d>(qxGeo::point2d::kOrigin, r); };
    auto first = screwChannel::create(), last = screwChannel::create();
    first->addSubChannel(qxGeo::cylinder({0, 0, 0}, {0, 0, 1}, 6, {1, 0, 0}, shape(1.2)));
    first->addChannelBoundary(line({{0, 0, 0}, {1, 0, 0}}));
    last->addSubChannel(qxGeo::cylinder({0, 0, 2}, {0, 0, 1}, 1, {1, 0, 0}, shape(0.5)));
    // This axis passes through (-1 + t, 0, 3 + t) and meets the z axis at t = 1, which is the
    // joint expected below.
    last->addSubChannel(qxGeo::cylinder({-1, 0, 3}, {1, 0, 1}, 5, {0, 1, 0}, shape(0.8)));
    last->addChannelBoundary(line({{0, 0, 2}, {1, 0, 2}}));
    last->addChannelBoundary(line({{0, 0, 9}, {1, 0, 9}}));
    auto p = partOf(tunnels::solidBlock());

    qx::refPtr<screwChannel> m;
    // A null channel in the list stops the merge, and m stays null.
    screwChannelFinder::mergeScrewChannels(p, {first, qx::refPtr<screwChannel>()}, m, true);
    EXPECT_FALSE(m);
    screwChannelFinder::mergeScrewChannels(p, {first, last}, m, true);
    ASSERT_TRUE(m);
    // The merge takes the first cylinder of the first channel and the last of the last one, so the
    // piece of radius 0.5 between them is dropped.
    ASSERT_EQ(m->nrOfCylinders(), 2u);
    EXPECT_TRUE(m->isAngledScrewChannel());
    // Joined where the axes meet: (0, 0, 4).
    EXPECT_NEAR(m->cylinderAt(0, false).height(), 4, 1e-9);
    EXPECT_TRUE(m->cylinderAt(1, false).centre().isEqualTo({0, 0, 4}, 1e-9));
    // Moving the base to the joint must not move the top, so the second cylinder becomes shorter
    // by the distance its base moved.
    EXPECT_TRUE(m->cylinderAt(1, false).topPoint().isEqualTo(last->cylinderAt(1, false).topPoint(), 1e-9));
    EXPECT_EQ(m->cavBoundary(false), first->cavBoundary(false));
    EXPECT_EQ(m->occBoundary(), last->occBoundary());

    // The radii are 1.2 on the cavity side and 0.8 on the occlusal side. With one cylinder there
    // is nothing to compare, and the answer is false.
    EXPECT_TRUE(screwChannelFinder::cavCylBiggerThenOccCyl(m));
    EXPECT_FALSE(screwChannelFinder::cavCylBiggerThenOccCyl(first));
    bool deleted = false;
    qx::refPtr<screwChannel> one = first;
    // The only cylinder of a channel is never removed, and the flag reports that nothing was done.
    screwChannelFinder::deleteCavitySideSubChannel(one, true, deleted);
    EXPECT_FALSE(deleted);
    screwChannelFinder::deleteCavitySideSubChannel(m, true, deleted);
    EXPECT_TRUE(deleted);
    EXPECT_EQ(m->nrOfCylinders(), 1u);
    // Removing the cavity cylinder leaves the cavity boundary as it was, because the call does not
    // fit the boundary to the cylinder that remains.
    EXPECT_EQ(m->cavBoundary(false), first->cavBoundary(false));

    qx::refPtr<screwChannel> tilted = screwChannel::create();
    tilted->addSubChannel(qxGeo::cylinder({0, 0, 1}, {0, 0, 1}, 4, {1, 0, 0}, shape(1)));
    tilted->addChannelBoundary(line({{0, 0, 0}, {1, 0, 3}}));
    screwChannelFinder::projectCavBoundaryOnCavSide(p, tilted);
    // The two points start at z = 0 and 3. Both must end up in the plane of the cylinder's base at
    // z = 1.
    for (const point3d& q : *tilted->cavBoundary(false)) EXPECT_NEAR(q.z(), 1, 1e-12);
}

// Probes keep their tables for later probes on any thread: channels found on
// several threads at once, on meshes of other sizes, equal those found one
// after another, bit for bit.
TEST(ScrewChannelFinder, ChannelsOnThreadsEqualThoseInSequence) {
    tunnels::tunnelSpec fine = tunnels::straightTunnel(), cone = tunnels::straightTunnel();
    // With 72 segments against the cone's default number, the two meshes differ in size, so tables
    // left by one probe do not fit the next by chance.
    fine.segments = 72;
    cone.flare = 0.05;
    const std::vector<qx::refPtr<part>> parts = {partOf(tunnels::tunnelBlock(fine)), partOf(tunnels::tunnelBlock(cone))};
    // Nine numbers for each cylinder, in channel order. An empty result means that no channel was
    // found.
    auto fingerprint = [](const qx::refPtr<part>& p) {
        std::vector<double> v;
        const auto c = screwChannelFinder::locateScrewChannelAt(p, 0, {0, 0, 5}, {0, 0, 1}, true, false, 0.4);
        if (!c) return v;
        for (size_t i = 0; i < c->nrOfCylinders(); ++i) {
            const qxGeo::cylinder y = c->cylinderAt(i, false);
            v.insert(v.end(), {y.centre().x(), y.centre().y(), y.centre().z(), y.axis().x(), y.axis().y(),
                               y.axis().z(), y.height(), y.radius(), y.taper()});
        }
        return v;
    };
    std::vector<std::vector<double>> alone;
    for (const auto& p : parts) alone.push_back(fingerprint(p));
    // Without this check, two searches that both found nothing would count as equal.
    for (const auto& v : alone) ASSERT_FALSE(v.empty());
    // All the slots exist before the first thread starts, and each thread writes only to its own
    // row, so the results need no lock.
    std::vector<std::vector<std::vector<double>>> got(3, std::vector<std::vector<double>>(parts.size()));
    std::vector<std::thread> threads;
    for (size_t k = 0; k < got.size(); ++k)
        threads.emplace_back([&, k] {
            for (size_t j = 0; j < parts.size(); ++j) {
                // Thread k starts at part k modulo 2, so threads 0 and 2 take the parts in the
                // order 0, 1 and thread 1 takes them as 1, 0. Different meshes are thus likely to
                // be probed at the same time.
                const size_t i = (j + k) % parts.size();
                got[k][i] = fingerprint(parts[i]);
            }
        });
    for (std::thread& t : threads) t.join();
    for (size_t k = 0; k < got.size(); ++k)
        for (size_t i = 0; i < parts.size(); ++i) {
            // The sizes must agree before the bytes are compared, since memcmp reads as many bytes
            // from got as alone holds.
            ASSERT_EQ(got[k][i].size(), alone[i].size()) << "thread " << k << ", part " << i;
            // Comparing bytes is stricter than comparing values: 0.0 and -0.0 would count as
            // different here.
            EXPECT_EQ(0, std::memcmp(got[k][i].data(), alone[i].data(), alone[i].size() * sizeof(double)))
                << "thread " << k << ", part " << i;
        }
}
