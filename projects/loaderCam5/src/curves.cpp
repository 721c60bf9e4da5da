// Tooth list, jaw, the job's curves and the margin point files beside the container.
#include "curveTexts.h"
#include "loaderValues.h"
#include "partLoaderCAM5.h"

namespace qxdental {

namespace {

enum class adds { prepLine, featureCurve, openFeatureCurve };

// What a curve of a type adds; a type that no row names adds nothing.
struct curveRule {
    std::u16string_view type;
    adds what;
    int typeValue;  // preparation or feature-curve type
};

const curveRule kCurves[] = {{u"C1", adds::prepLine, 32}};
const curveRule kAdditionalCurves[] = {
    {u"MC_D", adds::openFeatureCurve, 3},
    {u"MC_Q", adds::prepLine, 1},
    {u"MC_K", adds::featureCurve, 1},
};

// Closed curves repeat a point; an "MC_D" curve must not.
constexpr double kRepeatTolerance = 1e-12;

qx::string childText(const qx::refPtr<qx::xmlNode>& node, const char16_t* name) {
    const qx::refPtr<qx::xmlNode> child = node->getFirstChildNode(name, false);
    return child ? child->text() : qx::string();
}

template <size_t N>
void addCurvesOf(part& p, const qx::refPtr<qx::xmlNode>& list, const curveRule (&rules)[N]) {
    if (!list) return;
    for (const qx::refPtr<qx::xmlNode>& curve : list->children()) {
        if (curve->name().lower() != u"curve") continue;
        const qx::string type = childText(curve, u"Type");
        const qxGeo::vector3d direction = readDirection(childText(curve, u"Direction"));
        const qx::string points = childText(curve, u"Points");
        if (points.empty()) continue;
        const qx::sharedPtr<qxGeo::polyline3d> poly = readCurvePoints(points);
        // A curve whose point lines all failed is no curve.
        if (poly->nrOfPoints() < 2) continue;
        for (const curveRule& r : rules) {
            if (type != r.type) continue;
            if (r.what == adds::prepLine) {
                const qx::refPtr<prepLine> line = prepLine::create(poly, false);
                line->setPreparationType(r.typeValue);
                line->setInsertionDirection(qxGeo::vector3d() - direction);  // minus, without a -0
                p.addPrepLine(line);
            } else if (r.what == adds::featureCurve || !repeatsAPoint(*poly, kRepeatTolerance)) {
                const qx::refPtr<featureCurve> c = featureCurve::create(poly);
                c->setFeatureCurveType(r.typeValue);
                p.addFeatureCurve(c);
            }
            break;
        }
    }
}

// The folder's ".pts" files whose names begin with the order name, taken literally; letter
// case counts in neither, as in the folders the jobs come from.
std::vector<qx::string> marginFiles(const qx::directory& folder, const qx::string& orderName) {
    const qx::string prefix = orderName.lower();
    std::vector<qx::string> names;
    for (qx::fileIterator it = folder.fileIt(qx::string(), qx::DI_HIDDEN | qx::DI_SYSTEM); it; it.next()) {
        const qx::string name = it.entry().name().name(0);
        const qx::string lower = name.lower();
        if (lower.endsWith(u".pts") && lower.startsWith(prefix)) names.push_back(name);
    }
    return names;
}

} // namespace

void partLoaderCAM5::addCurves(const qx::refPtr<part>& p, const qx::refPtr<qx::xmlNode>& job,
                               const qx::file& container, cam5LoadState& state, qxlog::logger*) {
    const qx::refPtr<qx::xmlNode> scheme = job->getFirstChildNode(u"DentalScheme", false);
    const toothScheme teeth = readDentalScheme(scheme ? scheme->text() : qx::string());
    state.upperJaw = teeth.upperJaw;
    state.lowerJaw = teeth.lowerJaw;
    // The margin point files mark a denture's "Q" line by the part's type, so the type goes on
    // the part as soon as the jaw is known; the property stage writes the same value again.
    if (partType type; partTypeFor(state, type)) setFieldValue(*p, u"parttype", type);

    const qx::refPtr<qx::xmlNode> additional = job->getFirstChildNode(u"AdditionalCurves", false);
    addCurvesOf(*p, job->getFirstChildNode(u"Curves", false), kCurves);
    addCurvesOf(*p, additional, kAdditionalCurves);

    const qx::refPtr<qx::xmlNode> order = job->getFirstChildNode(u"OrderName", false);
    if (!order || additional || container.name().name(0).find(u"milled_teeth_oversize") != qx::string::npos) return;
    qx::refPtr<part> target = p;
    for (const qx::string& name : marginFiles(qx::directory(m_modelFile.name().path(0)), order->text()))
        loadMarginsFromPTS(target, name, teeth.teeth);
}

} // namespace qxdental
