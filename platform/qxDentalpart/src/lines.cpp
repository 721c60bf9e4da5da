/*
 * Prep lines, feature curves and pontic positions as domain objects. The first two keep their
 * polyline in the generic field "poly": create writes it, and poly() reads it back through polyOf.
 */
#include "qxDentalpart/featureCurve.h"
#include "qxDentalpart/prepLine.h"

namespace qxdental {

namespace {
using polyPtr = qx::const_sharedPtr<qxGeo::polyline3d>;

// The pointer type asked for here has to match what create stores and what the class info
// declares. A value that yields no such pointer gives a null polyline.
polyPtr polyOf(const domainObject& o) {
    const qx::genericValue v = o.get(u"poly");
    const polyPtr* p = v.ptr<polyPtr>();
    return p ? *p : polyPtr();
}
} // namespace

const qx::metamodel::classInfo& prepLine::classInformation() {
    static const qx::metamodel::classInfo info(u"prepLine", {{u"poly", typeid(polyPtr)}});
    return info;
}

prepLine::prepLine() : domainObject(&classInformation()) {}

// The unnamed flag is ignored, so both of its values give the same line.
qx::refPtr<prepLine> prepLine::create(const polyPtr& poly, bool) {
    qx::refPtr<prepLine> l(new prepLine());
    l->set(u"poly", qx::genericValue(poly), 0, false);
    return l;
}

polyPtr prepLine::poly() const { return polyOf(*this); }

const qx::metamodel::classInfo& featureCurve::classInformation() {
    static const qx::metamodel::classInfo info(u"featureCurve", {{u"poly", typeid(polyPtr)}});
    return info;
}

featureCurve::featureCurve() : domainObject(&classInformation()) {}

qx::refPtr<featureCurve> featureCurve::create(const polyPtr& poly) {
    qx::refPtr<featureCurve> c(new featureCurve());
    c->set(u"poly", qx::genericValue(poly), 0, false);
    return c;
}

polyPtr featureCurve::poly() const { return polyOf(*this); }

qx::refPtr<ponticPos> ponticPos::create(const qxGeo::point3d& p) { return qx::refPtr<ponticPos>(new ponticPos(p)); }

} // namespace qxdental
