// The viewer program and its post-processing.
#pragma once
#include "qx/file.h"
#include "qx/messageTarget.h"
#include "qxMill/qxMillApi.h"

namespace qxmill {

// Where the viewer program and the machine definitions are. Defaults: "fakeLumetra" and the
// folder "Mdf" beside this library.
QXMILL_API void setViewerProgram(const qx::file& program);
QXMILL_API qx::file viewerProgram();
QXMILL_API void setMachineFolder(const qx::directory& folder);
QXMILL_API qx::directory machineFolder();

// Opens the viewer on the job file: argv "lx". waitUntilClosed: returns after the viewer ended.
QXMILL_API bool startLumetra(const qx::file& lx, bool waitUntilClosed);
// Post-processes the job file: argv "--batch lx --language L", waited for. False, with a message
// (100/2) to the target when there is one, when the viewer cannot be started or fails.
QXMILL_API bool doLumetraLxPostprocessing(const qx::file& lx, const qx::string& language, qx::iMessageTarget* target);

} // namespace qxmill
