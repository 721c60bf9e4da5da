/*
 * Turns the origin, axes and tool number of a job's values into a placement, copies the origin
 * keys to another set, and reads ini files that may be missing.
 */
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

// All four keys are set each time, with zeros for a missing or empty one, so that no value of an
// earlier job stays behind in lastncs.
void storeJobOrigin(const qx::configSet& job, qx::configSet& lastncs) {
    for (const char16_t* key : {u"*ORIG_O", u"*ORIG_X", u"*ORIG_Y", u"*ORIG_Z"}) {
        qx::string v;
        if (!job.getValue(key, v) || v.empty()) v = u"0 0 0";
        lastncs.setValue(key, v);
    }
}

qx::configStructure readIniIfExists(const qx::file& f) {
    qx::configStructure s;
    // The reader looks for the file itself: asking before would look twice for every read.
    try {
        qx::iniFileReader(f).read(s);
    } catch (const qx::fileNotFoundException&) {
        return {};
    }
    return s;
}

} // namespace ncout
