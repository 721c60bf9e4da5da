#include "ncOutput/jobPlacement.h"

namespace ncout {

jobPlacement readJobPlacement(const qx::configSet& values) {
    qxGeo::point3d origin;
    qxGeo::vector3d x, y, z;
    values.getValue(u"*ORIG_O", origin);
    values.getValue(u"*ORIG_X", x);
    values.getValue(u"*ORIG_Y", y);
    values.getValue(u"*ORIG_Z", z);
    jobPlacement p;
    p.matrix.setCoordSystem(origin, x, y, z);
    values.getValue(u"*WKZNUMMER", p.tool);
    return p;
}

qx::configStructure readIniIfExists(const qx::file& f) {
    qx::configStructure s;
    if (f.exists()) qx::iniFileReader(f).read(s);
    return s;
}

} // namespace ncout
