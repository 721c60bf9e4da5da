/*
 * Gives every value its text through factNumber, so a point or vector always shows its coordinates
 * in the same form as a single number.
 */
#include "factValues.h"
#include "qx/convert.h"

namespace calvora {

std::string factNumber(double d) { return qx::toString(d).toUtf8(); }

std::string factPoint(const qxGeo::point3d& p) {
    return factNumber(p.x()) + " " + factNumber(p.y()) + " " + factNumber(p.z());
}

std::string factVector(const qxGeo::vector3d& v) {
    return factNumber(v.x()) + " " + factNumber(v.y()) + " " + factNumber(v.z());
}

} // namespace calvora
