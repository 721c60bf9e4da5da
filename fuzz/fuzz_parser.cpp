// Parses arbitrary text and runs what comes out, or finds the place where it does not parse;
// anything but the engine's own exceptions, a crash or a hang is a finding.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "fuzz_guard.h"
#include "qx/system.h"
#include "qxScript/qxScript.h"

namespace {
void quiet(const qx::string&) {}
int answer(void*, const qx::string&, const qx::string&, int) { return 6; }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool init = (qx::setAssertHandler(&quiet), qx::setMessageBoxHandler(&answer), true);
    (void)init;
    qx::string text;
    try {
        text = qx::string::fromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    } catch (const qx::exception&) {
        return -1;  // not UTF-8: not an input the engine can receive
    }
    if (fuzzguard::skipInput(text)) return -1;
    qx::script::statement* s = nullptr;
    const int flag = static_cast<int>(size % 4);
    try {
        s = qx::script::statement::createFrom(text, flag);
    } catch (const qx::exception&) {
        // The place of the failure, as calvora script tells it: found, or none, never a fault.
        (void)qx::script::findParsePlace(text, flag).describe();
        return 0;
    }
    if (!s) {
        (void)qx::script::findParsePlace(text, flag).describe();
        return 0;
    }
    {
        qx::script::scriptcontext context;
        context.setParameter(qx::scString(u"p"), qx::genericValue(qx::string(u"1")));
        try {
            qx::genericValue result;
            s->exec(context, result);
        } catch (const qx::exception&) {
        } catch (const qx::string&) {
        }
    }
    s->destroy();
    return 0;
}
