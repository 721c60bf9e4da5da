// Runs arbitrary script text after a fixed preamble that gives it arrays, maps and values to
// work on. Inputs that fuzz_guard.h names are left out. Anything but the engine's own exceptions or a script's message,
// a crash, a leak or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "fuzz_guard.h"
#include "qx/system.h"
#include "qxScript/qxScript.h"

namespace {
void quiet(const qx::string&) {}
int answer(void*, const qx::string&, const qx::string&, int) { return 6; }

const char16_t kPreamble[] =
    u"createvar(a, createarray()); addtoarray(a, \"1\"); addtoarray(a, \"x\");"
    u"createvar(m, createmap<int>()); insertintomap<int>(m, \"1\", \"one\");"
    u"createvar(s, createmap<string>()); createvar(e); createvar(t, \"true\");";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool init = (qx::setAssertHandler(&quiet), qx::setMessageBoxHandler(&answer), true);
    (void)init;
    qx::string body;
    try {
        body = qx::string::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const qx::exception&) {
        return -1;
    }
    if (fuzzguard::skipInput(body)) return -1;
    const qx::string text = qx::string(u"{") + kPreamble + body + u"}";

    qx::script::statement* s = nullptr;
    try {
        s = qx::script::statement::createFrom(text, 0);
    } catch (const qx::exception&) {
        return 0;
    }
    if (!s) return 0;
    {
        qx::script::scriptcontext context;
        context.setGlobalContextVariable(qx::scString(u"scriptbasepath"), qx::genericValue(qx::string(u"/nonexistent")));
        context.setParameter(qx::scString(u"p"), qx::genericValue(qx::string(u"1")));
        try {
            qx::genericValue result;
            s->exec(context, result);
            qx::script::statement* c = s->clone();
            c->exec(context, result);
            c->destroy();
        } catch (const qx::exception&) {
        } catch (const qx::string&) {
        }
    }
    s->destroy();
    return 0;
}
