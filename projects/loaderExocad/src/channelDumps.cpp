// Debug dumps of the two channel candidates of a tooth, before and after the decision.
#include "qx/convert.h"
#include "qx/logObject.h"
#include "qxGeo/logObjects.h"
#include "qxGeo/mesh3dManipulator.h"
#include "qxGeo/polylinefactory.h"
#include "qxGeo/ruledMesh.h"
#include "screwChannels.h"

namespace qxdental {

namespace {

// Every dump function here asks its own logger for this level before it builds any text or
// geometry, so switched-off dumps cost little more than the question.
constexpr int kLevel = 2;

qx::string text(const qxGeo::point3d& p) {
    qx::string s;
    qx::dtconvert(s, p, 0);
    return s;
}
qx::string text(const qxGeo::vector3d& v) {
    qx::string s;
    qx::dtconvert(s, v, 0);
    return s;
}
qx::string text(double d) {
    qx::string s;
    qx::dtconvert(s, d, 0);
    return s;
}
qx::string text(size_t i) { return qx::toString(static_cast<unsigned long long>(i)); }

// __FILE__ and __LINE__ expand to this helper's own place for every message, so `routine` is what
// tells the dumps apart.
void writeTo(qxlog::logger* log, const char* routine, const qx::sharedPtr<qxlog::logObject>& object) {
    qxlog::log_debug(log, u"", __FILE__, __LINE__, routine, object);
}

// A missing candidate is skipped but the names stay fixed, so a lone second channel is still found
// under channel2.
void logBoth(const char16_t* stage, const qx::refPtr<screwChannel>& first, const qx::refPtr<screwChannel>& second,
             const qx::string& number) {
    const qx::string base = qx::string(u"partLoaderExocad\\createScrewhole\\") + stage + u"\\" + number;
    if (first) {
        gLogChannelCylinders(base + u"\\channel1", first);
        gLogChannelBoundaries(base + u"\\channel1", first);
    }
    if (second) {
        gLogChannelCylinders(base + u"\\channel2", second);
        gLogChannelBoundaries(base + u"\\channel2", second);
    }
}

} // namespace

void gLogChannelsBeforeMerge(const qx::refPtr<screwChannel>& first, const qx::refPtr<screwChannel>& second,
                             const qx::string& number) {
    // This opens only the outer gate. The cylinder and boundary dumps have loggers of their own,
    // which must allow the level too.
    if (!qxlog::logManager::getLogger(u"gLogChannelsBeforeMerge")->isLoggingAllowed(kLevel)) return;
    logBoth(u"vorher", first, second, number);
}

void gLogChannelsAfterMerge(const qx::refPtr<screwChannel>& first, const qx::refPtr<screwChannel>& second,
                            const qx::string& number, const qx::string& decision) {
    qxlog::logger* log = qxlog::logManager::getLogger(u"gLogChannelsAfterMerge");
    if (!log->isLoggingAllowed(kLevel)) return;
    // The decision text is written even when both candidates are null, so the reason for having no
    // channel can be logged as well.
    writeTo(log, "gLogChannelsAfterMerge",
            qxlog::logStringToTxt::create(u"partLoaderExocad\\createScrewhole\\nachher\\" + number + u"\\info.txt",
                                          decision, false));
    logBoth(u"nachher", first, second, number);
}

void gLogChannelCylinders(const qx::string& folder, const qx::refPtr<screwChannel>& channel) {
    qxlog::logger* log = qxlog::logManager::getLogger(u"gLogChannelCylinders");
    if (!log->isLoggingAllowed(kLevel)) return;
    // The index also counts cylinders that are skipped. If cylinder 1 of three has no profile, the
    // files are numbered 0 and 2, matching the channel's own indices.
    for (size_t i = 0; i < channel->nrOfCylinders(); ++i) {
        const qxGeo::cylinder c = channel->cylinderAt(i, false);
        if (!c.section()) continue;  // a profile-less cylinder has no dump
        qxGeo::vector3d u = c.axis();
        u.normIt();
        // The axis is brought to unit length first, so that multiplying by the height gives a true
        // distance.
        const qxGeo::point3d top = c.centre() + u * c.height();
        const qx::const_sharedPtr<qxGeo::shape> profile(c.section()->clone());
        const double r = profile->radius();
        qxGeo::matrix3d frame;
        frame.setCoordSystem(c.centre(), c.xDirection(), c.xDirection().cross(c.axis()), c.axis());
        qxGeo::polyline3d ring;
        qxGeo::polylinefactory::generateShapePolyline(*profile, 0.01, ring);
        std::vector<qxGeo::point3d> low, high;
        // Both rings are built in the cylinder's local system, one at z = 0 and one at the
        // distance from centre to top, so a height of 4 puts them at 0 and 4. Only x and y of the
        // profile are used. The frame then moves both rings into place before the mesh is spanned
        // between them.
        for (const qxGeo::point3d& q : ring) {
            low.emplace_back(q.x(), q.y(), 0.0);
            high.emplace_back(q.x(), q.y(), c.centre().distanceTo(top));
        }
        qxGeo::polyline3d bottom(low), upper(high);
        bottom.transformBy(frame);
        upper.transformBy(frame);
        qxGeo::mesh3d mesh;
        qxGeo::mesh3dManipulator(mesh).clear();
        qxGeo::meshfactory::appendRuledMesh(bottom, upper, mesh, true, true);
        const qx::string stem = u"\\" + folder + u"\\" + text(i);
        writeTo(log, "gLogChannelCylinders", qxGeo::logMeshToStl::create(stem + u"_cylMesh.stl", mesh));
        // The text file holds the centre and the unit direction on its first line and the profile
        // radius on the second.
        const qx::string axis = text(c.centre()) + u"   " + text(u) + u"\n" + text(r) + u"\n";
        writeTo(log, "gLogChannelCylinders", qxlog::logStringToTxt::create(stem + u"_axis.txt", axis, false));
    }
}

void gLogChannelBoundaries(const qx::string& folder, const qx::refPtr<screwChannel>& channel) {
    qxlog::logger* log = qxlog::logManager::getLogger(u"gLogChannelBoundaries");
    if (!log->isLoggingAllowed(kLevel)) return;
    const qx::string stem = u"\\" + folder + u"\\boundaries\\";
    // A channel without channel boundaries gets only its angled-part ones.
    const bool hasRims = channel->nrOfChannelBoundaries() > 0;
    // The cav and occ boundaries are requested only when the channel has boundaries at all. The
    // angled ones are counted separately and written in either case.
    if (hasRims)
        writeTo(log, "gLogChannelBoundaries",
                qxGeo::logPoly3dToBnd::create(stem + u"pChanCavBoundary.bnd", qx::const_sharedPtr<qxGeo::polyline3d>(channel->cavBoundary(false))));
    const size_t n = channel->nrOfAngledScrewChannelBoundaries();
    // The number leads the file name, as in 0_pChanMidBoundary.bnd, which keeps several angled
    // boundaries from sharing one file.
    for (size_t j = 0; j < n; ++j)
        writeTo(log, "gLogChannelBoundaries",
                qxGeo::logPoly3dToBnd::create(stem + text(j) + u"_pChanMidBoundary.bnd",
                                              qx::const_sharedPtr<qxGeo::polyline3d>(channel->angledScrewChannelBoundariesAt(j))));
    if (hasRims)
        writeTo(log, "gLogChannelBoundaries",
                qxGeo::logPoly3dToBnd::create(stem + u"pChanOccBoundary.bnd", qx::const_sharedPtr<qxGeo::polyline3d>(channel->occBoundary())));
}

} // namespace qxdental
