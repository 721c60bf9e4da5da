// The boundary of every plug-in operation: nothing but a message and the fallback result
// leaves it.
#pragma once
#include <exception>
#include <new>
#include "qx/exception.h"
#include "qx/messageTarget.h"

namespace ncout {

void reportUnexpected(qx::iMessageTarget* target, const char* detail);
void reportException(qx::iMessageTarget* target, const qx::exception& e);

template <class R, class F>
R guarded(qx::iMessageTarget* target, R fallback, F&& body) noexcept {
    try {
        return body();
    } catch (const qx::exception& e) {
        try { reportException(target, e); } catch (...) {}
    } catch (const std::exception& e) {
        try { reportUnexpected(target, e.what()); } catch (...) {}
    } catch (...) {
        try { reportUnexpected(target, "unknown exception"); } catch (...) {}
    }
    return fallback;
}

template <class F>
void guardedVoid(qx::iMessageTarget* target, F&& body) noexcept {
    guarded(target, 0, [&] { body(); return 0; });
}

} // namespace ncout
