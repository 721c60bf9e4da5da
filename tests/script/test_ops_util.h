// Helpers of the operator and variable tests: run a text, show a value with its type, catch
// the failure chain.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include "qx/datetime.h"
#include "testModule.h"

namespace opstest {

using qx::script::scriptcontext;

// Runs the text in the given run (or a fresh one) and hands back the statement's result.
inline qx::genericValue run(const std::string& text, scriptcontext* context = nullptr,
                            qx::genericValue result = qx::genericValue()) {
    scriptcontext own;
    scriptcontext& c = context ? *context : own;
    scripttest::runInto(text, c, result);
    // A return leaves "#return#" behind, which would stop the next block run in this context.
    c.deleteParameter(scriptcontext::returnparam());
    return result;
}

// "type:text" of a value, "empty" for none.
inline std::string show(const qx::genericValue& v) {
    if (v.isEmpty()) return "empty";
    const char* type = v.is<bool>()                 ? "bool"
                       : v.is<int16_t>()            ? "short"
                       : v.is<int32_t>()            ? "int"
                       : v.is<qx::long32>()         ? "long"
                       : v.is<uint16_t>()           ? "ushort"
                       : v.is<uint32_t>()           ? "uint"
                       : v.is<qx::ulong32>()        ? "ulong"
                       : v.is<float>()              ? "float"
                       : v.is<double>()             ? "double"
                       : v.is<qx::string>()         ? "string"
                       : v.is<qx::date>()           ? "date"
                       : v.is<qx::time>()           ? "time"
                       : v.is<qx::timestamp>()      ? "timestamp"
                       : v.is<qx::genericArray>()   ? "array"
                                                    : "other";
    qx::string text;
    if (!v.getValue(text)) return std::string(type) + ":?";
    return std::string(type) + ":" + scripttest::u8(text);
}

inline std::string showRun(const std::string& text, scriptcontext* context = nullptr) {
    return show(run(text, context));
}

using scripttest::chainOf;

// The innermost text of a failing run (the operator's own message).
inline std::string failureOf(const std::string& text, scriptcontext* context = nullptr) {
    const std::vector<std::string> chain = chainOf([&] { run(text, context); });
    return chain.back();
}

using scripttest::execFailure;

} // namespace opstest
