// Helpers of the built-in module tests: run a statement text in a context, read the typed
// result, and see how a parse or a run fails.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "qx/file.h"
#include "testModule.h"

namespace modtest {

using scripttest::u16;
using scripttest::u8;

using scripttest::execFailure;
using scripttest::runInto;

inline qx::genericValue run(const std::string& text, qx::script::codecontext& context) {
    return scripttest::runIn(context, text);
}

inline qx::genericValue run(const std::string& text) {
    qx::script::scriptcontext context;
    return run(text, context);
}

template <class T>
T as(const qx::genericValue& v) {
    T out{};
    EXPECT_TRUE(v.getValue(out)) << "value of type " << v.type().name();
    return out;
}

inline std::string text(const qx::genericValue& v) {
    qx::string s;
    return v.getValue(s) ? u8(s) : std::string("<no text>");
}

// Every link of the failure's chain, outermost first, joined by " | ".
inline std::string failure(const std::function<void()>& f) { return scripttest::joined(scripttest::chainOf(f)); }

// The run's failure text (result may hold a value that must survive the failure).
inline std::string runFailure(const std::string& text, qx::script::codecontext& context, qx::genericValue& result) {
    return failure([&] { runInto(text, context, result); });
}

// A failing run leaves a result that already holds a value as it was.
inline void expectFailureKeepsResult(const std::string& script, const std::string& message,
                                     qx::script::codecontext& context) {
    qx::genericValue result(qx::string(u"kept"));
    EXPECT_EQ(runFailure(script, context, result), execFailure(script, message));
    EXPECT_EQ(text(result), "kept");
}

inline std::string runFailure(const std::string& text) {
    qx::script::scriptcontext context;
    qx::genericValue result;
    return runFailure(text, context, result);
}

// The parse failure of text; diagnostics of creation functions are collected, not printed.
inline std::string parseFailure(const std::string& text) {
    scripttest::quietAsserts quiet;
    return failure([&] { scripttest::parse(text.c_str()); });
}

inline void setVar(qx::script::codecontext& context, const char* name, const qx::genericValue& value) {
    context.createVariable(qx::scString(u16(name)), value);
}

} // namespace modtest
