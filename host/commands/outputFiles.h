// Commands that write two files: the two names must not lead to one file. The second write would
// replace the first without a word, and the command would still end as done. And a write that
// failed said on one line with its reason.
#pragma once
#include <CLI/CLI.hpp>
#include <filesystem>
#include <string>
#include <system_error>
#include "qx/exception.h"
#include "qx/file.h"

namespace calvora {

namespace detail {

// The folder entry a write replaces: the name folded as the writers fold it, its folder as the
// system finds it (links followed). Each write replaces the entry itself, not what a link there
// points to, so only the last part is taken as it stands.
inline std::filesystem::path writtenEntry(const std::string& name) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folded = qx::file(qx::string::fromUtf8(name)).utf8();
    const fs::path full = fs::absolute(folded, ec).lexically_normal();
    const fs::path folder = fs::weakly_canonical(full.parent_path(), ec);
    return (ec ? full.parent_path() : folder) / full.filename();
}

} // namespace detail

// Wrong usage when both options are given and name one file.
inline void distinctOutputs(const std::string& a, const char* aOption, const std::string& b, const char* bOption) {
    if (a.empty() || b.empty() || detail::writtenEntry(a) != detail::writtenEntry(b)) return;
    throw CLI::ValidationError(std::string(aOption) + " and " + bOption + " name the same file: " + b);
}

// What failed and why, each cause after a colon: "Error writing file out.stl: No space left on
// device". The first link alone would drop the system's reason.
inline std::string failureLine(const qx::exception& e) {
    std::string line;
    for (const qx::string& text : e.chain()) line += (line.empty() ? "" : ": ") + text.toUtf8();
    return line;
}

} // namespace calvora
