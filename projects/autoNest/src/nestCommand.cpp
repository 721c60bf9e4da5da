// The nesting command: parameters, blank lands, fixed lands, then the parts one by one.
#include <cfloat>
#include <cmath>
#include <mutex>
#include "blankOutlines.h"
#include "nestSettings.h"
#include "nestingApi.h"
#include "partOutlines.h"
#include "qx/exception.h"
#include "qx/file.h"
#include "qxDental/blankModel.h"

namespace qxdental {

namespace {

// The kernel keeps one request in process state.
std::mutex gRequestLock;

constexpr uint32_t kSystemFlagMask = 3;
constexpr size_t kMaxNarrowPath = 259;

bool flagged(const nestedPart& p) { return (static_cast<uint32_t>(p.flags()) & kSystemFlagMask) != 0; }

// A kernel call that failed inside (memory or threads ran out) answers this. The request cannot
// go on from there: the kernel may not have taken a land, or may miss a placed part in its fixed
// set and place the next one over it. So the failure leaves the command as an exception would.
constexpr int32_t kKernelFailed = -2;

int32_t checked(const char16_t* call, int32_t code)
{
    if (code == kKernelFailed) throw qx::unexpectedErrorException(u"The nesting kernel failed in %s.", call);
    return code;
}

// Debug output of one request: nothing at all unless log_lev is set.
class debugOutput {
public:
    debugOutput(bool on, const qx::guid& model) : mOn(on)
    {
        if (!mOn) return;
        qx::directory base;
        try {
            base = qx::directory::userAppdataDir(u"Orvalis", true);
        } catch (const qx::exception&) {
            // A data folder that cannot be named gets no debug files; the nesting goes on.
        }
        if (base.empty()) { mOn = false; return; }
        mFolder = qx::directory(qx::directory(base.fullName(), u"Stavix").fullName(), model.toString());
        mFolder.create(true);
    }
    bool on() const { return mOn; }
    void trace(const char16_t* text) const { if (mOn) qx::assertMsg(u"%s", text); }
    qx::string path(const qx::string& name) const { return mFolder.fullName() + u"/" + name; }
    // The narrow path, or empty when it would be longer than the kernel's buffers.
    std::string narrow(const qx::string& name) const
    {
        std::string p = qx::file(path(name)).utf8();
        return p.size() > kMaxNarrowPath ? std::string() : p;
    }
    void land(const qx::string& name, const landBuffer& l) const { if (mOn) writeLandFile(path(name), l); }
    // The red land, then the green one.
    void pair(const qx::string& redName, const qx::string& greenName, const landBuffer& red, const landBuffer& green) const
    {
        land(redName, red);
        land(greenName, green);
    }
    void savRonde(const qx::string& red, const qx::string& green) const
    {
        if (!mOn) return;
        std::string r = narrow(red), g = narrow(green);
        if (!r.empty() && !g.empty()) SavRonde(r.c_str(), g.c_str());
    }
    void savTrafo(const qx::string& name) const
    {
        if (!mOn) return;
        std::string t = narrow(name);
        if (!t.empty()) SavTrafo(t.c_str());
    }

private:
    bool mOn;
    qx::directory mFolder;
};

qx::locString resultMessage(int i, int n)
{
    if (i < n) {
        if (n == 1) return qx::locString(u"Command_NestPartsInBlank_ErrorSingle", u"Part could not be nested.");
        if (i == 0) return qx::locString(u"Command_NestPartsInBlank_ErrorMulti", u"Parts could not be nested.");
        qx::locString m(u"Command_NestPartsInBlank_ErrorPartly", u"Only [i]/[n] part(s) were nested.");
        m.params().set(u"i", static_cast<long long>(i));
        m.params().set(u"n", static_cast<long long>(n));
        return m;
    }
    if (n == 1) return qx::locString(u"Command_NestPartsInBlank_SuccessSingle", u"Part was nested.");
    return qx::locString(u"Command_NestPartsInBlank_SuccessMulti", u"Parts were nested.");
}

bool textAsBool(const qx::string& text)
{
    bool b = false;
    return qx::genericValue(text).getValue(b) && b;
}

// Whether a land holds a region as the kernel fills it: the in rings, each whatever its
// orientation, less the ou rings. Rings of points on one line have no area.
bool hasArea(const landBuffer& l)
{
    auto polylines = [](const std::vector<ringPoints>& rings) {
        qxGeo::polyline2dList out;
        for (const ringPoints& r : rings) {
            qxGeo::polyline2d p;
            for (const landPoint& q : r) p.addPoint(qxGeo::point2d(q.x, q.y));
            p.setOrientation(qxGeo::kCounterClockwise);
            out.push_back(p);
        }
        return out;
    };
    qxGeo::polyline2dList pieces;
    qxGeo::polyline_difference(polylines(l.in()), polylines(l.ou()), pieces);
    double area = 0;
    for (const qxGeo::polyline2d& p : pieces) area += p.signedArea();
    return area > 0;
}

// Whether an outline with area reaches into the usable area. One whose box lies inside does
// without cutting the outline, which costs much for one of thousands of shells.
bool reachesInto(const qxGeo::polyline2d& outline, const qxGeo::polyline2d& usable)
{
    if (outline.nrOfPoints() == 0) return false;
    if (outline.signedArea() > 0 && qxGeo::polyline_holds({usable}, outline.boundingBox())) return true;
    qxGeo::polyline2dList inside;
    qxGeo::polyline_intersection({usable}, {outline}, inside);
    return !inside.empty();
}

void fixCurrentLand(const landBuffer& red, const landBuffer& green)
{
    checked(u"SetLands", SetLands(red.record(), green.record()));
    checked(u"SetIdent", SetIdent());
    checked(u"SetMagnet", SetMagnet());
    checked(u"AddLands", AddLands());
}

// B. The blank's lands, its reference points and the search box, handed to the kernel with the
// record; false when the fixture slot area cannot be built. usable gets the area parts may use.
bool setBlank(const fixtureSlotRef& slot, const qx::refPtr<blank>& theBlank, nestSettings& s, const debugOutput& debug,
              landBuffer& blankRed, landBuffer& blankGreen, qxGeo::polyline2d& usable)
{
    nestParameters& p = s.record.get();
    qxGeo::polyline2dList slotContours;
    if (!buildFixtureSlotArea(slot, theBlank, 5.0, s.overlapFlag, p.off_osc, slotContours, blankRed)) return false;
    qxGeo::polyline2d nestingOutline;
    qxGeo::polyline2dList pieces;
    buildUsableBlankOutline(theBlank, slotContours, nestingOutline, pieces);
    blankReferencePoint(nestingOutline, qxGeo::polyline2d(), s.errCos, p.err_CoX, p.err_CoY);
    blankReferencePoint(nestingOutline, pieces.empty() ? qxGeo::polyline2d() : pieces.front(), s.errMag, p.err_CiX,
                        p.err_CiY);
    usable = pieces.empty() ? nestingOutline : pieces.front();
    blankGreen.clear();
    blankGreen.addIn(usable);

    if (debug.on()) {
        debug.land(u"lnd-gre-done-0.pol", blankGreen);
        debug.land(u"lnd-red-done-0.pol", blankRed);
        std::string ini = debug.narrow(u"par.ini");
        if (!ini.empty()) dumpParameters(p, ini);
    }

    const double d = std::hypot(p.err_CiX - p.err_CoX, p.err_CiY - p.err_CoY);
    if (d > p.err_Ra) p.err_Ra = d;
    if (usable.nrOfPoints() > 0) {
        const qxGeo::boundBox2d box = usable.boundingBox();
        p.nxn_bx0 = box.minPoint().x();
        p.nxn_by0 = box.minPoint().y();
        p.nxn_bx1 = box.maxPoint().x();
        p.nxn_by1 = box.maxPoint().y();
    } else {
        // No usable area: a box the kernel refuses, so nothing is placed.
        p.nxn_bx0 = p.nxn_by0 = DBL_MAX;
        p.nxn_bx1 = p.nxn_by1 = -DBL_MAX;
    }
    checked(u"SetParam", SetParam(&p));
    checked(u"SetRonde", SetRonde(blankRed.record(), blankGreen.record()));
    return true;
}

// C, the blank's exclude areas as fixed lands.
void fixExcludeAreas(blank& theBlank)
{
    landBuffer red, green;
    for (int j = 0; j < theBlank.countExcludeAreas(); ++j) {
        qxGeo::polyline2d area;
        if (!theBlank.getExcludeArea(j, area, true)) continue;
        buildExcludeAreaLands(area, red, green);
        fixCurrentLand(red, green);
    }
}

// C, the parts already in the blank that reach into the usable area and are not about to be
// placed, as fixed lands.
void fixPlacedParts(blankModel& model, const std::vector<qx::refPtr<nestedPart>>& parts, const qxGeo::polyline2d& usable,
                    const qxGeo::polyline2d& blankOutline, const partLandArgs& args, const debugOutput& debug)
{
    landBuffer red, green;
    int obstacleNo = 1;
    for (auto it = model.partsBegin(); it != model.partsEnd(); ++it) {
        const qx::refPtr<nestedPart>& entry = *it;
        if (!entry || entry->isExcludedFromNesting()) continue;
        if (!flagged(*entry)) {
            bool requested = false;
            for (const auto& r : parts) requested = requested || (r && r->id() == entry->id());
            if (requested) continue;
        }
        qxGeo::polyline2d milling;
        const bool computed =
            entry->millOutlineCalculator().getMergedMillingOutline(args.zMax, args.zMin, blankOutline, false, milling);
        if (computed) {
            // Only an outline that is known to miss the nesting area leaves the part out; one
            // that could not be computed keeps the part in the way.
            if (!reachesInto(milling, usable)) continue;
        }
        buildObstacleLands(*entry, red, green, args);
        appendSinterFrameContours(*entry, red, green, args);
        debug.pair(qx::string::sformat(u"lnd-red-done-%d.pol", obstacleNo), qx::string::sformat(u"lnd-gre-done-%d.pol", obstacleNo),
                   red, green);
        ++obstacleNo;
        fixCurrentLand(red, green);
    }
    debug.savRonde(u"qua-red-done-n.stl", u"qua-gre-done-n.stl");
}

// D, the rotation mode of a part; false when its angle intervals cannot be kept (the part is
// then skipped).
bool rotationMode(nestedPart& part, nestSettings& s, int32_t& mode)
{
    nestParameters& p = s.record.get();
    mode = p.rot_typ;
    if (part.rotationLocked() || part.tiltAxisLocked()) mode = 0;
    qx::genericValue prefValue;
    qx::string pref;
    if (part.part() && part.part()->getOptionalProperty(u"ns180pref", prefValue) && prefValue.getValue(pref) && textAsBool(pref)) {
        mode = 1;
        return true;
    }
    if (static_cast<uint32_t>(mode) <= 1) return true;
    std::vector<nestedPart::angleRange> ranges;
    part.findAngleRangeRotationZ(qx::angle::fromDegree(25), ranges);
    if (ranges.empty()) {
        mode = 0;
        return true;
    }
    std::vector<double> left, right;
    for (const auto& r : ranges) {
        left.push_back(r.first.degree());
        right.push_back(r.second.degree());
    }
    if (!s.record.setIntervals(left, right)) return false;
    mode = 4;
    checked(u"SetAngIv", SetAngIv(p.rot_wiL, p.rot_wiR, p.rot_cnt));
    return true;
}

// D, the kernel's search and refinements for the current land; true when the part is accepted.
bool searchAndAccept(nestSettings& s, int32_t mode, const debugOutput& debug)
{
    nestParameters& p = s.record.get();
    if (mode != 0 && s.rotAut) {
        double a = 0;
        if (checked(u"GetAngle", GetAngle(&a)) == 0) checked(u"SetAngle", SetAngle(&a));
        else checked(u"SetAngle", SetAngle(&p.rot_dwi));
    }
    checked(u"SetIdent", SetIdent());
    // A search that placed nothing leaves the overlap at the largest double, which a limit of
    // that size would still take: the part would count as nested where it lay.
    const int32_t found = p.pro_local ? checked(u"Set_NxN", Set_NxN()) : checked(u"Fit_NxN", Fit_NxN(0));
    const bool searched = found == 0;
    debug.trace(u"Fit_NxN");
    checked(u"Fit_Amo", Fit_Amo(0));
    debug.trace(u"Fit_Amo");
    checked(u"GetOverl", GetOverl(&p.fre_srf));
    if (p.fre_srf > p.fre_max) {
        if (s.overlapFlag) checked(u"Fit_Fre", Fit_Fre(0));
        else checked(u"Fit_Fre_", Fit_Fre_(0));
        checked(u"GetOverl", GetOverl(&p.fre_srf));
    }
    bool accepted = p.fre_srf <= p.fre_max;
    if (!accepted && !s.overlapFlag) {
        checked(u"DetOverl", DetOverl(&p.fre_srf, 0));
        accepted = p.fre_srf <= p.fre_max;
    }
    return searched && accepted;
}

// D, an accepted part: its final lands join the fixed set and the kernel's placement is
// multiplied into its nesting transformation.
void applyPlacement(nestedPart& part, int k, bool last, const partLandArgs& args, const debugOutput& debug)
{
    landBuffer finalRed, finalGreen;
    if (part.sinterFrame()) {
        buildPartToNestLands(part, finalRed, finalGreen, args);
        appendSinterFrameContours(part, finalRed, finalGreen, args);
    } else {
        buildObstacleLands(part, finalRed, finalGreen, args);
    }
    checked(u"SetLands", SetLands(finalRed.record(), finalGreen.record()));
    checked(u"AddLands", AddLands());
    double t[16];
    checked(u"GetTrafo", GetTrafo(t));
    debug.savRonde(qx::string::sformat(u"qua-red-todo-%d.stl", k), qx::string::sformat(u"qua-gre-todo-%d.stl", k));
    debug.savTrafo(qx::string::sformat(u"Trf-lnd-todo-%d.txt", k));
    const qxGeo::matrix3d m(t);
    debug.trace(u"Transf. calculated");
    part.enableNestingController(false);
    part.setNestingTransformation(m * part.nestingTransformation());
    if (last) part.enableNestingController(true);
    debug.trace(u"matrix applied to part");
}

// D, the parts of the list in its order, each searched once; one the kernel cannot place is
// left where it was and the loop goes on. Returns how many were placed.
int placeParts(const std::vector<qx::refPtr<nestedPart>>& parts, nestSettings& s, const partLandArgs& args,
               const debugOutput& debug)
{
    int placed = 0;
    int k = 0;
    landBuffer red, green;
    for (size_t e = 0; e < parts.size(); ++e) {
        const qx::refPtr<nestedPart>& part = parts[e];
        if (!part || flagged(*part)) continue;
        int32_t mode = 0;
        if (!rotationMode(*part, s, mode)) continue;
        const millingOutcome outcome = buildPartToNestLands(*part, red, green, args);
        appendSinterFrameContours(*part, red, green, args);
        ++k;
        debug.pair(qx::string::sformat(u"lnd-red-todo-%d.pol", k), qx::string::sformat(u"lnd-gre-todo-%d.pol", k), red, green);
        // Without its milling region the kernel would place a part it cannot see; so too when a
        // negative clearance, or an outline without area, left nothing of the region that must
        // stay in the blank.
        if (!outcome.usable() || !hasArea(green)) continue;
        checked(u"SetRotat", SetRotat(&mode));
        checked(u"SetLands", SetLands(red.record(), green.record()));
        if (!searchAndAccept(s, mode, debug)) continue;
        applyPlacement(*part, k, e + 1 == parts.size(), args, debug);
        ++placed;
    }
    return placed;
}

} // namespace

bool nestingApi::nest(qx::refPtr<blankModel> model, const std::vector<qx::refPtr<nestedPart>>& parts)
{
    std::unique_lock<std::mutex> request(gRequestLock);

    // A. Start and input checks.
    const fixtureSlotRef slot = model->fixture();
    if (!slot.fixture) return false;
    qx::refPtr<fixtureType> type = slot.fixture->type();
    qx::const_refPtr<fixtureTypeProperties> properties = type->properties();
    if (!properties) return false;
    nestSettings s;
    readNestSettings(properties, s);
    nestParameters& p = s.record.get();
    const debugOutput debug(p.log_lev != 0, model->id());

    // B. Blank lands.
    qx::refPtr<blank> theBlank = model->blank();
    landBuffer blankRed, blankGreen;
    qxGeo::polyline2d usable;
    if (!setBlank(slot, theBlank, s, debug, blankRed, blankGreen, usable)) return false;

    // C. Fixed lands.
    fixExcludeAreas(*theBlank);
    const double maxZ = theBlank->maxZ(eBlankGeometrySizeType::effective);
    const double minZ = theBlank->minZ(eBlankGeometrySizeType::effective);
    qxGeo::polyline2d blankOutline;
    theBlank->getOutline(blankOutline, true, eBlankGeometrySizeType::effective);
    const partLandArgs obstacleArgs{minZ, maxZ, &blankOutline, false, s.overlapFlag, s.partOffset, &p};
    fixPlacedParts(*model, parts, usable, blankOutline, obstacleArgs, debug);

    // D. Placing the parts.
    const qxGeo::polyline2d noClip;
    const partLandArgs nestArgs{minZ, maxZ, &noClip, false, s.overlapFlag, s.partOffset, &p};
    const int placed = placeParts(parts, s, nestArgs, debug);
    const int n = static_cast<int>(parts.size());

    // E. Result.
    const qx::string text = resultMessage(placed, n).string();
    // The kernel's part is done: an observer may start the next request from the message.
    request.unlock();
    postMessage(text.c_str());
    debug.trace(u"function exit");
    return true;
}

} // namespace qxdental
