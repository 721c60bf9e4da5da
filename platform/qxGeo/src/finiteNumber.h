// One number token of a text format: decimal or exponent form, an optional leading "+".
#pragma once
#include <charconv>
#include <cmath>
#include <string_view>

namespace qxGeo::detail {

// The finite number that starts at b, and where it ends; null when there is none.
inline const char* scanFiniteNumber(const char* b, const char* e, double& v) {
    if (e - b > 1 && b[0] == '+' && b[1] != '-' && b[1] != '+') ++b;
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && std::isfinite(v) ? r.ptr : nullptr;
}

// False for anything but a whole finite number.
inline bool readFiniteNumber(std::string_view tok, double& v) {
    const char* e = tok.data() + tok.size();
    return scanFiniteNumber(tok.data(), e, v) == e;
}

} // namespace qxGeo::detail
