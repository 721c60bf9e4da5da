/*
 * Turns the blank, its fixture slot and its exclude areas into contours and lands for nesting.
 * Control starts with the slot area, which yields red rings and a contour list; that list is then
 * subtracted from the nesting outline to give the usable pieces. The largest piece can serve as
 * the region for the reference point ray. Exclude areas need none of these results and are built
 * on their own.
 */
#include "blankOutlines.h"
#include "outlineOps.h"
#include <cmath>
#include "nestSettings.h"

namespace qxdental {

namespace {
using qxGeo::polyline2d;

polyline2d blankOutline(const qx::refPtr<blank>& b)
{
    polyline2d q;
    b->type()->geometry()->getOutline(q, eBlankGeometrySizeType::effective, qxGeo::matrix3d::kIdent);
    return q;
}

// A band between two contours: the far one to `in`, the near one to `ou`.
void band(const polyline2d& far, const polyline2d& near, bool reorient, qxGeo::polyline2dList& contours, landBuffer& red)
{
    // The land takes both contours as they come; reorienting changes only the list handed back,
    // where opposite turns tell the outer ring from the hole.
    red.addIn(far);
    red.addOu(near);
    if (reorient)
        contours = {oriented(far, qxGeo::kCounterClockwise), oriented(near, qxGeo::kClockwise)};
    else
        contours = {far, near};
}

// The clipped slot contour: c cut to u when they meet.
polyline2d clippedTo(const polyline2d& u, const polyline2d& c)
{
    // Only the first piece of the intersection is kept. Without overlap c is returned whole, so
    // the slot still has a contour.
    qxGeo::polyline2dList pieces;
    qxGeo::polyline_intersection({u}, {c}, pieces);
    return pieces.empty() ? c : pieces.front();
}
} // namespace

// The slot takes one of three shapes: a band around the blank outline when the fixture gives no
// boundary, a band on the boundary, or, with flag set, one clipped contour. overlapSwitch picks
// the offsets; oscillationOffset counts only when it is zero.
bool buildFixtureSlotArea(const fixtureSlotRef& slot, const qx::refPtr<blank>& b, double distance,
                          int32_t overlapSwitch, double oscillationOffset, qxGeo::polyline2dList& contours,
                          landBuffer& red)
{
    red.clear();
    if (!slot.fixture || distance < 0) return false;
    const double security = appSetting(u"fixturesecurityoffset", 0.1);
    contours.clear();
    qx::sharedPtr<polyline2d> boundary;
    bool flag = false;
    const bool found = slot.fixture->getSlotBoundaryBlankWorld(slot.slot, eBlankGeometrySizeType::effective, security,
                                                               boundary, flag);
    if (overlapSwitch != 0) {
        if (!found) {
            // With distance 5 the two contours are the blank outline at offsets 10 and 5.
            polyline2d q = oriented(blankOutline(b), qxGeo::kClockwise);
            band(offsetOf(q, 2 * distance), offsetOf(q, distance), true, contours, red);
        } else if (!flag) {
            // The boundary itself is the near contour. Both contours keep their orientation in the
            // list, which buildUsableBlankOutline has to allow for.
            polyline2d near = oriented(*boundary, qxGeo::kClockwise);
            band(offsetOf(near, distance), near, false, contours, red);
        } else {
            // The blank outline is offset by the same security value the fixture was asked with,
            // then limits the boundary. The land gets a single in ring and no ou ring.
            polyline2d u = offsetOf(oriented(blankOutline(b), qxGeo::kClockwise), security);
            polyline2d c = clippedTo(u, *boundary);
            red.addIn(c);
            contours = {c};
        }
    } else {
        if (!found) {
            // The oscillation offset shifts both contours alike: distance 5 and offset 2 give
            // offsets 7 and 2, still 5 apart.
            polyline2d q = oriented(blankOutline(b), qxGeo::kClockwise);
            band(offsetOf(q, distance + oscillationOffset), offsetOf(q, oscillationOffset), true, contours, red);
        } else if (!flag) {
            polyline2d bnd = oriented(*boundary, qxGeo::kClockwise);
            band(offsetOf(bnd, distance + oscillationOffset), offsetOf(bnd, oscillationOffset), false, contours, red);
        } else {
            polyline2d u = offsetOf(oriented(blankOutline(b), qxGeo::kClockwise), security);
            // The oscillation offset enters with its sign reversed, and before the clipping, so
            // the clip applies to the shifted contour.
            polyline2d k = offsetOf(oriented(*boundary, qxGeo::kClockwise), -oscillationOffset);
            k = clippedTo(u, k);
            red.addIn(k);
            contours = {k};
        }
    }
    return true;
}

void buildUsableBlankOutline(const qx::refPtr<blank>& b, const qxGeo::polyline2dList& slotContours,
                             polyline2d& nestingOutline, qxGeo::polyline2dList& pieces)
{
    b->type()->geometry()->getNestingOutline(nestingOutline, eBlankGeometrySizeType::effective, qxGeo::matrix3d::kIdent);
    nestingOutline.setOrientation(qxGeo::kCounterClockwise);
    // The contours of a band may both run clockwise; taken as they are, the band would be
    // filled to its far contour and the slot inside it lost. A contour lying inside an odd
    // number of the others is a hole, whatever its own orientation.
    qxGeo::polyline2dList slot;
    for (const polyline2d& c : slotContours) slot.push_back(oriented(c, qxGeo::kCounterClockwise));
    std::vector<bool> hole(slot.size(), false);
    for (size_t k = 0; k < slot.size(); ++k)
        for (size_t j = 0; j < slot.size(); ++j) {
            if (j == k) continue;
            qxGeo::polyline2dList outside;
            // Nothing left of k without j means k lies inside j, and each such j flips the mark. A
            // band's near contour inside its far one flips once and is a hole; a contour inside
            // two others flips twice and stays filled.
            qxGeo::polyline_difference({slot[k]}, {slot[j]}, outside);
            if (outside.empty()) hole[k] = !hole[k];
        }
    for (size_t k = 0; k < slot.size(); ++k)
        if (hole[k]) slot[k].setOrientation(qxGeo::kClockwise);
    qxGeo::polyline_difference({nestingOutline}, slot, pieces);
    size_t best = 0;
    double bestArea = 0;
    for (size_t k = 0; k < pieces.size(); ++k) {
        // The absolute value makes the comparison independent of the piece's orientation.
        const double a = std::fabs(pieces[k].signedArea());
        if (a > bestArea) { bestArea = a; best = k; }
    }
    // best stays 0 for an empty list, so pieces[0] is not touched then.
    if (best != 0) pieces[0] = pieces[best];
}

void blankReferencePoint(const polyline2d& outline, const polyline2d& region, int32_t code, double& x, double& y)
{
    const qxGeo::boundBox2d box = outline.boundingBox();
    const qxGeo::point2d c = box.center();
    const qxGeo::point2d lo = box.minPoint(), hi = box.maxPoint();
    // The 3 x 3 grid of targets, y up; code 4 is the centre itself.
    const qxGeo::point2d targets[9] = {{lo.x(), hi.y()}, {0, hi.y()}, {hi.x(), hi.y()},
                                       {lo.x(), 0},      c,           {hi.x(), 0},
                                       {lo.x(), lo.y()}, {0, lo.y()}, {hi.x(), lo.y()}};
    qxGeo::point2d result = c;
    if (code != 4) {
        // A code outside 0 to 8 aims at the origin. For a box from (0, 0) to (10, 4), code 2 aims
        // from the centre (5, 2) at (10, 4), direction (5, 2).
        const qxGeo::point2d t = code >= 0 && code <= 8 ? targets[code] : qxGeo::point2d(0, 0);
        const qxGeo::vector2d dir = t - c;
        // A target at the centre gives no direction: the centre stays the answer.
        if (dir.x() != 0 || dir.y() != 0) {
            const polyline2d& s = region.nrOfPoints() > 0 ? region : outline;
            qxGeo::point2d p;
            if (s.calculateNextIntersectionPoint(qxGeo::ray(c, dir), p, qxGeo::matrix2d::kIdent, nullptr, 0.1)) result = p;
        }
    }
    // Each coordinate is checked by itself, so one that is infinite or not a number becomes 0 and
    // the other is kept.
    x = std::isfinite(result.x()) ? result.x() : 0;
    y = std::isfinite(result.y()) ? result.y() : 0;
}

void buildExcludeAreaLands(const polyline2d& area, landBuffer& red, landBuffer& green)
{
    red.clear();
    green.clear();
    red.addIn(area);
    // Red keeps the area as given; green is a clockwise copy offset by 0.01.
    green.addIn(offsetOf(oriented(area, qxGeo::kClockwise), 0.01));
}

} // namespace qxdental
