// Number options: "nan" and "inf" are wrong usage like any other bad value, not input for a
// computation, and an empty word is no number.
#pragma once
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>
#include "shownName.h"

namespace calvora {

inline CLI::Validator finiteNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            double v = 0;
            if (!CLI::detail::lexical_cast(text, v) || !std::isfinite(v))
                return "expected a finite number, not " + shownName(text);
            return {};
        },
        "");
}

// A whole number as a person writes it: decimal digits, after a '-' for a negative one. The
// option parser's own reading took more and less than that: an empty word as 0, "0x1" and " 1"
// as 1, a leading 0 as octal ("--extended-types 015" gave type 13), and a number too large for
// the option in its own words ("Could not convert"). One reading for every whole-number value:
// "" when `given` is one from low to high (`said` tells that range, when it says more than the
// two numbers), else what is wrong.
inline std::string wholeNumberFault(const std::string& given, long long low, long long high, const std::string& said = {}) {
    const bool negative = given.starts_with('-');
    const std::string digits = given.substr(negative);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos)
        return "expected a whole number, not \"" + shownName(given) + "\"";
    // Past 19 digits (leading zeros aside) it is beyond every range here; below, it fits.
    const std::string significant = digits.substr(std::min(digits.find_first_not_of('0'), digits.size() - 1));
    bool inRange = false;
    if (significant.size() <= 19) {
        const unsigned long long m = std::stoull(significant);
        const auto size = [](long long x) { return x < 0 ? 0ULL - static_cast<unsigned long long>(x) : 0ULL; };
        if (m == 0) inRange = low <= 0 && high >= 0;
        else if (!negative) inRange = high > 0 && m <= static_cast<unsigned long long>(high) &&
                                      (low <= 0 || m >= static_cast<unsigned long long>(low));
        else inRange = low < 0 && m <= size(low) && (high >= 0 || m >= size(high));
    }
    if (inRange) return {};
    return shownName(given) + " is not allowed: " + (said.empty() ? std::to_string(low) + " to " + std::to_string(high) : said);
}

// The value of a whole-number text that wholeNumberFault takes.
inline long long wholeValue(const std::string& text) {
    return std::stoll(text, nullptr, 10);
}

// A whole-number option from low to high. Give it with ->transform(): the option parser then
// reads the number's plain digits, never a base of its own.
inline CLI::Validator wholeNumber(long long low, long long high, const std::string& said = {}) {
    return CLI::Validator(
        [low, high, said](std::string& text) -> std::string {
            if (std::string fault = wholeNumberFault(text, low, high, said); !fault.empty()) return fault;
            text = std::to_string(wholeValue(text));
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
    return shownName(given) + " is not allowed: " + rangeText(low, high, lowAllowed);
}

// A number option with bounds. Give it after finiteNumber().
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
