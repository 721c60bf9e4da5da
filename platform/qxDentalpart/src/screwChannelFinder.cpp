/*
 * Builds screw channels by probing a part's mesh along a line, or from curves the caller supplies.
 * The probing calls normalise the direction, make a lineProbe and work with distances from its
 * origin, negative ones lying against the direction. A tunnel's low end becomes the cavity side
 * and its high end the occlusal side. The locate calls need a tunnel in the mesh; the create calls
 * make do with the surface's extent or the given curves. Others merge channels or edit one in
 * place.
 */
#include "qxDentalpart/screwChannelFinder.h"
#include <algorithm>
#include <cmath>
#include "qxGeo/polylinefactory.h"
#include "tunnelProbe.h"

namespace qxdental {

namespace {

using detail::lineProbe;
using detail::tunnel;
using boundary = screwChannel::boundary;

// A missing part or mesh is probed as an empty mesh, which has no tunnel, crossing or extent, so
// callers need no null check. The direction must have unit length, or distances along the line
// would not be lengths. The probe copies what it needs from the mesh, so the pointer held here may
// go on return.
lineProbe probe(const qx::refPtr<part>& p, const qxGeo::point3d& origin, const qxGeo::vector3d& unitDir) {
    const auto& s = screwChannelFinder::configuration();
    static const qxGeo::mesh3d none;
    const auto mesh = p ? p->mesh() : qx::const_sharedPtr<qxGeo::mesh3d>();
    return lineProbe(mesh ? *mesh : none, origin, unitDir, s.searchRadius, s.step);
}

// The taper is passed in degrees, as tunnelAt works it out.
qxGeo::cylinder makeCylinder(const qxGeo::point3d& base, const qxGeo::vector3d& unitAxis, double height, double radius,
                             double taper = 0.0) {
    const qxGeo::vector3d ref = qxGeo::matrix3d().setFromArbitraryAxis(unitAxis) * qxGeo::vector3d::kXAxis;
    return qxGeo::cylinder(base, unitAxis, height, ref, qx::makeShared<qxGeo::circle2d>(qxGeo::point2d::kOrigin, radius), taper);
}

// The rim of a circle of that radius about the axis through centre.
boundary rim(const qxGeo::point3d& centre, const qxGeo::vector3d& unitAxis, double radius) {
    auto ring = qx::makeShared<qxGeo::polyline3d>();
    qxGeo::polylinefactory::generateShapePolyline(qxGeo::circle2d(qxGeo::point2d::kOrigin, radius), 0.01, *ring);
    qxGeo::matrix3d frame = qxGeo::matrix3d().setFromArbitraryAxis(unitAxis);
    frame.setTranslation(centre.asVector());
    ring->transformBy(frame);
    return ring;
}

// The base is the cavity end. Its rim goes in first because cavBoundary reads the front of the
// list and occBoundary the back.
qx::refPtr<screwChannel> straightChannel(const qxGeo::point3d& base, const qxGeo::vector3d& unitAxis, double height,
                                         double radius, double taper = 0.0) {
    auto c = screwChannel::create();
    c->addSubChannel(makeCylinder(base, unitAxis, height, radius, taper));
    c->addChannelBoundary(rim(base, unitAxis, radius));
    c->addChannelBoundary(rim(base + unitAxis * height, unitAxis, radius));
    c->setMainAxis(unitAxis);
    return c;
}

bool unit(const qxGeo::vector3d& in, qxGeo::vector3d& out) {
    out = in;
    return out.normIt();
}

// The plain mean of the points, so densely sampled stretches weigh more. The curve must not be
// empty, as the count is the divisor.
qxGeo::point3d centroid(const qxGeo::polyline3d& l) {
    qxGeo::vector3d s;
    for (const auto& p : l) s += p.asVector();
    return qxGeo::point3d(s / double(l.nrOfPoints()));
}

// Measures across the axis only: for the z axis through the origin, point (3,4,7) counts as 5. A
// mean of practically zero gives the configured default radius instead of a cylinder without
// width. The curve must not be empty.
double meanDistanceFromAxis(const qxGeo::polyline3d& l, const qxGeo::point3d& o, const qxGeo::vector3d& unitAxis) {
    double sum = 0;
    for (const auto& p : l) {
        const qxGeo::vector3d r = p - o;
        sum += (r - unitAxis * r.dot(unitAxis)).length();
    }
    const double d = sum / double(l.nrOfPoints());
    return d > 1e-9 ? d : screwChannelFinder::configuration().defaultRadius;
}

boundary copyOf(const qxGeo::polyline3d& l) { return qx::makeShared<qxGeo::polyline3d>(l); }

// Closest points of two lines; false when they are parallel.
bool closestPoints(const qxGeo::point3d& p1, const qxGeo::vector3d& d1, const qxGeo::point3d& p2,
                   const qxGeo::vector3d& d2, double& s, double& t) {
    // s runs along d1 from p1 and t along d2 from p2. With p1 (0,0,0), d1 (0,0,1), p2 (1,0,5) and
    // d2 (1,0,0), s is 5 and t is -1, and both lines meet at (0,0,5). For unit directions den is
    // the squared sine of the angle between them, so near zero the division has no meaning.
    const qxGeo::vector3d r = p1 - p2;
    const double a = d1.dot(d1), b = d1.dot(d2), c = d2.dot(d2), d = d1.dot(r), e = d2.dot(r);
    const double den = a * c - b * b;
    if (std::fabs(den) < 1e-12) return false;
    s = (b * e - c * d) / den;
    t = (a * e - b * d) / den;
    return true;
}

} // namespace

// One object for the whole process, handed out by reference: a change applies to every later
// probe.
screwChannelFinder::settings& screwChannelFinder::configuration() {
    static settings s;
    return s;
}

// Moves the centre into the tunnel nearest to it on the line, at the upper end or the middle, and
// then back by depth. For a tunnel from 2 to 10 and depth 1 it lands at 9 or at 5. On failure the
// centre is unchanged.
bool screwChannelFinder::findStartCenterFromOutSide(const qx::refPtr<part>& p, qxGeo::point3d& center,
                                                    const qxGeo::vector3d& direction, bool toOcclusalRim,
                                                    double depth, const qx::string&) {
    qxGeo::vector3d d;
    if (!unit(direction, d)) return false;
    const lineProbe line = probe(p, center, d);
    double t = 0;
    tunnel tu;
    if (!line.nearestTunnelSample(t) || !line.tunnelAt(t, true, true, tu)) return false;
    const double at = toOcclusalRim ? tu.to : (tu.from + tu.to) / 2;
    center = line.at(at) - d * depth;
    return true;
}

qx::refPtr<screwChannel> screwChannelFinder::locateScrewChannelAt(const qx::refPtr<part>& p, int,
                                                                  const qxGeo::point3d& center,
                                                                  const qxGeo::vector3d& direction, bool bothWays,
                                                                  bool throughOnly, double minRadius) {
    qxGeo::vector3d d;
    if (!unit(direction, d)) return {};
    const lineProbe line = probe(p, center, d);
    tunnel tu;
    // Without bothWays the walk goes up only, so the channel starts at the centre itself. A tunnel
    // of a single sample has no height and is refused.
    if (!line.tunnelAt(0, true, bothWays, tu) || tu.to <= tu.from) return {};
    // An end counts as open when the walk leaves the tunnel without the mesh crossing the line
    // there. The lower end is never open unless it was walked, so throughOnly needs bothWays to
    // find anything.
    if (tu.radius < minRadius || (throughOnly && !(tu.openLow && tu.openHigh))) return {};
    return straightChannel(line.at(tu.from), d, tu.to - tu.from, tu.radius, tu.taper);
}

// Tries the forms in turn: without an occlusal part, a straight channel along the screw axis if
// allowed; with both parts, two cylinders meeting at the bend; then a straight hole through the
// bend; last, the occlusal part alone.
qx::refPtr<screwChannel> screwChannelFinder::locateScrewChannelAt(
    const qx::refPtr<part>& p, int type, const qxGeo::point3d& center, const qxGeo::vector3d& implantAxis,
    const qxGeo::point3d& bend, const qxGeo::vector3d& screwAxis, bool straightFallback,
    bool allowWithoutCavityCylinder, bool throughOnly, double minRadius) {
    qxGeo::vector3d ai, as;
    if (!unit(implantAxis, ai) || !unit(screwAxis, as)) return {};
    const lineProbe occLine = probe(p, bend, as);
    tunnel occ;
    const bool occFound = occLine.tunnelAt(0, true, false, occ) && occ.to > occ.from && occ.radius >= minRadius;
    if (!occFound)
        return straightFallback ? locateScrewChannelAt(p, type, center, as, true, throughOnly, minRadius)
                                : qx::refPtr<screwChannel>();
    // This walk went up only, so just the upper end can be judged here; the cavity part has its
    // own test for the lower one.
    if (throughOnly && !occ.openHigh) return {};

    // The cavity part: down from the bend along the implant axis.
    const lineProbe cavLine = probe(p, bend, ai);
    tunnel cav;
    // A cavity part shorter than its radius is only the rim of the bend.
    const bool cavFound = cavLine.tunnelAt(0, false, true, cav) && -cav.from >= cav.radius &&
                          cav.radius >= minRadius && cav.openLow;
    const qxGeo::point3d top = occLine.at(occ.to);
    if (cavFound) {
        auto c = screwChannel::create();
        // The walk went down from the bend, so cav.from is negative and its size is the height.
        // With from -3 and radius 1.2 the base lies 3 below the bend, and the part is long enough
        // to count.
        c->addSubChannel(makeCylinder(cavLine.at(cav.from), ai, -cav.from, cav.radius, cav.taper));
        c->addSubChannel(makeCylinder(bend, as, occ.to, occ.radius, occ.taper));
        c->addChannelBoundary(rim(cavLine.at(cav.from), ai, cav.radius));
        c->addChannelBoundary(rim(top, as, occ.radius));
        c->addAngledScrewChannelBoundary(rim(bend, as, occ.radius));
        c->setIsAngledScrewChannel(true);
        c->setMainAxis(ai);
        return c;
    }
    if (straightFallback) {
        tunnel straight;
        // The screw hole may itself run on below the bend, so the same line is walked again both
        // ways. Only an open lower end makes it a straight channel.
        if (occLine.tunnelAt(0, true, true, straight) && straight.openLow && straight.radius >= minRadius)
            return straightChannel(occLine.at(straight.from), as, straight.to - straight.from, straight.radius,
                                   straight.taper);
    }
    // No opening on the cavity side was found by now, so a caller who wants a through channel gets
    // none.
    if (!allowWithoutCavityCylinder || throughOnly) return {};
    auto c = straightChannel(bend, as, occ.to, occ.radius, occ.taper);
    c->addAngledScrewChannelBoundary(rim(bend, as, occ.radius));
    c->setIsAngledScrewChannel(true);
    c->setIsAngledScrewChannelWithoutCavityCylinder(true);
    return c;
}

// Needs no tunnel: the channel spans the first to the last crossing of the mesh, with the default
// radius. Crossings at 1, 4 and 9 give a base at 1 and a height of 8. If the line misses the
// surface, the extent of the triangles near it is used. A single crossing has no height and gives
// null.
qx::refPtr<screwChannel> screwChannelFinder::createScrewChannelAt(const qx::refPtr<part>& p, int,
                                                                  const qxGeo::point3d& center,
                                                                  const qxGeo::vector3d& direction) {
    qxGeo::vector3d d;
    if (!unit(direction, d)) return {};
    const lineProbe line = probe(p, center, d);
    double lo = 0, hi = 0;
    if (!line.crossings().empty()) {
        lo = line.crossings().front();
        hi = line.crossings().back();
    } else if (!line.nearExtent(lo, hi)) {
        return {};
    }
    if (hi - lo <= 0) return {};
    return straightChannel(line.at(lo), d, hi - lo, configuration().defaultRadius);
}

// The part and the unnamed curve are not used; the height comes from the two centroids projected
// on the axis. At -2 and 6 the base lies 2 below the point and the height is 8. The radius is
// taken from the top curve alone.
qx::refPtr<screwChannel> screwChannelFinder::createScrewChannelAt(const qx::string&, const qx::refPtr<part>&, int,
                                                                  const qxGeo::point3d& point,
                                                                  const qxGeo::vector3d& axis,
                                                                  const qxGeo::polyline3d&,
                                                                  const qxGeo::polyline3d& screwOnImplant,
                                                                  const qxGeo::polyline3d& top) {
    qxGeo::vector3d a;
    if (!unit(axis, a) || screwOnImplant.empty() || top.empty()) return {};
    const double lo = (centroid(screwOnImplant) - point).dot(a), hi = (centroid(top) - point).dot(a);
    if (hi - lo <= 1e-9) return {};
    auto c = screwChannel::create();
    c->addSubChannel(makeCylinder(point + a * lo, a, hi - lo, meanDistanceFromAxis(top, point, a)));
    // Copies, so that later changes to the caller's curves do not reach the channel.
    c->addChannelBoundary(copyOf(screwOnImplant));
    c->addChannelBoundary(copyOf(top));
    c->setMainAxis(a);
    return c;
}

qx::refPtr<screwChannel> screwChannelFinder::createScrewChannelAt(
    const qx::string&, const qx::refPtr<part>&, int, const qxGeo::point3d&, const qxGeo::point3d& angledStart,
    const qxGeo::vector3d& implantAxis, const qxGeo::vector3d& screwAxis, const qxGeo::polyline3d&,
    const qxGeo::polyline3d& screwOnImplant, const qxGeo::polyline3d& bend, const qxGeo::polyline3d& top,
    const bool& tiltedSeat) {
    qxGeo::vector3d ai, as;
    if (!unit(implantAxis, ai) || !unit(screwAxis, as) || screwOnImplant.empty() || bend.empty() || top.empty())
        return {};
    // Depth of the seat along the implant axis, negative below the start of the angled part. On a
    // tilted seat the deepest point decides: with the centroid at -4 and a point at -4.5, the
    // cylinder is 4.5 high and reaches the whole curve.
    double seat = (centroid(screwOnImplant) - angledStart).dot(ai);
    if (tiltedSeat)
        for (const auto& q : screwOnImplant) seat = std::min(seat, (q - angledStart).dot(ai));
    const double rise = (centroid(top) - angledStart).dot(as);
    // The seat has to lie below the bend and the top above it, or one of the cylinders would have
    // no positive height.
    if (seat >= -1e-9 || rise <= 1e-9) return {};
    auto c = screwChannel::create();
    const qxGeo::point3d base = angledStart + ai * seat;
    c->addSubChannel(makeCylinder(base, ai, -seat, meanDistanceFromAxis(screwOnImplant, angledStart, ai)));
    c->addSubChannel(makeCylinder(angledStart, as, rise, meanDistanceFromAxis(top, angledStart, as)));
    c->addChannelBoundary(copyOf(screwOnImplant));
    c->addChannelBoundary(copyOf(top));
    c->addAngledScrewChannelBoundary(copyOf(bend));
    c->setIsAngledScrewChannel(true);
    c->setMainAxis(ai);
    return c;
}

bool screwChannelFinder::findAngledScrewholeCenter(const qx::refPtr<part>& p, const qxGeo::point3d& center,
                                                   const qxGeo::vector3d&, double, qxGeo::point3d& bend,
                                                   const qxGeo::vector3d& screwAxis) {
    // Set before anything can fail, so the caller has the centre as the bend even when the result
    // is false.
    bend = center;
    qxGeo::vector3d as;
    if (!unit(screwAxis, as)) return false;
    const lineProbe line = probe(p, center, as);
    tunnel tu;
    if (!line.tunnelAt(0, true, true, tu) || tu.radii.empty()) return false;
    // Below the bend the line runs towards the cavity part's wall: the bend is the lowest
    // point under the centre whose wall still keeps the radius it has at the centre.
    const double step = configuration().step;
    // radii[0] belongs to tu.from, and each further entry lies one step higher. With from -0.4 and
    // step 0.02 the centre is entry 20; rounding absorbs the error summed up over the steps, and
    // the minimum keeps the index in range.
    const size_t at = std::min(tu.radii.size() - 1, size_t(std::lround(-tu.from / step)));
    const double keep = 0.95 * tu.radii[at];
    // Stops at the first sample that is too narrow, even if wider ones follow below. With radii
    // 0.5, 0.9, 0.97, 1.0 and the centre at the last, the limit is 0.95 and entry 2 becomes the
    // bend.
    size_t lowest = at;
    while (lowest > 0 && tu.radii[lowest - 1] >= keep) --lowest;
    bend = line.at(tu.from + double(lowest) * step);
    return true;
}

// Joins the cavity-most cylinder of the first channel to the occlusal-most one of the last;
// cylinders between them are left out. With no channels, or an end channel that is null or has no
// cylinder, the result is not touched.
void screwChannelFinder::mergeScrewChannels(const qx::refPtr<part>&, std::vector<qx::refPtr<screwChannel>> channels,
                                            qx::refPtr<screwChannel>& result, bool joinAtBend) {
    if (channels.empty()) return;
    const qx::refPtr<screwChannel> first = channels.front(), last = channels.back();
    if (!first || !last || !first->nrOfCylinders() || !last->nrOfCylinders()) return;
    qxGeo::cylinder cav = first->cylinderAt(0, false), occ = last->cylinderAt(0, true);
    const qxGeo::vector3d a1 = cav.axis().normalized(), a2 = occ.axis().normalized();
    double s = 0, t = 0;
    if (joinAtBend && closestPoints(cav.centre(), a1, occ.centre(), a2, s, t)) {
        const qxGeo::point3d occTop = occ.topPoint();
        // Moves the occlusal base by t while its top stays put: height 10 and t -1 give 11. Both
        // new heights must be positive before either cylinder is changed, so parallel axes or an
        // unusable meeting point leave the two as they were.
        const double newOccHeight = (occTop - occ.centre()).dot(a2) - t;
        if (s > 0 && newOccHeight > 0) {
            cav.setHeight(s);
            occ.setCentre(occ.centre() + a2 * t);
            occ.setHeight(newOccHeight);
        }
    }
    auto m = screwChannel::create();
    m->addSubChannel(cav);
    m->addSubChannel(occ);
    m->addChannelBoundary(first->cavBoundary(true));
    // Asking occBoundary of a channel without boundaries would throw, so its rim is built from the
    // cylinder. The call above covers the cavity side in the same way.
    m->addChannelBoundary(last->nrOfChannelBoundaries() ? last->occBoundary() : rim(occ.topPoint(), a2, occ.radius()));
    m->addAngledScrewChannelBoundary(rim(occ.centre(), a2, occ.radius()));
    // Axes equal within the tolerance leave the channel unmarked, though it still has two
    // cylinders and the rim between them.
    m->setIsAngledScrewChannel(!a1.isDegAngleEqualTo(a2, 0.01));
    m->setMainAxis(a1);
    result = m;
}

// Compares the two end cylinders; a null channel or one with fewer than two cylinders gives false.
bool screwChannelFinder::cavCylBiggerThenOccCyl(qx::refPtr<screwChannel> channel) {
    return channel && channel->nrOfCylinders() >= 2 &&
           channel->cylinderAt(0, false).radius() > channel->cylinderAt(0, true).radius();
}

// Leaves at least one cylinder in place. The flag is set on success but not cleared otherwise, so
// the caller must start it at false.
void screwChannelFinder::deleteCavitySideSubChannel(qx::refPtr<screwChannel>& channel, bool keepBoundary,
                                                    bool& deleted) {
    if (!channel || channel->nrOfCylinders() < 2) return;
    channel->deleteFirstSubChannel();
    if (!keepBoundary) {
        // After the deletion this is the former second cylinder, whose base is now the cavity end.
        // The axis is normalised because rim expects unit length.
        const qxGeo::cylinder c = channel->cylinderAt(0, false);
        channel->exchangeCavBoundary(rim(c.centre(), c.axis().normalized(), c.radius()));
    }
    deleted = true;
}

// Flattens the cavity boundary onto the base plane of the first cylinder.
void screwChannelFinder::projectCavBoundaryOnCavSide(const qx::refPtr<part>&, qx::refPtr<screwChannel>& channel) {
    if (!channel || !channel->nrOfCylinders() || !channel->nrOfChannelBoundaries()) return;
    const qxGeo::cylinder c = channel->cylinderAt(0, false);
    const qxGeo::plane3d plane(c.centre(), c.axis());
    // A new curve is filled because the old one may be shared with another channel, as after a
    // merge. The exchange waits until the loop is over, since the channel's hold on the old curve
    // keeps it alive while it is read.
    auto projected = qx::makeShared<qxGeo::polyline3d>();
    for (const auto& q : *channel->cavBoundary(false)) projected->addPoint(plane.project(q));
    channel->exchangeCavBoundary(projected);
}

} // namespace qxdental
