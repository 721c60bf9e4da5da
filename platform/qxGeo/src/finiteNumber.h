// One number token of a text format: decimal or exponent form, an optional leading "+".
#pragma once
#include <charconv>
#include <cmath>
#include <string_view>

namespace qxGeo::detail {

// False for anything but a whole finite number.
inline bool readFiniteNumber(std::string_view tok, double& v) {
    const char* b = tok.data();
    const char* e = b + tok.size();
    if (tok.size() > 1 && tok[0] == '+' && tok[1] != '-' && tok[1] != '+') ++b;
    const auto r = std::from_chars(b, e, v);
    return r.ec == std::errc() && r.ptr == e && std::isfinite(v);
}

} // namespace qxGeo::detail
