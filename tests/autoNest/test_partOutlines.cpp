// Part lands by situation, sinter frame and overlap switch.
#include <gtest/gtest.h>
#include "nestFixtures.h"
#include "partOutlines.h"

namespace {

using namespace nestfx;
using qxGeo::polyline2d;

// Lays simple concentric squares and small add-ons into a nested part, runs the land builders on
// it, and checks the rings they leave in a red and a green buffer. Each source outline has its own
// size, so a ring's area tells which outline it came from and how far it was grown. Rings are
// appended in a fixed order, base ring first and extras after it, and the tests read them by
// index. The later cases go past the buffers to the milling outline itself: its silhouette from a
// mesh, its clipping, and the inputs that must throw.
polyline2d ring(const qxdental::ringPoints& r)
{
    polyline2d p;
    for (const landPoint& q : r) p.addPoint({q.x, q.y});
    return p;
}

// args holds pointers to this object's own params and clip, so a fixture must be used where it was
// built: a copy's args would still point into the first one. clip stays an empty polyline in these
// tests.
struct partFixture {
    qx::refPtr<qxdental::nestedPart> part{new qxdental::nestedPart};
    nestParameters params{};
    qxdental::partLandArgs args;
    polyline2d clip;

    partFixture()
    {
        // The equator line encloses 100 and the milling outline below it 144, which is how the
        // tests tell the two sources apart.
        part->setEquatorline(flat(square(0, 0, 10)));
        part->millOutlineCalculator().setOutline(square(0, 0, 12));
        part->setPart(qxdental::part::create({}, 0));
        // off_con and partOffset differ on purpose: a growth of 0.5 or of 0.2 shows which of the
        // two was used.
        params.off_con = 0.5;
        params.off_osc = 2.5;
        args.params = &params;
        args.clip = &clip;
        args.partOffset = 0.2;
    }
    void addConnector()
    {
        part->addConnector(qx::refPtr<qxdental::connector>(
            new qxdental::connector(qxGeo::point3d(3, 4, 1), qxGeo::matrix3d::kIdent, 2.0)));
        part->addConnector({});  // an empty entry is skipped
    }
    void addOpenings()
    {
        // The two openings sit on opposite sides of the origin, at x = 1 and x = -2, so the box
        // centre of a ring shows which list it came from.
        part->millOutlineCalculator().setOpenings({flat(square(1, 1, 1))}, {flat(square(-2, -2, 1))});
    }
    void addLabel()
    {
        qxGeo::mesh3d m;
        // The first three points form a triangle of area 2 * 3 / 2 = 3. The fourth belongs to no
        // patch and lies inside it.
        for (auto [x, y] : {std::pair{-1.0, -1.0}, {1.0, -1.0}, {0.0, 2.0}, {0.0, 0.0}}) m.addPoint(qxGeo::point3d(x, y, 0));
        m.addPatch({{0, 1, 2}});
        qxGeo::matrix3d to;
        // The shift of 20 puts the label clear of the part, so a hull centred at x = 20 proves
        // that the tag's matrix was applied.
        to.setToTranslation(qxGeo::vector3d(20, 0, 0));
        part->setLabeledTag(qx::refPtr<qxdental::labeledTag>(new qxdental::labeledTag(m, to)));
    }
    void addFrame(bool supportPlate)
    {
        qx::refPtr<qxdental::sinterFrame> f(new qxdental::sinterFrame);
        // Complete, base and inner contour enclose 900, 676 and 484, and the two cut outlines
        // below 324 and 256, so no two can be mistaken for each other.
        f->setPolylines(qx::makeShared<polyline2d>(square(0, 0, 30)), qx::makeShared<polyline2d>(square(0, 0, 26)),
                        qx::makeShared<polyline2d>(square(0, 0, 22)));
        f->setUsesSupportPlate(supportPlate);
        part->setSinterFrame(f);
        part->millOutlineCalculator().setCutSinterFrameOutlines(flat(square(0, 0, 18)), flat(square(0, 0, 16)));
    }
};

TEST(partOutlines, obstacleWithoutExtras)
{
    partFixture f;
    qxdental::landBuffer red, green;
    const auto outcome = qxdental::buildObstacleLands(*f.part, red, green, f.args);
    EXPECT_TRUE(outcome.usable());
    ASSERT_EQ(red.in().size(), 1u);
    ASSERT_EQ(green.in().size(), 1u);
    // The fixture's partOffset of 0.2 leaves an obstacle's base rings alone: both areas are exact.
    EXPECT_NEAR(absArea(ring(red.in()[0])), 100, 1e-9);
    EXPECT_NEAR(absArea(ring(green.in()[0])), 144, 1e-9);
    EXPECT_TRUE(red.ou().empty());
    EXPECT_TRUE(green.ou().empty());
}

TEST(partOutlines, connectorCirclesOnlyWithoutToolPaths)
{
    for (bool toolPaths : {false, true}) {
        partFixture f;
        f.params.pro_conct = 1;
        f.addConnector();
        f.part->setToolPathsExist(toolPaths);
        qxdental::landBuffer red, green;
        qxdental::buildObstacleLands(*f.part, red, green, f.args);
        ASSERT_EQ(red.in().size(), toolPaths ? 1u : 2u);
        // With tool paths there is no second ring, and reading index 1 would run past the end.
        if (toolPaths) continue;
        const polyline2d r = ring(red.in()[1]), g = ring(green.in()[1]);
        // The connector's radius is 1: red gets 1 + off_con = 1.5, green 1.5 + off_osc = 4.0.
        for (const auto& [c, radius] : {std::pair{r, 1.5}, std::pair{g, 4.0}}) {
            double sx = 0, sy = 0;
            for (const qxGeo::point2d& q : c) { sx += q.x(); sy += q.y(); }
            // The mean of the corners is the centre only when they are spread evenly round the
            // circle, so this also catches a missing or doubled corner.
            const qxGeo::point2d centre(sx / c.nrOfPoints(), sy / c.nrOfPoints());
            EXPECT_NEAR(centre.x(), 3, 1e-9);
            EXPECT_NEAR(centre.y(), 4, 1e-9);
            for (const qxGeo::point2d& q : c) EXPECT_NEAR(q.distanceTo(centre), radius, 1e-9);
        }
    }
}

TEST(partOutlines, aConnectorCircleEatenByItsClearanceIsLeftOut)
{
    // The connector's diameter is 2: its red radius is 1 + off_con, its green one that plus off_osc.
    struct row {
        double offCon, offOsc;
        // These counts include the base ring, so 1 means that no circle was added.
        size_t reds, greens;
        // Read only in rows with two green rings; the 0 elsewhere is a filler.
        double greenRadius;
    };
    const row rows[] = {
        {-100, 2.5, 1, 1, 0},   // both radii below 0: no keep-out disc at all
        {-2, 2.5, 1, 2, 1.5},   // the red one gone, the green one small
        {-1, 2.5, 1, 2, 2.5},   // a red radius of exactly 0
        {0.5, -10, 2, 1, 0},    // the green one gone
        {0.5, 2.5, 2, 2, 4.0},
    };
    for (const row& r : rows) {
        partFixture f;
        f.params.pro_conct = 1;
        f.params.off_con = r.offCon;
        f.params.off_osc = r.offOsc;
        f.addConnector();
        qxdental::landBuffer red, green;
        qxdental::buildObstacleLands(*f.part, red, green, f.args);
        ASSERT_EQ(red.in().size(), r.reds) << r.offCon << " " << r.offOsc;
        ASSERT_EQ(green.in().size(), r.greens) << r.offCon << " " << r.offOsc;
        if (r.greens != 2) continue;
        for (const qxGeo::point2d& q : ring(green.in()[1])) EXPECT_NEAR(q.distanceTo({3, 4}), r.greenRadius, 1e-9);
    }
}

TEST(partOutlines, openingsOfObstacles)
{
    for (double offset : {0.2, 0.0}) {
        partFixture f;
        f.params.pro_screw = 1;
        f.args.partOffset = offset;
        f.addOpenings();
        qxdental::landBuffer red, green;
        qxdental::buildObstacleLands(*f.part, red, green, f.args);
        ASSERT_EQ(red.in().size(), 3u);
        ASSERT_EQ(green.in().size(), 3u);
        EXPECT_EQ(ring(red.in()[1]).orientation(), qxGeo::kClockwise);
        EXPECT_NEAR(ring(red.in()[1]).boundingBox().center().x(), 1, 1e-9);  // top first
        EXPECT_NEAR(ring(red.in()[2]).boundingBox().center().x(), -2, 1e-9);
        // Without a part offset the green opening grows by off_con instead: 0.2 in the first
        // round, 0.5 in the second.
        const double d = offset > 0 ? offset : 0.5;
        EXPECT_NEAR(absArea(ring(green.in()[1])), grownSquareArea(1, d), arcSlack(d)) << offset;
    }
}

TEST(partOutlines, partToNestByOverlapSwitchAndOffset)
{
    struct row {
        int32_t overlap;
        double offset;
        // One tolerance serves both rings of a row, so it is sized for the larger growth of the
        // two.
        double red, green, slack;
    };
    // With the switch at 1, red comes from the equator line (10) and green from the milling
    // outline (12), both grown by the part offset alone. At 0 both come from the milling outline,
    // and green grows by off_osc as well: 2.5 + 0.2 = 2.7.
    const row rows[] = {
        {1, 0.2, grownSquareArea(10, 0.2), grownSquareArea(12, 0.2), arcSlack(0.2)},
        {0, 0.2, grownSquareArea(12, 0.2), grownSquareArea(12, 2.7), arcSlack(2.7)},
        {1, 0.0, 100, 144, 1e-9},
        {0, 0.0, 144, grownSquareArea(12, 2.5), arcSlack(2.5)},
    };
    for (const row& r : rows) {
        partFixture f;
        f.args.overlapSwitch = r.overlap;
        f.args.partOffset = r.offset;
        f.params.pro_conct = 1;  // no circles for the part to nest
        f.addConnector();
        qxdental::landBuffer red, green;
        qxdental::buildPartToNestLands(*f.part, red, green, f.args);
        ASSERT_EQ(red.in().size(), 1u);
        ASSERT_EQ(green.in().size(), 1u);
        EXPECT_NEAR(absArea(ring(red.in()[0])), r.red, r.slack) << r.overlap << " " << r.offset;
        EXPECT_NEAR(absArea(ring(green.in()[0])), r.green, r.slack) << r.overlap << " " << r.offset;
    }
}

TEST(partOutlines, openingsOfThePartToNestGoToRedOnlyAndTheLabelHullIsLast)
{
    partFixture f;
    f.params.pro_screw = 1;
    f.addOpenings();
    f.addLabel();
    qxdental::landBuffer red, green;
    qxdental::buildPartToNestLands(*f.part, red, green, f.args);
    // The part's own ring, two openings and the label hull, in that order. Green keeps just the
    // part's ring, whereas an obstacle's openings go to both buffers.
    ASSERT_EQ(red.in().size(), 4u);
    EXPECT_EQ(green.in().size(), 1u);
    EXPECT_NEAR(absArea(ring(red.in()[1])), 1, 1e-9);  // no offset
    const polyline2d hull = ring(red.in()[3]);
    EXPECT_EQ(hull.nrOfPoints(), 3u);  // the inner point is not on the hull
    EXPECT_NEAR(hull.boundingBox().center().x(), 20, 1e-9);
    EXPECT_NEAR(absArea(hull), 3, 1e-9);
}

TEST(partOutlines, sinterFrameContours)
{
    for (bool plate : {true, false}) {
        partFixture f;
        f.addFrame(plate);
        qxdental::landBuffer red, green;
        qxdental::buildPartToNestLands(*f.part, red, green, f.args);
        // Called after the part's lands are built, so the part's own ring holds index 0 in both
        // buffers and the frame's contours follow it.
        qxdental::appendSinterFrameContours(*f.part, red, green, f.args);
        // red: base ring, complete, base, (inner with plate)
        ASSERT_EQ(red.in().size(), plate ? 4u : 3u);
        EXPECT_NEAR(absArea(ring(red.in()[1])), 900, 1e-9);
        EXPECT_NEAR(absArea(ring(red.in()[2])), 26 * 26, 1e-9);
        // The support plate decides where the inner contour goes: to red with a plate, to green
        // without one. Only without a plate does the second cut outline appear, as a green ou
        // ring.
        if (plate) {
            EXPECT_NEAR(absArea(ring(red.in()[3])), 22 * 22, 1e-9);
            ASSERT_EQ(green.in().size(), 2u);  // milling, first cut outline
            EXPECT_NEAR(absArea(ring(green.in()[1])), 18 * 18, 1e-9);
            EXPECT_TRUE(green.ou().empty());
        } else {
            ASSERT_EQ(green.in().size(), 3u);  // milling, inner frame, first cut outline
            EXPECT_NEAR(absArea(ring(green.in()[1])), 22 * 22, 1e-9);
            EXPECT_NEAR(absArea(ring(green.in()[2])), 18 * 18, 1e-9);
            ASSERT_EQ(green.ou().size(), 1u);
            EXPECT_NEAR(absArea(ring(green.ou()[0])), 16 * 16, 1e-9);
        }
    }
}

TEST(partOutlines, theMillingOutcomeIsReported)
{
    partFixture f;
    // Replaces the fixture's outline with one that has no points, while the equator line stays
    // valid.
    f.part->millOutlineCalculator().setOutline(polyline2d());
    qxdental::landBuffer red, green;
    const auto o = qxdental::buildObstacleLands(*f.part, red, green, f.args);
    EXPECT_FALSE(o.computed);
    EXPECT_TRUE(o.empty);
    ASSERT_EQ(green.in().size(), 1u);
    EXPECT_TRUE(green.in()[0].empty());  // an empty ring, as the lands stay
}

TEST(partOutlines, anEmptyEquatorPointerFailsItsCheck)
{
    qx::refPtr<qxdental::nestedPart> bare(new qxdental::nestedPart);  // no line, no mesh
    // Lends only its args; the part under test is the bare one.
    partFixture f;
    qxdental::landBuffer red, green;
    EXPECT_THROW(qxdental::buildObstacleLands(*bare, red, green, f.args), qx::nullPointerError);
}

TEST(partOutlines, millingOutlineFromAMeshIsTheGrownSilhouetteInTheWorld)
{
    // Two triangles of a 10 x 10 square seen from above, plus a wall seen edge-on.
    auto mesh = qx::makeShared<qxGeo::mesh3d>();
    for (auto [x, y, z] : {std::tuple{0.0, 0.0, 0.0}, {10.0, 0.0, 0.0}, {10.0, 10.0, 0.0}, {0.0, 10.0, 0.0}, {0.0, 0.0, 5.0}})
        mesh->addPoint(qxGeo::point3d(x, y, z));
    mesh->addPatch({{0, 1, 2}});
    mesh->addPatch({{0, 2, 3}});
    mesh->addPatch({{0, 1, 4}});
    qx::refPtr<qxdental::nestedPart> p(new qxdental::nestedPart);
    p->setMesh(mesh);
    p->millOutlineCalculator().setMargin(1.0);
    qxGeo::matrix3d move;
    // The square's centre moves from x = 5 to 105, which shows that the outline comes back in
    // world coordinates.
    move.setToTranslation(qxGeo::vector3d(100, 0, 0));
    p->setNestingTransformation(move);
    polyline2d out;
    ASSERT_TRUE(p->millOutlineCalculator().getMergedMillingOutline(10, 0, polyline2d(), false, out));
    // The margin of 1 grows the silhouette on every side, and the edge-on wall adds nothing to it.
    EXPECT_NEAR(absArea(out), grownSquareArea(10, 1), 0.05);
    EXPECT_NEAR(out.boundingBox().center().x(), 105, 1e-6);
    // Clipped to an outline that covers only its left half.
    ASSERT_TRUE(p->millOutlineCalculator().getMergedMillingOutline(10, 0, rectangle(90, -50, 105, 50), false, out));
    // The grown outline reaches from x = 99 to 111, so a right edge at 105 can only come from the
    // clip, which is thus taken in world coordinates too.
    EXPECT_NEAR(out.boundingBox().maxPoint().x(), 105, 1e-6);
    // The equator line is the silhouette in part coordinates.
    EXPECT_NEAR(absArea(polyline2d::projected(*p->equatorline())), 100, 1e-9);
}

// A U-shaped obstacle whose bend lies beyond the blank's edge: the blank keeps its two arms,
// and both must stay in the way of later parts.
TEST(partOutlines, aClipThatCutsTheMillingOutlineInTwoLosesNoPiece)
{
    const polyline2d u({{0, 0}, {40, 0}, {40, 30}, {0, 30}, {0, 20}, {30, 20}, {30, 10}, {0, 10}});
    const polyline2d blankEdge = rectangle(-50, -50, 35, 50);  // cuts the bend (x 30..40) at 35
    qx::refPtr<qxdental::nestedPart> p(new qxdental::nestedPart);
    p->millOutlineCalculator().setOutline(u);
    struct row {
        const char* what;
        polyline2d clip;
        double areaInClip;
    };
    // The arms are 10 high. Cut at x = 35, each gives 30 * 10 = 300 and the bend 5 * 30 = 150; cut
    // at x = 25, each arm gives 25 * 10 = 250. The last clip starts at y = 15, between the arms,
    // and meets only the upper one.
    const row rows[] = {
        {"the bend kept", blankEdge, 300 + 300 + 150},
        {"the bend cut away", rectangle(-50, -50, 25, 50), 2 * 250},
        {"one arm left", rectangle(-50, 15, 25, 50), 250},
    };
    for (const row& r : rows) {
        polyline2d out;
        ASSERT_TRUE(p->millOutlineCalculator().getMergedMillingOutline(10, 0, r.clip, false, out)) << r.what;
        // The result is a single polyline and may reach beyond the clip, so only its area within
        // the clip is compared.
        qxGeo::polyline2dList inClip;
        qxGeo::polyline_intersection({out}, {r.clip}, inClip);
        EXPECT_NEAR(qxGeo::polyline_area(inClip), r.areaInClip, 1e-6) << r.what;
        // Whatever is kept, it is the part's own area.
        qxGeo::polyline2dList outsideU;
        // Guards the other direction: joining the arms straight across the gap between them would
        // keep both, but would add area the part does not have.
        qxGeo::polyline_difference({out}, {u}, outsideU);
        EXPECT_NEAR(qxGeo::polyline_area(outsideU), 0, 1e-6) << r.what;
    }
}

} // namespace

// A part offset beyond what the outline operations can take is an error for the caller, not
// gigabytes of round-join points and minutes of search.
TEST(partOutlines, aPartOffsetOutOfRangeIsRefused)
{
    partFixture f;
    // Everything else in the fixture is valid, so the offset alone must cause the exception.
    f.args.partOffset = 2e12;
    qxdental::landBuffer red, green;
    EXPECT_THROW(qxdental::buildPartToNestLands(*f.part, red, green, f.args), qx::exception);
}
