/*
 * Runs the viewer as a process of its own, either opened on a job file or in batch mode, where
 * exit code 0 means success. Both ways ask for the program's path at each start, so a changed
 * setting counts from the next one. The settings are shared by all callers and guarded by one
 * lock; an empty one stands for the default beside this library.
 */
#include "qxMill/lumetra.h"
#include <mutex>
#include "qx/process.h"

namespace qxmill {

namespace {

std::mutex settingsLock;
qx::file viewerSetting;
qx::directory machineSetting;

qx::directory besideThisLibrary() {
    qx::directory d;
    // The empty module name is tried only when the first lookup fails.
    if (!qx::getModulePath(u"qxMill", d)) qx::getModulePath(qx::string(), d);
    return d;
}

void send(qx::iMessageTarget* target, qx::locString& msg) {
    if (target) target->sendMessage(100, 2, msg.string().c_str());
}

} // namespace

// Setting an empty file brings the default back.
void setViewerProgram(const qx::file& program) {
    std::lock_guard<std::mutex> l(settingsLock);
    viewerSetting = program;
}

qx::file viewerProgram() {
    {
        // Held only while the setting is copied; the default is worked out after the lock is
        // released.
        std::lock_guard<std::mutex> l(settingsLock);
        if (!viewerSetting.empty()) return viewerSetting;
    }
    return qx::file(besideThisLibrary(), u"fakeLumetra");
}

void setMachineFolder(const qx::directory& folder) {
    std::lock_guard<std::mutex> l(settingsLock);
    machineSetting = folder;
}

qx::directory machineFolder() {
    {
        std::lock_guard<std::mutex> l(settingsLock);
        if (!machineSetting.empty()) return machineSetting;
    }
    return qx::directory(besideThisLibrary().fullName(), u"Mdf");
}

bool startLumetra(const qx::file& lx, bool waitUntilClosed) {
    qx::processHandle h;
    // The viewer's exit code is not looked at here, unlike in the batch run.
    return qx::startProcess(viewerProgram().fullName(), {lx.fullName()}, waitUntilClosed ? qx::SP_WAIT : 0, &h,
                            qx::directory(lx.name().path()));
}

bool doLumetraLxPostprocessing(const qx::file& lx, const qx::string& language, qx::iMessageTarget* target) {
    qx::file viewer = viewerProgram();
    std::vector<qx::string> args{u"--batch", lx.fullName(), u"--language", language};
    qx::processHandle h;
    if (!qx::startProcess(viewer.fullName(), args, qx::SP_WAIT, &h, qx::directory(lx.name().path()))) {
        qx::locString msg(u"Msg_EStartProcess2", u"Error starting process [Cmdline]!");
        qx::string cmd = viewer.fullName();
        // Joined with plain spaces for the message only; the process got its arguments as a list.
        for (auto& a : args) cmd += u" " + a;
        msg.params().set(u"Cmdline", cmd);
        send(target, msg);
        return false;
    }
    // Starts as a failure, so a code that is never filled in does not pass for success.
    long code = -1;
    qx::getExitCodeProcess(h, &code);
    if (code == 0) return true;
    qx::locString msg(u"Msg_ELumetraPostprocessing", u"Lumetra postprocessing of [File] failed with exit code [Code]");
    msg.params().set(u"File", lx.fullName());
    msg.params().set(u"Code", static_cast<long long>(code));
    send(target, msg);
    return false;
}

} // namespace qxmill
