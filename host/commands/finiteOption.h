// Number options: "nan" and "inf" are wrong usage like any other bad value, not input for a
// computation, and an empty word is no number.
#pragma once
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

namespace calvora {

inline CLI::Validator finiteNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double v = 0;
            if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v)) return "expected a finite number, not " + text;
            return {};
        },
        "");
}

// The option parser takes an empty word for an integer option as 0; "--part ''" would quietly
// mean part 0. It also reads a leading 0 as octal ("--extended-types 015" gave type 13), so
// such zeros are dropped before it converts: a whole number here is decimal. Give it with
// ->transform(), which keeps the changed text.
inline CLI::Validator wholeNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            const std::string given = text;
            size_t at = std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size());
            if (at < text.size() && (text[at] == '+' || text[at] == '-')) ++at;
            size_t end = at;
            while (end + 1 < text.size() && text[end] == '0' && text[end + 1] >= '0' && text[end + 1] <= '9') ++end;
            text.erase(at, end - at);
            long long v = 0;
            if (!CLI::detail::lexical_cast(text, v)) return "expected a whole number, not \"" + given + "\"";
            return {};
        },
        "");
}

// Bounds said as a person writes them ("0 to 1e+300", "above 0", "0 or more"), not as the option
// parser would (a 300-digit number).
inline std::string rangeText(double low, double high, bool lowAllowed = true) {
    char text[64];
    if (high == DBL_MAX) std::snprintf(text, sizeof text, lowAllowed ? "%g or more" : "above %g", low);
    else std::snprintf(text, sizeof text, "%g to %g", low, high);
    return text;
}

// "GIVEN is not allowed: BOUNDS" when v, read from the words given, lies outside the bounds;
// else empty.
inline std::string outOfRange(const std::string& given, double v, double low, double high, bool lowAllowed = true) {
    if (v >= low && v <= high && (lowAllowed || v != low)) return {};
    return given + " is not allowed: " + rangeText(low, high, lowAllowed);
}

// A number option with bounds. Give it after finiteNumber() (or wholeNumber()).
inline CLI::Validator numberRange(double low, double high, bool lowAllowed = true) {
    return CLI::Validator(
        [low, high, lowAllowed](std::string& given) -> std::string {
            double v = 0;
            if (!CLI::detail::lexical_cast(given, v)) return {};
            return outOfRange(given, v, low, high, lowAllowed);
        },
        "");
}

} // namespace calvora
