// The host's overlay scripts for "calvora nc run --overlay DIR": "<name>.qxs" from DIR.
#pragma once
#include "qx/file.h"

namespace calvora {

// From now on overlay-script calls run "<name>.qxs" of folder through the script engine, with
// the arguments as parameters "arg0", "arg1"..., and answer the script's return value. A
// missing script is not run; a failing one is reported on standard error, counts as not run and
// makes the run end with 1.
void useOverlayFolder(const qx::directory& folder);

// Whether an overlay script failed: the plug-in went on without the answer it asked for.
bool overlayScriptFailed();

} // namespace calvora
