// The exported detections: the stages' results turned into the caller's polylines and
// cylinders, with their debug dumps.
#include <cstdint>

#include "prepLines.h"
#include "qx/convert.h"
#include "qx/exception.h"
#include "qx/log.h"
#include "qx/logObject.h"
#include "qxAutoFeatureDetectAPI/autoFeatureDetect.h"
#include "qxGeo/logObjects.h"
#include "qxGeo/plane3d.h"
#include "screwChannel.h"

namespace {

using ScrewChannelModule::ScrewChannel;

// Appends the loop's points after those already in line, so one polyline can gather several loops.
// The repeated first vertex of a closed loop is copied too, which keeps the polyline closed. An
// empty loop returns line unchanged and leaves loop.mesh unread, so a loop without a mesh is
// accepted.
qxGeo::polyline3d toPolyline(const afd::MeshLoop& loop, qxGeo::polyline3d line = {})
{
    for (uint32_t v : loop.vertices) {
        const afd::Vec3f& p = loop.mesh->vertices[v];
        line.addPoint({double(p.x), double(p.y), double(p.z)});
    }
    return line;
}

qx::string decimal(int v)
{
    qx::string s;
    qx::dtconvert(s, v);
    return s;
}

void dump(qxlog::logger* log, const char* function, const qx::string& name, const qxGeo::polyline3d& line)
{
    qxlog::log_debug(log, u"", __FILE__, __LINE__, function, qxGeo::logPoly3dToBnd::create(name, line));
}

constexpr const char* kScrewFunction = "autoFeatureDetect::findScrewChannels";

// The points of line above (A) and on or below (B) the plane through its mean across axis.
std::pair<qxGeo::polyline3d, qxGeo::polyline3d> splitAcross(const qxGeo::polyline3d& line, const afd::Vec3f& axis)
{
    const qxGeo::plane3d plane(line.barycenter(qxGeo::matrix3d::kIdent),
                               qxGeo::vector3d(double(axis.x), double(axis.y), double(axis.z)));
    std::pair<qxGeo::polyline3d, qxGeo::polyline3d> ab;
    // Both halves keep the order the points had in line. The test is strict, so a point at
    // distance 0 goes to B.
    for (const qxGeo::point3d& p : line)
        (p.distanceTo(plane) > 0 ? ab.first : ab.second).addPoint(p);
    return ab;
}

// Takes the channel by mutable reference because the boundary loops of its cylinders are filled in
// along the way. i only numbers the dump files.
qxGeo::autoFeatureDetectResult channelResult(ScrewChannel& ch, int i, qxlog::logger* log)
{
    const qx::string folder = u"\\autoFeatureDetectAPI\\findScrewChannels\\" + decimal(i);
    qxGeo::autoFeatureDetectResult r;
    r.abutmentBase = toPolyline(ch.abutmentBase);
    // The growing polyline is moved in and handed back on every pass, so a further loop would
    // extend it instead of replacing it.
    for (const afd::MeshLoop& loop : ch.emergenceProfile)
        r.emergenceProfile = toPolyline(loop, std::move(r.emergenceProfile));
    if (log->isLoggingAllowed(qxlog::debug)) {
        dump(log, kScrewFunction, folder + u"_emergenceprofile.bnd", r.emergenceProfile);
        dump(log, kScrewFunction, folder + u"_abutmentbase.bnd", r.abutmentBase);
    }
    // Counted before the skip below, so dump numbers follow the cylinder's place in the stack, not
    // its place in r.cylinders.
    int j = 0;
    for (ScrewChannelModule::Cylinder& c : ch.cylinders) {
        const qx::string prefix = folder + u"_" + decimal(++j);
        // Has to come before the two conversions, which read the loops it fills.
        ScrewChannelModule::computeBoundaryLoops(c);
        const qxGeo::polyline3d U = toPolyline(c.upperBoundary), L = toPolyline(c.lowerBoundary);
        // Leaves out the cylinder as well as its loops. Whatever passes adds two boundaries and
        // one cylinder, so boundaries 2k and 2k+1 belong to cylinder k. With three cylinders of
        // which the second has no loops, r holds four boundaries and two cylinders, and the dumps
        // are numbered 1 and 3.
        if (U.empty() && L.empty())
            continue;
        const bool dumps = log->isLoggingAllowed(qxlog::debug);
        if (!U.empty() && !L.empty()) {
            r.boundaries.push_back(U);
            r.boundaries.push_back(L);
            if (dumps) {
                dump(log, kScrewFunction, prefix + u"_upperBoundaryClv.bnd", U);
                dump(log, kScrewFunction, prefix + u"_lowerBoundaryClv.bnd", L);
            }
        } else {
            // With a single loop, its two halves across the axis stand in for the pair, which
            // keeps the count of two boundaries per cylinder.
            const bool lower = !L.empty();
            const qxGeo::polyline3d& one = lower ? L : U;
            auto [A, B] = splitAcross(one, c.axis());
            r.boundaries.push_back(A);
            r.boundaries.push_back(B);
            if (dumps) {
                dump(log, kScrewFunction, prefix + (lower ? u"_lowerBoundaryClv.bnd" : u"_upperBoundaryClv.bnd"), one);
                dump(log, kScrewFunction, prefix + u"_cylBoundaryA.bnd", A);
                dump(log, kScrewFunction, prefix + u"_cylBoundaryB.bnd", B);
            }
        }
        const afd::Vec3f a = c.axis(), o = c.centre();
        const qxGeo::vector3d axis(double(a.x), double(a.y), double(a.z));
        const qxGeo::point3d centre(double(o.x), double(o.y), double(o.z));
        const qx::const_sharedPtr<qxGeo::shape> circle =
            qx::makeShared<qxGeo::circle2d>(qxGeo::point2d::kOrigin, double(c.radius()));
        // getCoordSystem fills four outputs, but only x is used, as the reference direction across
        // the axis.
        qxGeo::point3d origin;
        qxGeo::vector3d x, y, z;
        (void)qxGeo::circleFit::matrixFromPlane(axis, centre).getCoordSystem(origin, x, y, z);
        r.cylinders.emplace_back(centre, axis, 1.0, x, circle);
    }
    return r;
}

}  // namespace

// Appends to results without clearing them. Returns false without a mesh, when no channel is found
// or on a qx::exception; entries appended before the exception stay. The channels are stored in
// the object, where findPrepLines reads them.
bool autoFeatureDetect::findScrewChannels(std::vector<qxGeo::autoFeatureDetectResult>& results)
{
    qxlog::logger* log = qxlog::logManager::getLogger(u"autoFeatureDetect::findScrewChannels");
    if (!mesh)
        return false;
    try {
        *screwChannels = ScrewChannelModule::detectScrewChannels(*mesh);
        if (screwChannels->empty())
            return false;
        int i = 0;
        for (ScrewChannel& ch : *screwChannels) {
            qxGeo::autoFeatureDetectResult r = channelResult(ch, ++i, log);
            results.push_back(std::move(r));
        }
        return true;
    } catch (const qx::exception&) {
        return false;
    }
}

// Uses the channels left by findScrewChannels; before that call the list is empty and no face is
// excluded on their account. Finding no loop still returns true.
bool autoFeatureDetect::findPrepLines(std::vector<std::pair<qxGeo::polyline3d, int>>& lines)
{
    qxlog::logger* log = qxlog::logManager::getLogger(u"autoFeatureDetect::findPrepLines");
    if (!mesh)
        return false;
    try {
        for (const afd::MeshLoop& loop : afd::findLoops(*mesh, *screwChannels))
            lines.emplace_back(toPolyline(loop), loop.kind);
        // Runs over the whole of lines, including entries the caller passed in, and numbers from
        // 0, where the channel dumps start at 1.
        if (log->isLoggingAllowed(qxlog::debug))
            for (size_t i = 0; i < lines.size(); ++i) {
                qx::string number;
                qx::dtconvert(number, uint32_t(i));
                dump(log, "autoFeatureDetect::findPrepLines",
                     u"\\autoFeatureDetectAPI\\findPrepLines\\preplines\\" + number + u"_prepline.bnd", lines[i].first);
            }
        return true;
    } catch (const qx::exception&) {
        return false;
    }
}
