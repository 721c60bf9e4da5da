// Number options: "nan" and "inf" are wrong usage like any other bad value, not input for a
// computation.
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

} // namespace calvora
