// Number options: "nan" and "inf" are wrong usage like any other bad value, not input for a
// computation, and an empty word is no number.
#pragma once
#include <CLI/CLI.hpp>
#include <cmath>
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
// mean part 0.
inline CLI::Validator wholeNumber() {
    return CLI::Validator(
        [](std::string& text) -> std::string {
            long long v = 0;
            if (!CLI::detail::lexical_cast(text, v)) return "expected a whole number, not \"" + text + "\"";
            return {};
        },
        "");
}

} // namespace calvora
