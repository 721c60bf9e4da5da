// A job's coordinate system and tool as the viewer job file's neighbours compare them, and the
// calculation folder's small INI files that carry them from job to job.
#pragma once
#include "qx/config.h"
#include "qxGeo/matrix3d.h"

namespace ncout {

struct jobPlacement {
    qxGeo::matrix3d matrix;
    unsigned tool = 0;
};

// "*ORIG_O" .. "*ORIG_Z" and "*WKZNUMMER"; missing values stay at their defaults.
jobPlacement readJobPlacement(const qx::configSet& values);

// The INI file's sections; none when it does not exist.
qx::configStructure readIniIfExists(const qx::file& f);

} // namespace ncout
