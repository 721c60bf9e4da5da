// The host's overlay scripts for "calvora nc run --overlay DIR": "<name>.qxs" from DIR.
#pragma once
#include "qx/file.h"

namespace calvora {

// From now on overlay-script calls run "<name>.qxs" of folder through the script engine, with
// the arguments as parameters "arg0", "arg1"..., and answer the script's return value. A
// missing script is not run; a failing one is reported on standard error and counts as not run.
void useOverlayFolder(const qx::directory& folder);

} // namespace calvora
