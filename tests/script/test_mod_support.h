// Helpers of the built-in module tests: run a statement text in a context, read the typed
// result, and see how a parse or a run fails.
#pragma once
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include "testModule.h"

namespace modtest {

using scripttest::u16;
using scripttest::u8;

// Parses and runs text into result (which may hold a value already).
inline void runInto(const std::string& text, qx::script::codecontext& context, qx::genericValue& result) {
    scripttest::stmtPtr s = scripttest::parse(text.c_str());
    ASSERT_TRUE(s) << text;
    s->exec(context, result);
}

inline qx::genericValue run(const std::string& text, qx::script::codecontext& context) {
    qx::genericValue result;
    runInto(text, context, result);
    return result;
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
inline std::string failure(const std::function<void()>& f) {
    try {
        f();
    } catch (const qx::exception& e) {
        std::string all;
        for (const qx::string& link : e.chain()) all += (all.empty() ? "" : " | ") + u8(link);
        return all;
    } catch (const qx::string& s) {
        return "thrown text: " + u8(s);
    }
    return "<no exception>";
}

// The run's failure text (result may hold a value that must survive the failure).
inline std::string runFailure(const std::string& text, qx::script::codecontext& context, qx::genericValue& result) {
    return failure([&] {
        scripttest::stmtPtr s = scripttest::parse(text.c_str());
        if (s) s->exec(context, result);
    });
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
