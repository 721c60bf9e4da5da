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

// Stores the job's "*ORIG_O" .. "*ORIG_Z" into the last job's section as read back by
// readJobPlacement: a value the job lacks becomes "0 0 0", never the one before it.
void storeJobOrigin(const qx::configSet& job, qx::configSet& lastncs);

// The INI file's sections; none when it does not exist.
qx::configStructure readIniIfExists(const qx::file& f);

} // namespace ncout
