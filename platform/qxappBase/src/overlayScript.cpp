/*
 * Holds one process-wide handler in an atomic pointer and forwards script calls to it.
 */
#include "qxappBase/overlayScript.h"
#include <atomic>

namespace qxAppBase {

namespace {
std::atomic<overlayScriptHandler> handler{nullptr};
} // namespace

overlayScriptHandler setOverlayScriptHandler(overlayScriptHandler h) { return handler.exchange(h); }

bool callOverlayScript(const qx::string& name, const std::vector<qx::genericValue>& args, qx::genericValue& result,
                       bool) {
    // Loaded once, so a handler swapped out meanwhile cannot turn null between the check and the
    // call.
    overlayScriptHandler h = handler.load();
    if (!h) return false;
    return h(name, args, result);
}

} // namespace qxAppBase
