/*
 * Runs an outside post-processor described by a call configuration and turns its exit code into
 * success or an error message. The file overload only reads the configuration and hands it on. The
 * other overload fills the command line, starts the process with the waiting flag set and then
 * fetches the exit code, of which only 0 is success.
 */
#include "ncOutput/customPostprocessor.h"
#include "ncOutput/messages.h"
#include "qx/process.h"

namespace ncout {

namespace {

void fill(qx::string& text, const customCallValues& v) {
    const std::pair<const char16_t*, const qx::string*> placeholders[] = {
        {u"[LX]", &v.lx}, {u"[OUTFOLDER]", &v.outFolder}, {u"[OUTNAME]", &v.outName}, {u"[OUTEXT]", &v.outExt}};
    for (auto& [token, value] : placeholders) text.replace(token, *value);
}

qx::string textOf(const qx::configSet& call, const char16_t* key) {
    qx::string v;
    call.getValue(key, v);
    return v;
}

} // namespace

std::vector<qx::string> customArguments(const qx::string& cmdline, const customCallValues& values) {
    // Splitting comes before filling, so a folder or name with blanks stays within one argument.
    std::vector<qx::string> args = qx::splitCommandLine(cmdline);
    for (qx::string& a : args) fill(a, values);
    return args;
}

int customStartFlags(const qx::configSet& call) {
    int hidden = 0;
    call.getValue(u"hidden", hidden);
    return hidden != 0 ? qx::SP_HIDDEN | qx::SP_WAIT : qx::SP_WAIT;
}

bool runCustomPostprocessor(const qx::configSet& call, const customCallValues& values, qx::iMessageTarget* target,
                            bool exitTextAfterFailedStart) {
    const qx::string program = textOf(call, u"program");
    const qx::string cmdline = textOf(call, u"cmdline");
    qx::processHandle process;
    // Stays -1 when nothing was started, so with exitTextAfterFailedStart the text under "msg_-1"
    // is sent after the start error.
    long exit = -1;
    if (program.empty() ||
        !qx::startProcess(program, customArguments(cmdline, values), customStartFlags(call), &process, qx::directory())) {
        qx::string shown = cmdline;
        fill(shown, values);
        sendError(target, u"Msg_EStartProcess2", u"Error starting process [Cmdline]!",
                  {{u"Cmdline", program + u" " + shown}});
        if (!exitTextAfterFailedStart) return false;
    } else {
        qx::getExitCodeProcess(process, &exit);
    }
    if (exit != 0) {
        // The configuration can hold a text per exit code: code 3 looks up "msg_3". Without one
        // the failure is only returned.
        const qx::string text = textOf(call, (u"msg_" + qx::toString(static_cast<long long>(exit))).c_str());
        if (!text.empty()) sendText(target, catUser, lvlError, text);
    }
    return exit == 0;
}

bool runCustomPostprocessor(const qx::file& callFile, const customCallValues& values, qx::iMessageTarget* target,
                            bool exitTextAfterFailedStart) {
    qx::configSet call;
    qx::pcfFileReader(callFile).read(call);
    return runCustomPostprocessor(call, values, target, exitTextAfterFailedStart);
}

} // namespace ncout
