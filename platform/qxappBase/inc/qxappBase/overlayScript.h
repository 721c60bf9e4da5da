// Overlay scripts: named scripts of the application's configuration that the host runs.
#pragma once
#include <vector>
#include "qx/genericValue.h"
#include "qxappBase/qxappBaseApi.h"

namespace qxAppBase {

// Runs the script called name with args; true when it ran, its value in result.
using overlayScriptHandler = bool (*)(const qx::string& name, const std::vector<qx::genericValue>& args,
                                      qx::genericValue& result);
// The host plugs in how scripts are found and run; null: no overlay scripts. Returns the
// previous handler.
QXAPPBASE_API overlayScriptHandler setOverlayScriptHandler(overlayScriptHandler handler);

// False without a handler, or when the script did not run. showErrors is accepted for the
// callers' sake; the handler reports failures its own way.
QXAPPBASE_API bool callOverlayScript(const qx::string& name, const std::vector<qx::genericValue>& args,
                                     qx::genericValue& result, bool showErrors);

} // namespace qxAppBase
