// Margin point files: contours in the designing system's frame, moved onto the part's margin.
#include <string>
#include <string_view>
#include <unordered_set>
#include "curveTexts.h"
#include "loaderValues.h"
#include "partLoaderCAM5.h"
#include "qx/convert.h"
#include "qx/logObject.h"
#include "qx/system.h"
#include "qxGeo/logObjects.h"
#include "qxGeo/polylinefactory.h"

namespace qxdental {

namespace {

constexpr char kFunction[] = "partLoaderCAM5::loadMarginsFromPTS";
constexpr double kReadTolerance = 0.001;
constexpr double kCloseTolerance = 1e-12;
constexpr int kToothKind = 5;

void dump(qxlog::logger* log, const qx::string& name, const qx::const_sharedPtr<qxGeo::polyline3d>& poly) {
    qxlog::log_debug(log, u"", __FILE__, __LINE__, kFunction, qxGeo::logPoly3dToBnd::create(name, poly));
}

qx::string decimal(int n) {
    qx::string s;
    qx::dtconvert(s, n, 0);
    return s;
}

// The teeth's numbers as the names contours carry. Made once per file: a lookup per contour
// through the whole list was quadratic in a long scheme against a long file.
std::unordered_set<std::u16string> toothNames(const std::vector<toothMarginRecord>& teeth) {
    std::unordered_set<std::u16string> names;
    for (const toothMarginRecord& r : teeth)
        if (r.kind == kToothKind) names.insert(decimal(r.toothNumber));
    return names;
}

// The "Q", "D" and "K" contours of one file onto the part, in file order.
class marginPass {
public:
    marginPass(part& p, const std::vector<toothMarginRecord>& teeth) : mPart(p), mTeeth(toothNames(teeth)) {
        if (!p.prepLines().empty()) mReference = p.prepLines().back();
    }

    void entry(const qx::sharedPtr<qxGeo::polyline3d>& poly, const qx::string& name) {
        poly->close(kCloseTolerance);
        if (!mKnown && mTeeth.count(name)) {
            // Only an alignment reference: never added to the part.
            const qx::refPtr<prepLine> matched = prepLine::create(poly, false);
            if (mReference)
                mShift = polyOf(*mReference)->regioncenter(qxGeo::matrix3d::kIdent) -
                         polyOf(*matched)->regioncenter(qxGeo::matrix3d::kIdent);
            mKnown = true;
        }
        if (!mKnown) return;
        if (!qx::dblEq(mShift.length(), 0, 1e-6)) {
            qxGeo::matrix3d m;
            m.setTranslation(mShift);
            poly->transformBy(m);
            requireFinitePoints(*poly, "a contour moved onto the part has a coordinate that is no finite number");
        }
        if (name == u"Q") {
            const qx::refPtr<prepLine> line = prepLine::create(poly, false);
            line->setPreparationType(1);
            const uint16_t type = partTypeOf(mPart).typeIndex();
            if (type == partTypes::lowerDenture.index() || type == partTypes::upperDenture.index()) {
                line->setUndercut(true);
                line->setInsertionDirection(qxGeo::vector3d(0, 0, -1));
            }
            mPart.addPrepLine(line);
        } else if (name == u"D" || name == u"K") {
            poly->removeLastPoint();
            const qx::refPtr<featureCurve> c = featureCurve::create(poly);
            c->setFeatureCurveType(name == u"D" ? 3 : 1);
            mPart.addFeatureCurve(c);
        }
    }

private:
    part& mPart;
    const std::unordered_set<std::u16string> mTeeth;
    qx::refPtr<prepLine> mReference;  // the last line before this file; lines added later never are
    qxGeo::vector3d mShift;
    bool mKnown = false;
};

void warnFailed(qxlog::logger* log, const qx::file& file, const qx::string& why) {
    qxlog::log_warn(log, u"margin point file %s: %s", file.fullName().c_str(), why.c_str());
}

} // namespace

void partLoaderCAM5::loadMarginsFromPTS(qx::refPtr<part>& p, const qx::string& fileName,
                                        const std::vector<toothMarginRecord>& teeth) {
    qxlog::logger* log = qxlog::logManager::getLogger(u"partLoaderCAM5::loadMarginsFromPTS");
    const bool dumps = log && log->isLoggingAllowed(2);
    const qx::file file(qx::directory(m_modelFile.name().path(0)), fileName);
    if (!file.exists()) return;
    part& target = *p;
    try {
        qxGeo::polyline3dSet set;
        qxGeo::polylinefactory::readPolylinesFromFile(file, kReadTolerance, set);
        if (dumps)
            for (size_t i = 0; i < set.size(); ++i)
                dump(log, u"\\partLoaderZerk\\loadMarginsFromPTS\\" + decimal(int(i + 1)) + u"_poly.bnd",
                     set.at(i).polyline);
        marginPass pass(target, teeth);
        const qx::scString contourName(u"contourname");
        for (const qxGeo::polyline3dSet::entry& e : set) {
            // As with the job's own curves, fewer than two points make no line: the host would
            // get an empty line or curve, and an empty tooth contour would align by the origin.
            if (!e.polyline || e.polyline->nrOfPoints() < 2) continue;
            qx::string name;
            getPropertyText(e.properties, contourName, name);
            pass.entry(e.polyline, name);
        }
    } catch (const qx::exception& e) {
        qx::string why;
        for (const qx::string& l : e.chain()) why += (why.empty() ? u"" : u": ") + l;
        warnFailed(log, file, why);
    } catch (const std::exception& e) {
        warnFailed(log, file, qx::string::fromMBCtoWC(e.what()));
    } catch (...) {
        warnFailed(log, file, u"a part field could not be read");
    }
    if (!dumps) return;
    size_t i = 0;
    for (const qx::refPtr<prepLine>& l : target.prepLines())
        dump(log, u"\\partLoaderZerk\\loadMarginsFromPTS\\nachher\\Preplines\\" + decimal(int(++i)) + u"_prepPoly.bnd",
             polyOf(*l));
    i = 0;
    for (const qx::refPtr<featureCurve>& c : target.featureCurves())
        dump(log, u"\\partLoaderZerk\\loadMarginsFromPTS\\nachher\\Features\\" + decimal(int(++i)) +
                      u"_featurePoly.bnd",
             polyOf(*c));
}

} // namespace qxdental
