// The part's base transformation: from its screw channels or preparation lines, from the case's
// overpress or telescope axes, or from a premanufactured part's matrix and the preform file.
#include <cmath>
#include "caseXml.h"
#include "elementReaders.h"
#include "partLoaderExocad.h"
#include "qx/config.h"
#include "qx/convert.h"
#include "qx/system.h"

namespace qxdental {

namespace {

bool isZero(const qxGeo::vector3d& v) { return qx::dblEq(v.length(), 0, 1e-6); }

// The axis frame: the axis becomes the frame's z axis, the mesh's box in it centred on the origin.
void setAxisFrame(part& p, const qxGeo::vector3d& axis) {
    qxGeo::matrix3d frame;
    frame.setFromArbitraryAxis(axis);
    qxGeo::matrix3d centre;
    if (const auto mesh = p.mesh(); mesh && !mesh->empty())
        centre.setToTranslation(mesh->boundingBox(frame).center().asVector() * -1.0);
    frame.invertIt();
    p.setBaseTransformation(centre * frame);
}

// "x,y,z,ax,ay,az,deg": a rotation by deg about the axis through the point; else the identity.
// "nan" and "inf" are malformed here as any other text: taken as numbers they left a matrix
// that cannot be inverted, and the whole load failed.
qxGeo::matrix3d rotationOf(const qx::string& text) {
    qxGeo::matrix3d r;
    if (text.empty()) return r;
    std::vector<qx::string> parts;
    text.splitAt(u',', parts, true);
    if (parts.size() != 7) return r;
    double v[7];
    for (int k = 0; k < 7; ++k)
        if (!finiteNumber(parts[k], v[k])) return r;
    qxGeo::vector3d axis(v[3], v[4], v[5]);
    // An axis whose squared length leaves the double range still has a direction.
    if (const double l2 = axis.lengthSquared(); l2 == 0 || !std::isfinite(l2)) {
        const double m = std::fmax(std::fabs(v[3]), std::fmax(std::fabs(v[4]), std::fabs(v[5])));
        if (m == 0) return r;
        axis = qxGeo::vector3d(v[3] / m, v[4] / m, v[5] / m);
    }
    return r.setToRotation(qx::angle::fromDegree(v[6]).radians(), axis, qxGeo::point3d(v[0], v[1], v[2]));
}

} // namespace

void partLoaderExocad::setBaseTransformationFromAxes(const qx::refPtr<part>& p) {
    qxGeo::vector3d axis;
    for (const qx::refPtr<screwChannel>& c : p->screwChannels()) {
        if (!isZero(axis) && !c->mainAxis().isDegAngleEqualTo(axis, 1e-6)) {
            axis = qxGeo::vector3d();
            break;
        }
        axis = c->mainAxis();
    }
    if (!isZero(axis)) {
        setAxisFrame(*p, axis);
        return;
    }
    qxGeo::vector3d sum;
    std::vector<qxGeo::vector3d> directions;
    for (const qx::refPtr<prepLine>& l : p->prepLines()) {
        if (l->preparationType() == 32) continue;
        const qxGeo::vector3d d = l->insertionDirection() * -1.0;
        sum += d;
        if (l->preparationType() != 8) directions.push_back(d);
    }
    if (isZero(sum)) sum = qxGeo::vector3d::kZAxis;
    sum.normIt();
    qxGeo::vector3d chosen = sum;
    if (directions.size() == 1) {
        chosen = directions[0];
    } else if (directions.size() >= 2) {
        // A line without insertion direction has none to share: the angle to a null vector
        // would be 0 or 180 degrees by the signs of zeros, and a null first entry taken for
        // the axis dropped every given direction.
        const double limit = qx::angle::fromDegree(0.005).radians();
        const bool firstHasDirection = directions[0].lengthSquared() > 0;
        for (size_t k = 1; k < directions.size() && firstHasDirection; ++k)
            if (directions[k].lengthSquared() > 0 && directions[k].angleTo(directions[0]) < limit) {
                chosen = directions[0];
                break;
            }
    }
    setAxisFrame(*p, chosen);
}

void partLoaderExocad::setBaseTransformationAlong(const qx::refPtr<part>& p,
                                                  const std::vector<qx::refPtr<qx::xmlNode>>& teeth,
                                                  const char16_t* axisName) {
    qxGeo::vector3d sum;
    for (const casexml::node& tooth : teeth) {
        casexml::node e = casexml::child(tooth, axisName);
        if (!e) e = casexml::child(tooth, u"Axis");
        if (!e) continue;
        qxGeo::vector3d v;
        readVectorElement(e, v);
        sum += v;
    }
    if (isZero(sum)) sum = qxGeo::vector3d::kZAxis;
    else sum.normIt();
    setAxisFrame(*p, sum);
}

void partLoaderExocad::setBaseTransformationOverpress(const qx::refPtr<part>& p,
                                                      const std::vector<qx::refPtr<qx::xmlNode>>& teeth) {
    setBaseTransformationAlong(p, teeth, u"AxisOverpress");
}

void partLoaderExocad::setBaseTransformationTelescope(const qx::refPtr<part>& p,
                                                      const std::vector<qx::refPtr<qx::xmlNode>>& teeth) {
    setBaseTransformationAlong(p, teeth, u"AxisTelescope");
}

qx::file partLoaderExocad::preformFile() {
    qx::directory folder;
    if (!qx::getModulePath(u"loaderExocad.so", folder) && !qx::getModulePath(u"", folder)) return qx::file();
    const qx::file here(folder, u"cvPartTrafoPreform.ini");
    if (here.exists()) return here;
    return qx::file(folder.fullName() + u"/../config/cvPartTrafoPreform.ini");
}

void partLoaderExocad::setBaseTransformationPreform(const qx::refPtr<part>& p,
                                                    const std::vector<qx::refPtr<qx::xmlNode>>& teeth) {
    casexml::node tooth, matrix;
    for (const casexml::node& t : teeth)
        if ((matrix = casexml::child(t, u"MatrixPreform"))) {
            tooth = t;
            break;
        }
    if (!tooth) {
        p->setBaseTransformation(qxGeo::matrix3d());
        return;
    }
    const casexml::node number = casexml::child(tooth, u"Number");
    const qx::string n = number ? number->text() : qx::string();
    const bool mirrored = !n.empty() && (n[0] == u'2' || n[0] == u'4');
    qxGeo::matrix3d m;
    readMatrixElement(matrix, m);
    if (mirrored)
        for (int row = 0; row < 3; ++row) m(row, 1) *= -1.0;  // the entries of "_10", "_11", "_12"

    qxGeo::matrix3d scale;
    if (const casexml::node f = casexml::child(tooth, u"ScaleFactorPreform")) {
        // A factor that is no finite positive number would make the scale undefined.
        double factor = 1.0;
        if (!finiteNumber(f->text(), factor) || !(factor > 0))
            throw qx::invalidXMLNodeError(u"ScaleFactorPreform");
        scale.setToScale(1.0 / factor);
    }

    qxGeo::matrix3d correction;
    const casexml::node id = casexml::child(tooth, u"PreformIdentifier");
    if (id && !id->text().empty()) {
        const qx::string section = id->text();
        qx::configStructure ini;
        if (const qx::file f = preformFile(); !f.empty() && f.exists()) qx::iniFileReader(f).read(ini);
        qxGeo::matrix3d r[3];
        for (int k = 0; k < 3; ++k) {
            qx::string v;
            if (ini.value(section, u"rot" + qx::toString(static_cast<long long>(k + 1)), v, false)) r[k] = rotationOf(v);
        }
        qxGeo::vector3d move;
        double c[3] = {0, 0, 0};
        static const char16_t* const keys[3] = {u"moveX", u"moveY", u"moveZ"};
        for (int k = 0; k < 3; ++k) {
            qx::string v;
            double d;
            if (ini.value(section, keys[k], v, false) && finiteNumber(v, d)) c[k] = d;
        }
        move.set(c[0], c[1], c[2]);
        ini.clear();
        qxGeo::matrix3d t;
        t.setToTranslation(move);
        correction = (t * r[2] * r[1] * r[0]).inverse();
    }
    p->setBaseTransformation((m * scale * correction).inverse());
}

} // namespace qxdental
