/*
 * Reads and writes part fields and properties by name, turning a failed typed field read into an
 * exception.
 */
#include "loaderValues.h"
#include "qx/convert.h"

namespace qxdental {

partType partTypeOf(const part& p) {
    partType t;
    if (!getFieldValue(p, u"parttype", t, 0)) throw false;
    return t;
}

qx::const_sharedPtr<qxGeo::polyline3d> polyOf(const domainObject& lineOrCurve) {
    qx::const_sharedPtr<qxGeo::polyline3d> poly;
    if (!getFieldValue(lineOrCurve, u"poly", poly, 0)) throw false;
    return poly;
}

bool getPropertyText(const qx::genericSet& properties, const qx::scString& name, qx::string& out) {
    const qx::genericValue* v = properties.find(name);
    return v && v->getValue(out);
}

void setOptionalIntProperty(part& p, const qx::string& name, int value) {
    qx::string text;
    qx::dtconvert(text, value, 0);
    p.setOptionalProperty(name, text);
}

// Each range of eight is one quadrant, counted down or up: 1..8 give 18..11, 9..16 give 21..28,
// 17..24 give 38..31, 25..32 give 41..48.
int toothNumberUniversalToFdi(int n) {
    if (n <= 8) return 19 - n;
    if (n <= 16) return n + 12;
    if (n <= 24) return 55 - n;
    return n + 16;
}

} // namespace qxdental
