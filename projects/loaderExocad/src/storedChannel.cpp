// The screw channel as the construction info stores it: its margins, the tests on them and
// the channel built from them.
#include "caseXml.h"
#include "elementReaders.h"
#include "partLoaderExocad.h"
#include "qx/logObject.h"
#include "qxDentalpart/screwChannelFinder.h"
#include "qxGeo/logObjects.h"
#include "screwChannels.h"

namespace qxdental {

namespace {

// Reads a tooth's margin polylines from its XML element, tests how they lie to a plane or an axis,
// and picks the screwChannelFinder call that the stored data suffices for. loadScrewholeMargins
// fills the margin references; gCreateScrewholeWithMargins2 takes such references as arguments and
// reads the points and axes from the tooth itself. Its planarity tests read their two margins anew
// from the element instead of using the arguments. applyStoredBoundaries changes a channel that
// already exists.
const char16_t* const kDumpFolder = u"\\partLoaderExocad\\createScrewholeWithMargins\\";

struct marginElement {
    const char16_t* element;
    const char16_t* dumpSuffix;
};
// The order must match the out array in loadScrewholeMargins, which pairs element k with reference
// k; reordering one alone would put margins into the wrong references.
const marginElement kMargins[5] = {
    {u"MarginScrewOnTop", u"\\MarginScrewOnTop.bnd"},
    {u"MarginScrewAboveAngulatedBend", u"\\MarginScrewAboveAngulatedBend.bnd"},
    {u"MarginScrewOnImplantGeometry", u"\\MarginScrewOnImplantGeometry.bnd"},
    {u"MarginImplantGeometry", u"\\MarginImplantGeometry.bnd"},
    {u"PreparationMargin", u"\\PreparationMargin.bnd"},
};

// The most represented plane of a margin (0.01) and whether it holds every point.
bool flatMargin(const qxGeo::polyline3d& m, qxGeo::plane3d& plane) {
    size_t count = 0;
    // One stray point is enough to fail: with 200 points of which 199 lie in the plane, count is
    // 199 and the margin is not flat. Use plane only after a true result.
    return m.mostRepresentedPlane(0.01, plane, count) && count == m.nrOfPoints();
}

marginRef marginOf(const casexml::node& tooth, const char16_t* name) {
    marginRef m;
    readPolyline(casexml::child(tooth, name), m);
    return m;
}

void dumpPoint(qxlog::logger* log, const qx::string& name, const qxGeo::vector3d& v) {
    qxGeo::polyline3d one;
    one.addPoint(qxGeo::point3d(v));
    qxlog::log_debug(log, u"", __FILE__, __LINE__, "gCreateScrewholeWithMargins2",
                     qxGeo::logPoly3dToBnd::create(name, one));
}

} // namespace

// A reference whose element is absent keeps what the caller had in it, since the loop skips it
// before reading.
void partLoaderExocad::loadScrewholeMargins(qx::refPtr<qx::xmlNode> tooth, marginRef& screwOnTop,
                                            marginRef& aboveBend, marginRef& screwOnImplant,
                                            marginRef& implantGeometry, marginRef& preparation) {
    const qx::string number = toothNumberText(tooth);
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderExocad::loadScrewholeMargins");
    marginRef* out[5] = {&screwOnTop, &aboveBend, &screwOnImplant, &implantGeometry, &preparation};
    for (int k = 0; k < 5; ++k) {
        const casexml::node e = casexml::child(tooth, kMargins[k].element);
        if (!e) continue;
        readPolyline(e, *out[k]);
        // The dump dereferences the polyline, so an element being present is not enough: the
        // reference itself is tested too.
        if (*out[k] && log->isLoggingAllowed(2))
            qxlog::log_debug(log, u"", __FILE__, __LINE__, "loadScrewholeMargins",
                             qxGeo::logPoly3dToBnd::create(kDumpFolder + number + kMargins[k].dumpSuffix,
                                                           qx::const_sharedPtr<qxGeo::polyline3d>(*out[k])));
    }
}

int testMarginPlanar(const marginRef& margin) {
    if (!margin) return -1;
    qxGeo::plane3d plane;
    return flatMargin(*margin, plane) ? 1 : 0;
}

int testMarginPlanarAlong(const marginRef& margin, const qxGeo::vector3d& axis) {
    qxGeo::plane3d plane;
    // A margin that is not flat has no usable normal, so it shares -1 with a missing one; 0
    // therefore surely means flat but tilted.
    if (!margin || !flatMargin(*margin, plane)) return -1;
    return axis.isDegAngleEqualTo(plane.normal(), 1e-6) ? 1 : 0;
}

int testElementPlanar(const qx::refPtr<qx::xmlNode>& tooth) {
    return testMarginPlanar(marginOf(tooth, u"MarginImplantGeometry"));
}

int testElementPlanarAlong(const qx::refPtr<qx::xmlNode>& tooth, const qxGeo::vector3d& axis) {
    return testMarginPlanarAlong(marginOf(tooth, u"MarginScrewOnImplantGeometry"), axis);
}

// Changes the caller's channel object through the pointer. Only an angled channel that has its
// cavity cylinder is touched.
void applyStoredBoundaries(const marginRef& top, const marginRef& bend, qx::refPtr<screwChannel> channel) {
    if (!channel || !channel->isAngledScrewChannel() || channel->isAngledScrewChannelWithoutCavityCylinder()) return;
    // This happens even when a margin is missing; the existing boundaries are then kept, because
    // they are cleared only once both replacements are there.
    channel->deleteFirstSubChannel();
    if (!bend || !top) return;
    channel->clearChannelBoundaries();
    channel->clearAngledScrewChannelBoundary();
    channel->addChannelBoundary(bend);
    channel->addChannelBoundary(top);
}

// Tries the cases from the most specific stored data to the least. When none fits, out stays as
// the caller passed it.
void gCreateScrewholeWithMargins2(qx::refPtr<qx::xmlNode> tooth, qx::refPtr<part> p, const marginRef& screwOnTop,
                                  const marginRef& aboveBend, const marginRef& screwOnImplant,
                                  const marginRef& implantGeometry, const marginRef&, qx::refPtr<screwChannel>& out) {
    const qx::string number = toothNumberText(tooth);
    qxGeo::vector3d center, screwAxis, implantAxis, start, angledStart;
    readOptionalVector(tooth, u"ScrewCenter", center);
    readOptionalVector(tooth, u"AxisScrew", screwAxis);
    // Without an implant axis the channel counts as straight, so the last case below compares the
    // screw axis with itself.
    if (!readOptionalVector(tooth, u"AxisImplant", implantAxis)) implantAxis = screwAxis;
    const bool hasStart = readOptionalVector(tooth, u"ScrewChannelStart", start);
    const bool hasAngledStart = readOptionalVector(tooth, u"ScrewChannelStartAngulated", angledStart);
    qxlog::logger* log = qxlog::logManager::getLogger(u"gCreateScrewholeWithMargins2");
    if (log->isLoggingAllowed(2)) {
        if (hasStart) dumpPoint(log, kDumpFolder + number + u"\\ScrewChannelStart.bnd", start);
        if (hasAngledStart) dumpPoint(log, kDumpFolder + number + u"\\ScrewChannelStartAngulated.bnd", angledStart);
    }

    const bool seatMargins = screwOnTop && screwOnImplant && implantGeometry;
    if (hasAngledStart && seatMargins && aboveBend) {
        // Needs exactly 1 and 0: a flat implant margin, and a flat screw margin whose normal is
        // off the implant axis. A normal 5 degrees off gives 0 and so true; a screw margin that is
        // not flat gives -1 and so false.
        const bool tiltedSeat = testElementPlanar(tooth) == 1 && testElementPlanarAlong(tooth, implantAxis) == 0;
        out = screwChannelFinder::createScrewChannelAt(number, p, 0, qxGeo::point3d(start), qxGeo::point3d(angledStart),
                                                       implantAxis, screwAxis, *implantGeometry, *screwOnImplant,
                                                       *aboveBend, *screwOnTop, tiltedSeat);
    } else if (hasStart && seatMargins) {
        // Also reached with an angled start when the margin above the bend is missing.
        out = screwChannelFinder::createScrewChannelAt(number, p, 0, qxGeo::point3d(start), implantAxis,
                                                       *implantGeometry, *screwOnImplant, *screwOnTop);
    } else if (seatMargins && implantAxis.isDegAngleEqualTo(screwAxis, 0.0001)) {
        // With no stored start, the screw center serves as the start point, and only while both
        // axes agree within 0.0001.
        out = screwChannelFinder::createScrewChannelAt(number, p, 0, qxGeo::point3d(center), screwAxis,
                                                       *implantGeometry, *screwOnImplant, *screwOnTop);
    }
}

} // namespace qxdental
