/*
 * Turns number texts of the case's XML into doubles, vectors and matrices, and uses them to answer
 * the loader's questions about tooth matrices, merged attachments and profile parameters. The
 * vector and matrix readers supply only child names and target addresses; readComponents does the
 * lookup and passes each text through finiteNumber. An optional element that is absent gives
 * false, while a vector or matrix that is present but incomplete throws. The attachment and
 * profile readers also need a construction info to be loaded and return false without one.
 */
#include "elementReaders.h"
#include <cmath>
#include "caseXml.h"
#include "partLoaderExocad.h"
#include "qx/convert.h"

namespace qxdental {

namespace {

qx::string nodeName(const casexml::node& element, const char16_t* childName) {
    return element->name() + u":" + childName;
}

// Looks every child up before converting any, so a missing one is reported first.
template <size_t N>
void readComponents(const casexml::node& element, const char16_t* const (&names)[N], double* (&targets)[N]) {
    casexml::node found[N];
    for (size_t k = 0; k < N; ++k) {
        found[k] = casexml::child(element, names[k]);
        if (!found[k]) throw qx::missingXMLNodeError(nodeName(element, names[k]));
    }
    // Targets are written one by one, so those before a bad text already hold new values when the
    // exception leaves.
    for (size_t k = 0; k < N; ++k) {
        double d = 0;
        if (!finiteNumber(found[k]->text(), d)) throw qx::invalidXMLNodeError(nodeName(element, names[k]));
        *targets[k] = d;
    }
}

} // namespace

// Converts into a local first, so `out` keeps its old value whenever the result is false.
bool finiteNumber(const qx::string& text, double& out) {
    double d = 0;
    if (!qx::dtconvert(d, text) || !std::isfinite(d)) return false;
    out = d;
    return true;
}

void readVectorElement(const casexml::node& element, qxGeo::vector3d& v) {
    static const char16_t* const names[3] = {u"x", u"y", u"z"};
    // Starts from v's present values so that components not reached survive a failure: with v =
    // (1, 2, 3), x = "5" and an unreadable y, v ends as (5, 2, 3) and the exception goes on. A
    // missing child is noticed before any conversion and leaves v unchanged.
    double c[3] = {v.x(), v.y(), v.z()};
    double* targets[3] = {&c[0], &c[1], &c[2]};
    try {
        readComponents(element, names, targets);
    } catch (...) {
        v.set(c[0], c[1], c[2]);  // components read before the failure keep their values
        throw;
    }
    v.set(c[0], c[1], c[2]);
}

bool readOptionalVector(const casexml::node& element, const char16_t* name, qxGeo::vector3d& v) {
    const casexml::node e = casexml::child(element, name);
    if (!e) return false;
    readVectorElement(e, v);
    return true;
}

void readMatrixElement(const casexml::node& element, qxGeo::matrix3d& m) {
    static const char16_t* const names[16] = {u"_00", u"_01", u"_02", u"_03", u"_10", u"_11", u"_12", u"_13",
                                              u"_20", u"_21", u"_22", u"_23", u"_30", u"_31", u"_32", u"_33"};
    double* targets[16];
    // For k = 6 the name is "_12" and the target m(2, 1), the swap of digits that the header
    // describes. The order of `names` must therefore stay row by row as written.
    for (int k = 0; k < 16; ++k) targets[k] = &m(k % 4, k / 4);
    readComponents(element, names, targets);
}

// Every tooth entry with this number and a matrix is applied in turn to the result so far:
// matrices A and then B give B * (A * v). The numbers are compared as text. False means that v was
// not changed.
bool partLoaderExocad::applyToothModelMatrix(const casexml::node& root, const qx::string& toothNumber,
                                             qxGeo::vector3d& v) const {
    const casexml::node teeth = casexml::child(root, u"teeth");
    if (!teeth) return false;
    bool applied = false;
    for (const casexml::node& tooth : casexml::childrenNamed(teeth, u"tooth")) {
        const casexml::node number = casexml::child(tooth, u"Number");
        if (!number || number->text() != toothNumber) continue;
        const casexml::node matrix = casexml::child(tooth, u"ToothModelMatrix");
        if (!matrix) continue;
        qxGeo::matrix3d m;
        readMatrixElement(matrix, m);
        v = m * v;
        applied = true;
    }
    return applied;
}

// Any "Subtract" text other than "false" counts as yes, but the child must be there. Centre and
// axis are optional and keep the caller's values when absent. The result finally depends on the
// axis being long enough to give a direction, so the centre may have changed even when it is
// false.
bool partLoaderExocad::readMergedAttachment(const casexml::node& attachment, qxGeo::point3d& center,
                                            qxGeo::vector3d& axis) const {
    if (!m_constructionInfo || !attachment) return false;
    const casexml::node subtract = casexml::child(attachment, u"Subtract");
    if (!subtract || subtract->text().lower() == u"false") return false;
    if (const casexml::node c = casexml::child(attachment, u"Center")) {
        qxGeo::vector3d p(center.x(), center.y(), center.z());
        readVectorElement(c, p);
        center = qxGeo::point3d(p);
    }
    if (const casexml::node a = casexml::child(attachment, u"AxisZ")) readVectorElement(a, axis);
    return std::fabs(axis.length()) > 1e-8;
}

// Goes through all parameters without stopping, so with several of the same name the last one that
// has a "Value" child decides both value and result.
bool partLoaderExocad::readProfileValue(const casexml::node& element, const char16_t* name, double& value) const {
    bool result = false;
    if (!m_constructionInfo || !element) return result;
    const casexml::node params = casexml::child(casexml::child(element, u"ProfileDescriptor"), u"Parameters");
    for (const casexml::node& param : casexml::childrenNamed(params, u"param")) {
        const casexml::node n = casexml::child(param, u"Name");
        // Only the document's text is lowered, so `name` must be passed in lower case, as the
        // diameter and radius readers do.
        if (!n || n->text().lower() != name) continue;
        if (const casexml::node val = casexml::child(param, u"Value")) result = qx::dtconvert(value, val->text());
    }
    return result;
}

bool partLoaderExocad::readProfileDiameter(const casexml::node& element, double& value) const {
    return readProfileValue(element, u"diameter", value);
}

bool partLoaderExocad::readProfileRadius(const casexml::node& element, double& value) const {
    return readProfileValue(element, u"radius", value);
}

} // namespace qxdental
