// Base transformation and the curve adjustments of job types 56 and 33.
#include <cmath>
#include <stdexcept>
#include <vector>
#include "curveTexts.h"
#include "loaderValues.h"
#include "partLoaderCAM5.h"
#include "qx/convert.h"
#include "qx/logObject.h"
#include "qx/system.h"
#include "qxGeo/logObjects.h"

namespace qxdental {

namespace {

constexpr int kMarginCurve = 3;  // the feature-curve type that is laid flat on the part's top

struct savedLine {
    int type;
    qxGeo::polyline3d poly;
};

struct savedCurve {
    int type;
    qxGeo::polyline3d poly;
};

void dumpMesh(qxlog::logger* log, const qx::string& name, const qxGeo::mesh3d& mesh) {
    qxlog::log_debug(log, u"", __FILE__, __LINE__, "partLoaderCAM5::load", qxGeo::logMeshToStl::create(name, mesh));
}

// The part's mesh as it is and taken back by U's inverse, beneath the given dump folder.
void dumpMeshes(qxlog::logger* log, const qx::string& folder, const part& p, const qxGeo::matrix3d& u) {
    const auto mesh = p.mesh();
    if (!log || !log->isLoggingAllowed(2) || !mesh) return;
    dumpMesh(log, folder + u"meshB.stl", *mesh);
    // The dump must not decide a load's outcome: a singular U is left out here.
    qxGeo::matrix3d back;
    try {
        back = u.inverse();
    } catch (const qx::exception&) {
        qxlog::log_warn(log, u"the job's transformation matrix has no inverse: %smesh2.stl left out", folder.c_str());
        return;
    }
    qxGeo::mesh3d moved = *mesh;
    moved.transformBy(back);
    dumpMesh(log, folder + u"mesh2.stl", moved);
}

// "GlobalInsertionDirection" as three finite numbers; the Z axis when it is missing or unusable.
qxGeo::vector3d insertionDirectionOf(const qx::refPtr<qx::xmlNode>& job, qxlog::logger* log) {
    const qx::refPtr<qx::xmlNode> node = job->getFirstChildNode(u"GlobalInsertionDirection", false);
    if (!node) return qxGeo::vector3d::kZAxis;
    std::vector<qx::string> pieces;
    node->text().splitAt(u' ', pieces, false);
    if (pieces.size() != 3) return qxGeo::vector3d::kZAxis;
    double xyz[3];
    bool numbers = true;
    for (int k = 0; k < 3; ++k) numbers = numbers && qx::dtconvert(xyz[k], pieces[k], 0) && std::isfinite(xyz[k]);
    const qxGeo::vector3d direction(xyz[0], xyz[1], xyz[2]);
    // Numbers so large that the length overflows cannot be normalised either.
    if (!numbers || !std::isfinite(direction.length())) {
        qxlog::log_warn(log, u"GlobalInsertionDirection \"%s\" is no direction: the Z axis is taken",
                        node->text().c_str());
        return qxGeo::vector3d::kZAxis;
    }
    return direction;
}

// Upper Z of the part's mesh in its base transformation; the height margin curves are laid on.
double topHeight(const part& p) {
    const auto mesh = p.mesh();
    if (!mesh || mesh->empty()) return 0;
    return mesh->boundingBox(p.baseTransformation()).maxPoint().z();
}

void putCurve(part& p, int type, qxGeo::polyline3d poly, double top) {
    if (type == kMarginCurve) poly.setZComponent(top);
    const qx::refPtr<featureCurve> curve = featureCurve::create(qx::makeShared<qxGeo::polyline3d>(std::move(poly)));
    curve->setFeatureCurveType(type);
    p.addFeatureCurve(curve);
}

enum class sibling { none, read, failed };

// The transformation matrix of the job's sibling container: the container's name with
// "bicolor-disc" turned into "monoblock", beside it, unpacked in the load's temporary folder.
// failed: it is there but cannot be copied or unpacked.
sibling readSiblingMatrix(const qx::file& container, const cam5JobFolder* folder, const qx::file& decryptor,
                          qxGeo::matrix3d& y, qxlog::logger* log) {
    qx::string name = container.name().name(0);
    name.replace(u"bicolor-disc", u"monoblock");
    const qx::file other(qx::directory(container.name().path(0)), name);
    if (!other.exists() || !folder || folder->folder().empty() || !folder->folder().exists()) return sibling::none;
    const qx::file info = folder->unpack(other, decryptor, log);
    if (info.empty()) {
        qxlog::log_warn(log, u"the sibling container %s cannot be unpacked", other.fullName().c_str());
        return sibling::failed;
    }
    const qx::refPtr<qx::xmlDocument> doc = qx::xmlDocument::createXmlDocument();
    doc->load(info, false);
    sibling result = sibling::none;
    if (const qx::refPtr<qx::xmlNode> m = doc->getFirstChildNode(u"TransformationMatrix", false)) {
        readTransformationMatrix(m, y);
        result = sibling::read;
    }
    const qx::directory unpacked(info.name().path(0));
    if (unpacked.exists()) unpacked.remove(true);
    return result;
}

// Every line and curve taken off the part and, when a frame for them is known, put back
// moved by it: a line comes back as a new line of its type on the moved polyline, without
// its old insertion direction or undercut mark (a moved direction would only be a guess);
// margin curves are laid on the part's top.
void rebuildCurves(part& p, const qxGeo::matrix3d* move) {
    std::vector<savedLine> lines;
    std::vector<savedCurve> curves;
    const std::vector<qx::refPtr<prepLine>> oldLines = p.prepLines();
    const std::vector<qx::refPtr<featureCurve>> oldCurves = p.featureCurves();
    for (const qx::refPtr<prepLine>& l : oldLines)
        lines.push_back({l->preparationType(), *polyOf(*l)});
    for (const qx::refPtr<featureCurve>& c : oldCurves) curves.push_back({c->featureCurveType(), *polyOf(*c)});
    // From the last, so that a job of many thousand curves is not quadratic here.
    for (auto l = oldLines.rbegin(); l != oldLines.rend(); ++l) p.deletePrepLine(*l);
    for (auto c = oldCurves.rbegin(); c != oldCurves.rend(); ++c) p.deleteFeatureCurve(*c);
    if (!move) return;

    constexpr char kOutOfRange[] = "the disc job's lines and curves moved into its frame leave the range of doubles";
    for (savedLine& saved : lines) {
        saved.poly.transformBy(*move);
        requireFinitePoints(saved.poly, kOutOfRange);
        const qx::refPtr<prepLine> l = prepLine::create(qx::makeShared<qxGeo::polyline3d>(std::move(saved.poly)), false);
        l->setPreparationType(saved.type);
        p.addPrepLine(l);
    }
    const double top = topHeight(p);
    for (savedCurve& saved : curves) {
        saved.poly.transformBy(*move);
        requireFinitePoints(saved.poly, kOutOfRange);
        putCurve(p, saved.type, std::move(saved.poly), top);
    }
}

// The first margin curve replaced by a copy laid on the part's top; the others stay.
void flattenMarginCurve(part& p) {
    const std::vector<qx::refPtr<featureCurve>> curves = p.featureCurves();
    for (const qx::refPtr<featureCurve>& c : curves) {
        if (c->featureCurveType() != kMarginCurve) continue;
        putCurve(p, kMarginCurve, *polyOf(*c), topHeight(p));
        p.deleteFeatureCurve(c);
        return;
    }
}

} // namespace

qxGeo::matrix3d halfTurnAboutX() {
    qxGeo::matrix3d m;
    m.setToRotation(qx::angle::fromDegree(180).radians(), qxGeo::vector3d(1, 0, 0), qxGeo::point3d(0, 0, 0));
    return m;
}

qx::refPtr<part> partLoaderCAM5::placePart(const qx::refPtr<part>& p, const qx::refPtr<qx::xmlNode>& job,
                                           const qx::file& container, cam5LoadState& state, qxlog::logger* log) {
    qxGeo::matrix3d u;
    if (const qx::refPtr<qx::xmlNode> m = job->getFirstChildNode(u"TransformationMatrix", false))
        readTransformationMatrix(m, u);

    qxGeo::vector3d direction = insertionDirectionOf(job, log);
    if (!qx::dblEq(direction.length(), 0, 1e-6)) {
        direction.normIt();
        qxGeo::matrix3d r;
        r.setFromArbitraryAxis(direction);
        qxGeo::matrix3d t;
        if (const auto mesh = p->mesh(); mesh && !mesh->empty())
            t.setToTranslation(-mesh->boundingBox(r).center().asVector());
        r.invertIt();
        if (state.jobType == 56) {
            // A disc job keeps the frame the disc gives it.
            p->setBaseTransformation(qxGeo::matrix3d::kIdent);
            p->setOptionalProperty(u"intendedbasetransformation", qxGeo::matrix3d::kIdent);
            state.fixedPosition = true;
        } else {
            // A mesh near the ends of the range of doubles has a box centre, or a box turned
            // along the direction, that is no finite number: no placement can be made of it.
            const qxGeo::matrix3d base = t * r;
            if (!base.isFinite())
                throw std::range_error("the part's mesh placed along its insertion direction leaves the range of doubles");
            p->setBaseTransformation(base);
        }
    }

    if (state.jobType == 56) {
        // The curves are in the job's frame; the disc's mesh was turned half about X.
        const qxGeo::matrix3d xr = halfTurnAboutX();
        if (job->getFirstChildNode(u"AdditionalCurves", false)) {
            rebuildCurves(*p, &xr);
            return p;
        }
        dumpMeshes(log, u"\\partLoaderCAM5\\bicolor\\", *p, u);
        qxGeo::matrix3d y;
        switch (readSiblingMatrix(container, state.folder, decryptor(), y, log)) {
        case sibling::failed:
            return {};
        case sibling::read: {
            const qxGeo::matrix3d move = xr * u * y.inverse();
            rebuildCurves(*p, &move);
            break;
        }
        case sibling::none:
            rebuildCurves(*p, nullptr);
            break;
        }
    } else if (state.jobType == 33) {
        flattenMarginCurve(*p);
        dumpMeshes(log, u"\\partLoaderCAM5\\monoblock\\", *p, u);
    }
    return p;
}

} // namespace qxdental
