// Shared pieces of the host-object tests: contexts holding in-memory objects, running a
// script text, and the detail text of a failed run.
#pragma once
#include <gtest/gtest.h>
#include <string>
#include "qx/memoryObjects.h"
#include "qxScriptObject.h"
#include "testModule.h"

namespace objtest {

using qx::memoryObject;
using qx::script::objectRef;
using qx::script::scriptcontext;
using scripttest::u16;
using scripttest::u8;

inline objectRef ref(qx::intrface::unknown* o) { return objectRef(o); }
inline objectRef ref(const qx::refPtr<memoryObject>& o) {
    return objectRef(static_cast<qx::intrface::fieldaccess*>(o.get()));
}

// A parameter of the run.
template <class T>
void put(scriptcontext& run, const char16_t* name, T value) {
    run.setParameter(qx::scString(name), qx::genericValue(std::move(value)));
}

inline qx::genericValue runScript(scriptcontext& run, const char* text) { return scripttest::runIn(run, text); }

// The first detail text along the failure's chain; "" for a failure without one and
// "<ran>" when the script did not fail.
inline std::string failureOf(scriptcontext& run, const char* text) {
    try {
        runScript(run, text);
    } catch (const qx::exception& e) {
        for (const qx::exception* link = &e; link; link = link->cause()) {
            const qx::string* det = link->message().params().find(u"Det");
            if (det && det->size() >= 2) return u8(det->substr(1, det->size() - 2));
        }
        return "";
    }
    return "<ran>";
}

// The outermost message of a parse failure, or "<parsed>".
inline std::string parseFailureOf(const char* text) {
    scripttest::quietAsserts quiet;
    std::string made;
    const std::vector<std::string> chain =
        scripttest::chainOf([&] { made = scripttest::parse(text) ? "<parsed>" : "<none>"; });
    return made.empty() ? scripttest::joined(chain) : made;
}

template <class T>
T as(const qx::genericValue& v) {
    const T* p = v.ptr<T>();
    if (!p) throw std::runtime_error(std::string("value is not of the expected type: ") + v.type().name());
    return *p;
}

} // namespace objtest
