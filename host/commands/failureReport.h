// Every failure the host reports has one form, on standard error:
//   calvora: what failed: its cause: the cause's cause
// A library's messages are shown by their text, never by their key, and long texts (a whole
// failing script) are cut so the line stays readable.
#pragma once
#include <cstdio>
#include <exception>
#include <string>
#include <string_view>
#include "outputText.h"
#include "qx/exception.h"
#include "unreadableReason.h"

namespace calvora {

// A text of a few lines at most, as a report shows it: a parse error names the whole failing text.
constexpr size_t kReportedChars = 1000;

inline std::string reportableText(const qx::string& text) {
    if (text.size() <= kReportedChars) return text.toUtf8();
    qx::string cut(text, 0, kReportedChars);
    if (cut.back() >= 0xD800 && cut.back() <= 0xDBFF) cut.pop_back();  // no half of a pair
    return cut.toUtf8() + " ...";
}

// What failed and why, each cause after a colon: "Error writing file out.stl: No space left on
// device". The first link alone would drop the system's reason.
inline std::string failureLine(const qx::exception& e) {
    std::string line;
    for (const qx::string& text : e.chain()) line += (line.empty() ? "" : ": ") + reportableText(text);
    if (const std::string why = unreadableReason(e); !why.empty()) line += ": " + why;
    return line;
}

// "calvora: " and the line, on standard error; a line break inside it (a script's text) is
// written as "\n", so the report stays one line.
inline void reportFailure(std::string_view line) {
    std::string s = "calvora: ";
    s.append(oneLine(line));
    s += '\n';
    std::fwrite(s.data(), 1, s.size(), stderr);
}

inline void reportFailure(const qx::exception& e) { reportFailure(failureLine(e)); }

// A failure of any kind: a library's chain, or a standard exception's text.
inline void reportFailure(const std::exception& e) {
    if (const auto* qe = dynamic_cast<const qx::exception*>(&e)) return reportFailure(*qe);
    reportFailure(std::string_view(e.what()));
}

} // namespace calvora
