/*
 * Collects the plan-view outlines of one nested part in two land buffers, red and green. Both
 * builders clear the buffers first, then add projected curves, circles, openings and the label's
 * hull, and return how the milling outline query went. The sinter frame function only appends, so
 * it has to run after a builder or its contours are wiped. Outlines are turned clockwise before
 * they are offset, and new offsets should keep to that.
 */
#include "partOutlines.h"
#include "outlineOps.h"
#include "qx/exception.h"

namespace qxdental {

namespace {
using qxGeo::polyline2d;

polyline2d clockwise(const polyline2d& p) { return oriented(p, qxGeo::kClockwise); }

// The copy is transformed in space and projected last: a tilted part needs the heights that
// projection drops. The part's own curve stays as it is.
polyline2d equatorInWorld(const nestedPart& part)
{
    qx::sharedPtr<qxGeo::polyline3d> line = part.equatorline();
    qxGeo::polyline3d e(*line);  // an empty pointer fails its check here
    e.transformBy(part.nestedPartToWorldTransformation());
    return polyline2d::projected(e);
}

// The query's answer and the emptiness of m are reported apart, because usable() needs both. The
// outline goes to the caller through m, and a null clip is passed on as an empty outline.
millingOutcome millingOutline(const nestedPart& part, const partLandArgs& a, polyline2d& m)
{
    static const polyline2d none;
    millingOutcome o;
    o.computed = part.millOutlineCalculator().getMergedMillingOutline(a.zMax, a.zMin, a.clip ? *a.clip : none,
                                                                      a.millingFlag, m);
    o.empty = m.nrOfPoints() == 0;
    return o;
}

// Top openings come first, then bottom ones. They are projected as the calculator returns them,
// with no part transformation here, unlike the equator.
std::vector<polyline2d> openings(const nestedPart& part)
{
    std::vector<qxGeo::polyline3d> top, bottom;
    part.millOutlineCalculator().getAllTopScrewChannelOutletOpenings(top);
    part.millOutlineCalculator().getAllBottomScrewChannelOutletOpenings(bottom);
    std::vector<polyline2d> out;
    for (const auto& p : top) out.push_back(polyline2d::projected(p));
    for (const auto& p : bottom) out.push_back(polyline2d::projected(p));
    return out;
}

// The tag's mesh vertices are moved to world position, stripped of z and wrapped in a convex hull,
// so notches in the label's shape count as covered. A part without a tag adds nothing.
void addLabelHull(const nestedPart& part, landBuffer& red)
{
    qx::refPtr<labeledTag> tag = part.labeledTag();
    if (!tag) return;
    qxGeo::mesh3d mesh;
    tag->createMesh(mesh);
    mesh.transformBy(tag->labeledTagToWorldTransformation());
    polyline2d points;
    for (const qxGeo::point3d& p : mesh.points()) points.addPoint(qxGeo::point2d(p.x(), p.y()));
    polyline2d hull;
    points.getConvexHull(hull);
    red.addIn(hull);
}
} // namespace

// a.params must not be null, as it is read without a check. A failed or empty milling outline does
// not stop the build: the other contours are still added, so callers have to look at the returned
// outcome.
millingOutcome buildObstacleLands(const nestedPart& part, landBuffer& red, landBuffer& green, const partLandArgs& a)
{
    red.clear();
    green.clear();
    red.addIn(equatorInWorld(part));
    polyline2d m;
    millingOutcome outcome = millingOutline(part, a, m);
    green.addIn(m);
    const nestParameters& p = *a.params;
    if (p.pro_conct != 0 && !part.toolPathsExist()) {
        for (const qx::refPtr<connector>& c : part.connectors()) {
            if (!c) continue;
            const qxGeo::point3d e = c->connectorToWorldTransformation() * c->endPos();
            const qxGeo::point2d centre(e.x(), e.y());
            // With a diameter of 3, off_con 0.5 and off_osc 1, red gets radius 2 and green radius
            // 3.
            const double r = c->diameter() * 0.5 + p.off_con;
            // A clearance that takes the whole radius leaves no circle; the circle builder would
            // draw one of the radius's size, a wide disc where the clearance is most negative.
            if (r > 0) red.addIn(qxGeo::polylinefactory::generateCircularPolyline(r, 0.1, centre));
            // Tested apart from red: with a diameter of 3, off_con -2 and off_osc 1, r is -0.5 and
            // red gets no circle, yet green still gets one of radius 0.5.
            if (r + p.off_osc > 0) green.addIn(qxGeo::polylinefactory::generateCircularPolyline(r + p.off_osc, 0.1, centre));
        }
    }
    if (p.pro_screw != 0) {
        // A positive part offset replaces off_con as the clearance around openings; the two are
        // not added.
        const double d = a.partOffset > 0 ? a.partOffset : p.off_con;
        for (const polyline2d& o : openings(part)) {
            polyline2d cw = clockwise(o);
            red.addIn(cw);
            green.addIn(offsetOf(cw, d));
        }
    }
    addLabelHull(part, red);
    return outcome;
}

// The overlap switch picks the red contour: the equator when it is not 0, else the milling
// outline. Connectors are left out here, and a.params must not be null.
millingOutcome buildPartToNestLands(const nestedPart& part, landBuffer& red, landBuffer& green, const partLandArgs& a)
{
    red.clear();
    green.clear();
    const nestParameters& p = *a.params;
    const bool grow = a.partOffset > 0;
    polyline2d m;
    millingOutcome outcome;
    if (a.overlapSwitch != 0) {
        polyline2d e = equatorInWorld(part);
        red.addIn(grow ? offsetOf(clockwise(e), a.partOffset) : e);
        outcome = millingOutline(part, a, m);
        green.addIn(grow ? offsetOf(clockwise(m), a.partOffset) : m);
    } else {
        outcome = millingOutline(part, a, m);
        red.addIn(grow ? offsetOf(clockwise(m), a.partOffset) : m);
        // Green keeps off_osc beyond red in this branch: with partOffset 0.2 and off_osc 1, red is
        // offset by 0.2 and green by 1.2; with partOffset 0, red stays unchanged and green is
        // offset by 1.
        green.addIn(offsetOf(clockwise(m), grow ? a.partOffset + p.off_osc : p.off_osc));
    }
    // Unlike for an obstacle, openings go into red alone, without an offset.
    if (p.pro_screw != 0)
        for (const polyline2d& o : openings(part)) red.addIn(o);
    addLabelHull(part, red);
    return outcome;
}

// A part without a sinter frame leaves both buffers untouched.
void appendSinterFrameContours(const nestedPart& part, landBuffer& red, landBuffer& green, const partLandArgs&)
{
    qx::refPtr<sinterFrame> frame = part.sinterFrame();
    if (!frame) return;
    // The frame's own polylines are flat, so they need the planar form of its transformation. The
    // cut outlines fetched below are three-dimensional and are only projected, not moved by t.
    const qxGeo::matrix2d t = qxGeo::matrix2d::planarForm(frame->frameToWorldTransformation());
    auto moved = [&](const qx::sharedPtr<polyline2d>& p) {
        polyline2d c(*p);  // an empty pointer fails its check here
        c.transformBy(t);
        return c;
    };
    polyline2d complete = moved(frame->frameCompletePolyline());
    if (!complete.empty()) red.addIn(complete);
    polyline2d base = moved(frame->baseCompletePolyline());
    if (!base.empty()) red.addIn(base);
    qxGeo::polyline3d first, second;
    part.millOutlineCalculator().getCutSinterFrameOutlines(first, second);
    polyline2d inner = moved(frame->frameInnerPolyline());
    // The support plate decides where the inner contour goes: red with a plate, green without one.
    // Only without a plate is the second cut outline used, and it enters green through addOu
    // instead of addIn.
    if (frame->usesSupportPlate()) {
        if (!inner.empty()) red.addIn(inner);
    } else {
        if (!inner.empty()) green.addIn(inner);
        polyline2d s = polyline2d::projected(second);
        if (!s.empty()) green.addOu(s);
    }
    polyline2d f = polyline2d::projected(first);
    if (!f.empty()) green.addIn(f);
}

} // namespace qxdental
