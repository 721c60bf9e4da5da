// Flat interfaces answer with status codes: work whose containers run out of
// memory ends with the code of its stage instead of an exception.
#pragma once

#include <new>

// Runs work; std::bad_alloc becomes `throw code` (an int, caught at the export).
template <class F>
void codeOnExhaustion(int code, F&& work)
{
    try {
        work();
    } catch (const std::bad_alloc&) {
        throw code;
    }
}
