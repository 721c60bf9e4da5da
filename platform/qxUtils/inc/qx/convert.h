// dtconvert: one value into another type through the registry of conversions (the scalar
// rules are in src/convert.cpp: texts with blanks around, decimal and exponent forms, "inf"
// and "nan" for floating targets). flags are the maker's and change nothing here.
#pragma once
#include "qx/genericValue.h"

namespace qx {

// False, out untouched or partly written as the conversion left it, when source does not
// convert; callers that need a defined value on failure set out beforehand.
template <class T, class S>
bool dtconvert(T& out, const S& source, int flags = 0) {
    (void)flags;
    return typeconvert::typeConversionManager::instance()->convert(out, source);
}

} // namespace qx
