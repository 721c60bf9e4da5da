// Options that pick from a fixed set: a value outside it means nothing to the library, which
// would keep nothing or fail only after its work. Refused as wrong usage, saying what is allowed.
#pragma once
#include <CLI/CLI.hpp>
#include <string>
#include <vector>
#include "closeNames.h"

namespace calvora {

// Letters of `allowed` (one to `most` of them): "--classes ir", "--region-filter i-".
inline CLI::Validator lettersOf(const std::string& allowed, size_t most = std::string::npos) {
    std::string said;
    for (const char c : allowed) said += std::string(said.empty() ? "" : ", ") + c;
    said = (most == 2 ? "one or two of " : "letters of ") + said;
    return CLI::Validator(
        [allowed, most, said](std::string& given) -> std::string {
            if (given.empty() || given.size() > most || given.find_first_not_of(allowed) != std::string::npos)
                return "\"" + shownName(given) + "\" is not allowed: " + said;
            return {};
        },
        "");
}

// One word of `words`, exactly as written: "--device-types cpu", "features prep".
inline CLI::Validator oneOf(const std::vector<std::string>& words) {
    std::string said;
    for (const std::string& w : words) said += (said.empty() ? "one of " : ", ") + w;
    return CLI::Validator(
        [words, said](std::string& given) -> std::string {
            for (const std::string& w : words)
                if (given == w) return {};
            return "\"" + shownName(given) + "\" is not allowed: " + said;
        },
        "");
}

// A name of `names` (found ignoring case), as an option value or one piece of a list.
inline std::string nameNotIn(const char* kind, const std::string& given, const std::vector<std::string>& names) {
    for (const std::string& n : names)
        if (CLI::detail::to_lower(n) == CLI::detail::to_lower(given)) return {};
    std::string all;
    for (const std::string& n : names) all += (all.empty() ? "" : ", ") + n;
    return unknownName(kind, given, names) + " (allowed: " + all + ")";
}

} // namespace calvora
