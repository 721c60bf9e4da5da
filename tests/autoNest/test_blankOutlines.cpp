// Blank lands on a 40 x 40 square blank, where the offsets have closed forms.
#include <gtest/gtest.h>
#include "blankOutlines.h"
#include "nestFixtures.h"

namespace {

using namespace nestfx;
using qxGeo::polyline2d;

// Rings of either orientation compare equal here, since the area is absolute. A k past the end
// throws from at() instead of reading outside the vector.
double area(const std::vector<qxdental::ringPoints>& rings, size_t k)
{
    polyline2d p;
    for (const landPoint& q : rings.at(k)) p.addPoint({q.x, q.y});
    return absArea(p);
}

// Each row fixes the two rings of red and the contours for one combination of overlap, boundary
// and flag. With d = 5 and osc = 2.5, overlap without a boundary grows the 40 square by 10 for the
// in ring and by 5 for the ou ring; without overlap the growths are 7.5 and 2.5. A flagged
// boundary gives a single ring: 30 x 30 = 900 with overlap, and without it 30 less 2.5 on each
// side, so 25 x 25.
TEST(blankOutlines, slotTable)
{
    struct row {
        const char* what;
        int32_t overlap;
        bool boundary, flag;
        double inArea, ouArea;  // ouArea < 0: no ou ring
        int contours;
        int firstOrientation;
    };
    const double d = 5, osc = 2.5;
    const row rows[] = {
        {"overlap, no boundary", 1, false, false, grownSquareArea(40, 2 * d), grownSquareArea(40, d), 2, +1},
        {"overlap, boundary", 1, true, false, grownSquareArea(30, d), 900, 2, -1},
        {"overlap, boundary with flag", 1, true, true, 900, -1, 1, 0},
        {"no overlap, no boundary", 0, false, false, grownSquareArea(40, d + osc), grownSquareArea(40, osc), 2, +1},
        {"no overlap, boundary", 0, true, false, grownSquareArea(30, d + osc), grownSquareArea(30, osc), 2, -1},
        {"no overlap, boundary with flag", 0, true, true, 25 * 25, -1, 1, 0},
    };
    for (const row& r : rows) {
        // A new model for each row keeps a slot boundary set by one row out of the next.
        model m(square(0, 0, 40), square(0, 0, 40));
        if (r.boundary) m.fixture->setSlotBoundary(0, square(0, 0, 30), r.flag);
        qxdental::landBuffer red;
        qxGeo::polyline2dList contours;
        ASSERT_TRUE(qxdental::buildFixtureSlotArea(m.blankModel->fixture(), m.blank, d, r.overlap, osc, contours, red)) << r.what;
        ASSERT_EQ(red.in().size(), 1u) << r.what;
        // The slack is taken for a radius of 12.5, above the largest growth in the table, 10, so
        // one tolerance serves every row.
        EXPECT_NEAR(area(red.in(), 0), r.inArea, arcSlack(2 * d + osc)) << r.what;
        if (r.ouArea < 0) {
            EXPECT_TRUE(red.ou().empty()) << r.what;
        } else {
            ASSERT_EQ(red.ou().size(), 1u) << r.what;
            EXPECT_NEAR(area(red.ou(), 0), r.ouArea, arcSlack(2 * d)) << r.what;
        }
        ASSERT_EQ(contours.size(), static_cast<size_t>(r.contours)) << r.what;
        // The orientations are compared only where there are two contours; the 0 in the
        // single-contour rows is a filler that is never read.
        if (r.contours == 2) {
            EXPECT_EQ(contours[0].orientation(), r.firstOrientation) << r.what;
            EXPECT_EQ(contours[1].orientation(), qxGeo::kClockwise) << r.what;
            EXPECT_NEAR(absArea(contours[0]), r.inArea, arcSlack(2 * d + osc)) << r.what;
        }
    }
}

// The boundary spans 185 to 215 and the blank -20 to 20, so the two share no point. The result
// must still be the boundary alone, 900 with overlap and 25 x 25 = 625 without, and must not be
// clipped to the blank or replaced by it.
TEST(blankOutlines, anUnmetBoundaryWithItsFlagStaysAsItIs)
{
    for (int32_t overlap : {1, 0}) {
        model m(square(0, 0, 40), square(0, 0, 40));
        m.fixture->setSlotBoundary(0, square(200, 200, 30), true);
        qxdental::landBuffer red;
        qxGeo::polyline2dList contours;
        ASSERT_TRUE(qxdental::buildFixtureSlotArea(m.blankModel->fixture(), m.blank, 5, overlap, 2.5, contours, red));
        ASSERT_EQ(contours.size(), 1u);
        // Shrinking a square moves its straight sides inwards and adds no arcs, so a tight
        // tolerance will do here.
        EXPECT_NEAR(absArea(contours[0]), overlap ? 900 : 625, 1e-6);
        EXPECT_NEAR(contours[0].boundingBox().center().x(), 200, 1e-6);
    }
}

TEST(blankOutlines, noFixtureOrNegativeDistanceFails)
{
    model m(square(0, 0, 40), square(0, 0, 40));
    qxdental::landBuffer red;
    // Both outputs start out filled, because an empty start could not tell cleared from untouched:
    // the failing call must empty red but keep the one contour.
    red.addIn(square(0, 0, 1));
    qxGeo::polyline2dList contours{square(0, 0, 2)};
    qxdental::fixtureSlotRef none;
    EXPECT_FALSE(qxdental::buildFixtureSlotArea(none, m.blank, 5, 1, 2.5, contours, red));
    EXPECT_TRUE(red.in().empty());
    EXPECT_EQ(contours.size(), 1u);  // left as they were
    EXPECT_FALSE(qxdental::buildFixtureSlotArea(m.blankModel->fixture(), m.blank, -1, 1, 2.5, contours, red));
    EXPECT_EQ(contours.size(), 1u);
}

TEST(blankOutlines, usableOutlineTakesTheLargestPiece)
{
    // The blank spans -20 to 20 in x and y. The bands below run from -30 to 30 in y, past both
    // edges, so each cuts the blank right through.
    model m(square(0, 0, 40), square(0, 0, 40));
    polyline2d nesting;
    qxGeo::polyline2dList pieces;
    // A band at x 0..4 leaves a 20-wide left piece and a 16-wide right piece.
    qxdental::buildUsableBlankOutline(m.blank, {rectangle(0, -30, 4, 30)}, nesting, pieces);
    ASSERT_EQ(pieces.size(), 2u);
    // The left piece is 20 x 40 = 800 and the right one 16 x 40 = 640, so the larger must come
    // first.
    EXPECT_NEAR(absArea(pieces[0]), 800, 1e-6);
    EXPECT_EQ(nesting.orientation(), qxGeo::kCounterClockwise);
    // Equal pieces: the earlier stays first.
    qxdental::buildUsableBlankOutline(m.blank, {rectangle(-2, -30, 2, 30)}, nesting, pieces);
    // Still two and not four: the call replaces the pieces of the call before. Each is now 18 x 40
    // = 720.
    ASSERT_EQ(pieces.size(), 2u);
    EXPECT_NEAR(absArea(pieces[0]), absArea(pieces[1]), 1e-6);
    // Different left edges, -20 and 2, show that these are the two halves and not one half listed
    // twice.
    EXPECT_NE(pieces[0].boundingBox().minPoint().x(), pieces[1].boundingBox().minPoint().x());
    // Nothing left: no pieces, the nesting outline serves.
    qxdental::buildUsableBlankOutline(m.blank, {square(0, 0, 50)}, nesting, pieces);
    EXPECT_TRUE(pieces.empty());
    EXPECT_NEAR(absArea(nesting), 1600, 1e-9);
}

// A slot boundary inside the blank, without its flag: the fixture holds the band around it,
// and the slot inside the band stays usable, as the red land has it.
TEST(blankOutlines, usableOutlineKeepsTheSlotInsideTheBand)
{
    struct row {
        int32_t overlap;
        double usableArea;
    };
    const double d = 5, osc = 2.5;
    // With overlap the usable slot is the 30 square itself; without it the slot is wider by osc,
    // matching the ou ring that slotTable expects for the same settings.
    const row rows[] = {{1, 900}, {0, grownSquareArea(30, osc)}};
    for (const row& r : rows) {
        model m(square(0, 0, 40), square(0, 0, 40));
        m.fixture->setSlotBoundary(0, square(0, 0, 30), false);
        qxdental::landBuffer red;
        qxGeo::polyline2dList contours;
        ASSERT_TRUE(qxdental::buildFixtureSlotArea(m.blankModel->fixture(), m.blank, d, r.overlap, osc, contours, red));
        polyline2d nesting;
        qxGeo::polyline2dList pieces;
        qxdental::buildUsableBlankOutline(m.blank, contours, nesting, pieces);
        // The number of pieces is left open. With overlap the band's outer sides lie at 15 + 5 =
        // 20, along the blank's edge, so scraps at the corners may remain beside the slot; the
        // slot is the largest piece and therefore the first.
        ASSERT_FALSE(pieces.empty()) << r.overlap;
        EXPECT_NEAR(absArea(pieces[0]), r.usableArea, arcSlack(osc)) << r.overlap;
    }
}

// Codes 1 and 7 aim from the box's centre at x = 0 on the top or bottom line, not at the middle of
// that side. For the off-centre box, code 1 goes from (30, 20) towards (0, 40) and meets the side
// x = 10 after two thirds of the way, at y = 20 + 40/3. Codes 9 and -1 give one result, the point
// met on the way to the origin; in the centred box that way has no length and the centre is the
// answer.
TEST(blankOutlines, referencePointCodes)
{
    struct row {
        int32_t code;
        double ox, oy, cx, cy;  // off-centre box [10,50]x[0,40]; origin-centred box [-20,20]^2
    };
    const row rows[] = {
        {0, 10, 40, -20, 20}, {1, 10, 20 + 40.0 / 3, 0, 20}, {2, 50, 40, 20, 20},
        {3, 10, 0, -20, 0},   {4, 30, 20, 0, 0},             {5, 50, 0, 20, 0},
        {6, 10, 0, -20, -20}, {7, 10, 20 - 40.0 / 3, 0, -20}, {8, 50, 0, 20, -20},
        {9, 10, 20 - 40.0 / 3, 0, 0}, {-1, 10, 20 - 40.0 / 3, 0, 0},
    };
    const polyline2d off = rectangle(10, 0, 50, 40), centred = square(0, 0, 40);
    for (const row& r : rows) {
        // NAN compares near to nothing, so a coordinate the first call leaves unset fails the
        // test.
        double x = NAN, y = NAN;
        qxdental::blankReferencePoint(off, polyline2d(), r.code, x, y);
        EXPECT_NEAR(x, r.ox, 1e-9) << "code " << r.code;
        EXPECT_NEAR(y, r.oy, 1e-9) << "code " << r.code;
        qxdental::blankReferencePoint(centred, polyline2d(), r.code, x, y);
        EXPECT_NEAR(x, r.cx, 1e-9) << "code " << r.code << " centred";
        EXPECT_NEAR(y, r.cy, 1e-9) << "code " << r.code << " centred";
    }
    // The region is what the ray meets; a region it misses gives the centre.
    double x, y;
    // The region covers y 8 to 12 and the ray climbs from (0, 0), so it enters at 8 and leaves at
    // 12.
    qxdental::blankReferencePoint(centred, square(0, 10, 4), 1, x, y);
    EXPECT_NEAR(y, 8, 1e-9);  // the first edge met
    qxdental::blankReferencePoint(centred, square(15, -15, 4), 1, x, y);
    EXPECT_NEAR(x, 0, 1e-12);
    EXPECT_NEAR(y, 0, 1e-12);
    // A degenerate box: no NaN.
    qxdental::blankReferencePoint(polyline2d(), polyline2d(), 0, x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
}

TEST(blankOutlines, excludeAreaLands)
{
    qxdental::landBuffer red, green;
    // This ring is there to be removed: the call must start red afresh, not add to it.
    red.addOu(square(0, 0, 1));
    const polyline2d a = square(5, 5, 10);  // counter-clockwise as given
    qxdental::buildExcludeAreaLands(a, red, green);
    ASSERT_EQ(red.in().size(), 1u);
    EXPECT_TRUE(red.ou().empty());
    EXPECT_EQ(red.in()[0].front().x, a.pointAt(0).x());  // as the blank gave it
    ASSERT_EQ(green.in().size(), 1u);
    // Green is the area grown by 0.01 on each side, about 100.4 against 100, so a plain copy of
    // the outline would differ by about 0.4.
    EXPECT_NEAR(area(green.in(), 0), grownSquareArea(10, 0.01), arcSlack(0.01));
}

} // namespace
