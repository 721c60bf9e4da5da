// Finding and making screw channels on a part. Every operation is a function of the part's
// mesh (never changed after the part is made) and its arguments: it reads nothing else of
// the part, so workers may call it while another thread adds lines and properties.
//
// A tunnel along a line: a stretch of the line that no triangle crosses and around which
// triangles within the search radius close the full circle (seen along the line), sampled
// every `step`. Its end is open where the line leaves the part, blocked where a triangle
// crosses it. Its radius is the median distance of the nearest surrounding triangles over
// the middle of the stretch; its taper compares the second fifth with the fourth.
#pragma once
#include <vector>
#include "qxDentalpart/part.h"
#include "qxDentalpart/screwChannel.h"

namespace qxdental {

class QXDENTALPART_API screwChannelFinder {
public:
    struct settings {
        double defaultRadius = 1.25;  // radius of channels made without a wall to measure
        double searchRadius = 3.0;    // farthest wall that still surrounds a line
        double step = 0.02;           // sampling along a line
    };
    // Process-wide; set before loads start.
    static settings& configuration();

    // Moves center onto the tunnel along direction nearest to it: to its occlusal rim with
    // toOcclusalRim, else to its middle; then depth back towards the cavity side. False,
    // center untouched, when the line meets no tunnel. The tooth text only names the call.
    static bool findStartCenterFromOutSide(const qx::refPtr<part>& p, qxGeo::point3d& center,
                                           const qxGeo::vector3d& direction, bool toOcclusalRim, double depth,
                                           const qx::string& tooth);

    // The straight tunnel around center along direction (occlusal that way): one cylinder
    // with its rims as boundaries. bothWays searches from center towards both ends, else
    // only occlusal from center; throughOnly wants both ends open. Empty when there is no
    // tunnel at center or its radius is below minRadius.
    static qx::refPtr<screwChannel> locateScrewChannelAt(const qx::refPtr<part>& p, int type,
                                                         const qxGeo::point3d& center,
                                                         const qxGeo::vector3d& direction, bool bothWays,
                                                         bool throughOnly, double minRadius);
    // An angled tunnel bending at bend: the cavity part along implantAxis below the bend, the
    // occlusal part along screwAxis above it; both found give an angled channel of two
    // cylinders with the rim at the bend as its angled-part boundary. Without a cavity part:
    // with straightFallback, a tunnel straight along screwAxis through the bend (or, when the
    // bend is in no tunnel, through center) gives a straight channel; else, with
    // allowWithoutCavityCylinder, an occlusal part alone gives an angled channel without
    // cavity cylinder. throughOnly and minRadius as above.
    static qx::refPtr<screwChannel> locateScrewChannelAt(const qx::refPtr<part>& p, int type,
                                                         const qxGeo::point3d& center,
                                                         const qxGeo::vector3d& implantAxis,
                                                         const qxGeo::point3d& bend,
                                                         const qxGeo::vector3d& screwAxis, bool straightFallback,
                                                         bool allowWithoutCavityCylinder, bool throughOnly,
                                                         double minRadius);

    // A straight channel along the line through the whole mesh: from the first to the last
    // triangle the line crosses (without any, over the triangles within the search radius),
    // of the default radius. Empty when the line passes the mesh.
    static qx::refPtr<screwChannel> createScrewChannelAt(const qx::refPtr<part>& p, int type,
                                                         const qxGeo::point3d& center,
                                                         const qxGeo::vector3d& direction);
    // A straight channel from stored margins: along axis through point, from the
    // screw-on-implant margin's centre to the top margin's (both projected onto the axis),
    // its radius the top margin's mean distance from the axis; the two margins are its
    // boundaries. The implant-geometry margin is not needed. Empty when a needed margin is
    // missing or the top does not lie occlusal of the seat.
    static qx::refPtr<screwChannel> createScrewChannelAt(const qx::string& tooth, const qx::refPtr<part>& p,
                                                         int type, const qxGeo::point3d& point,
                                                         const qxGeo::vector3d& axis,
                                                         const qxGeo::polyline3d& implantGeometry,
                                                         const qxGeo::polyline3d& screwOnImplant,
                                                         const qxGeo::polyline3d& top);
    // An angled channel from stored margins, bending at angledStart: the cavity cylinder along
    // implantAxis from the screw-on-implant margin to the bend (its radius that margin's
    // distance from the axis), the occlusal cylinder along screwAxis from the bend to the top
    // margin. With tiltedSeat the cavity cylinder starts at the seat's lowest point, else at
    // its centre. The bend margin is the angled-part boundary. start is not needed.
    static qx::refPtr<screwChannel> createScrewChannelAt(const qx::string& tooth, const qx::refPtr<part>& p,
                                                         int type, const qxGeo::point3d& start,
                                                         const qxGeo::point3d& angledStart,
                                                         const qxGeo::vector3d& implantAxis,
                                                         const qxGeo::vector3d& screwAxis,
                                                         const qxGeo::polyline3d& implantGeometry,
                                                         const qxGeo::polyline3d& screwOnImplant,
                                                         const qxGeo::polyline3d& bend, const qxGeo::polyline3d& top,
                                                         const bool& tiltedSeat);

    // The bend of an angled tunnel: going down the tunnel along screwAxis from center, the
    // lowest point whose wall still keeps 95 % of the radius it has at center (the wall tells
    // the radius; the screw's diameter is not needed). False, bend = center, when center is
    // in no tunnel.
    static bool findAngledScrewholeCenter(const qx::refPtr<part>& p, const qxGeo::point3d& center,
                                          const qxGeo::vector3d& implantAxis, double diameter, qxGeo::point3d& bend,
                                          const qxGeo::vector3d& screwAxis);

    // One channel of the cavity side of the first and the occlusal side of the last: their
    // cavity-side and occlusal-side cylinders and boundaries. joinAtBend moves the two
    // cylinders' meeting ends to the points where their axes come closest. result stays
    // untouched when the first or the last is empty or has no cylinder.
    static void mergeScrewChannels(const qx::refPtr<part>& p, std::vector<qx::refPtr<screwChannel>> channels,
                                   qx::refPtr<screwChannel>& result, bool joinAtBend);
    // At least two cylinders and the cavity-side one wider than the occlusal-side one.
    static bool cavCylBiggerThenOccCyl(qx::refPtr<screwChannel> channel);
    // Removes the cavity-side sub-channel of a channel with at least two; keepBoundary
    // leaves the cavity boundary, else it becomes the new first cylinder's base rim.
    static void deleteCavitySideSubChannel(qx::refPtr<screwChannel>& channel, bool keepBoundary, bool& deleted);
    // Projects the cavity boundary onto the plane of the cavity cylinder's base.
    static void projectCavBoundaryOnCavSide(const qx::refPtr<part>& p, qx::refPtr<screwChannel>& channel);
};

} // namespace qxdental
