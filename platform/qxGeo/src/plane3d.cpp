/*
 * Builds a plane from a point and a normal, refusing a null normal.
 */
#include "qxGeo/plane3d.h"
#include "qx/exception.h"

namespace qxGeo {

plane3d::plane3d(const point3d& origin, const vector3d& normal) : mOrigin(origin), mNormal(normal) {
    if (!mNormal.normIt()) throw qx::unexpectedErrorException(u"%s", u"plane with a null normal");
}

} // namespace qxGeo
