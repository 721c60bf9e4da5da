#include "overlayScripts.h"
#include "failureReport.h"
#include "inputFile.h"
#include "inputText.h"
#include "outputText.h"
#include <atomic>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include "qxScript/qxScript.h"
#include "qxappBase/overlayScript.h"

namespace calvora {

namespace {

qx::directory& folder() {
    static qx::directory d;
    return d;
}

// Plug-ins may ask from a worker thread.
std::atomic<bool> gFailed{false};

// A report of the run, not a failure of the command: the plug-in goes on without the answer.
// One call, so lines of scripts run at once stay whole.
void reportScript(const qx::file& script, const std::string& what) {
    std::fprintf(stderr, "%s\n", shownLine("overlay script " + script.utf8() + ": " + what).c_str());
}

bool runOverlay(const qx::string& name, const std::vector<qx::genericValue>& args, qx::genericValue& result) {
    // A name is one file of the folder, never a path out of it.
    if (name.empty() || name.find_first_of(u"/\\") != qx::string::npos || name == u"." || name == u"..") return false;
    const qx::file script(folder(), name + u".qxs");
    if (!script.exists()) return false;
    try {
        requireInput(script.utf8());
        const std::vector<unsigned char> bytes = script.readBytes();
        const std::string_view text =
            withoutByteOrderMark(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        std::unique_ptr<qx::script::statement, void (*)(qx::script::statement*)> stmt(
            qx::script::statement::createFrom(qx::string::fromUtf8(text), 0),
            [](qx::script::statement* s) { if (s) s->destroy(); });
        if (!stmt) {
            // Text that holds no statement is a fault of the script, not a missing one.
            if (text.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                reportScript(script, "no statement could be parsed");
                gFailed = true;
            }
            return false;
        }
        qx::script::scriptcontext context;
        context.setGlobalContextVariable(qx::scString(u"scriptbasepath"), qx::genericValue(folder().fullName()));
        for (size_t i = 0; i < args.size(); ++i)
            context.setParameter(qx::scString(u"arg" + qx::toString(static_cast<unsigned long long>(i))), args[i]);
        qx::genericValue ignored;
        stmt->exec(context, ignored);
        qx::sharedPtr<qx::genericValue> ret = context.parameterAddress(qx::script::scriptcontext::returnparam());
        result = ret ? *ret : qx::genericValue();
        return true;
    } catch (const qx::exception& e) {
        reportScript(script, failureLine(e));
    } catch (const std::exception& e) {
        reportScript(script, e.what());
    } catch (...) {
        reportScript(script, "failed");
    }
    gFailed = true;
    return false;
}

} // namespace

bool overlayScriptFailed() {
    return gFailed;
}

void useOverlayFolder(const qx::directory& dir) {
    folder() = dir;
    qxAppBase::setOverlayScriptHandler(&runOverlay);
}

} // namespace calvora
