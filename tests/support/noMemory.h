// For test programs of their own: replaces operator new so that a test can make every
// allocation fail for a while (noMemory = true). Include it in exactly one source of the
// program; every other test program keeps the sanitizer's own operator new.
#pragma once
#include <atomic>
#include <cstdlib>
#include <new>

namespace testSupport {
inline std::atomic<bool> noMemory{false};
} // namespace testSupport

// Optimised builds see std::free on memory from operator new and warn; this operator new is
// malloc itself.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    if (testSupport::noMemory.load()) throw std::bad_alloc();
    if (void* p = std::malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop
