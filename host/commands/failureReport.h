// Every failure the host reports has one form, on standard error:
//   calvora: what failed: its cause: the cause's cause
// A library's messages are shown by their text, never by their key; long texts (a whole failing
// script) are cut, and long names shortened, so the line stays readable.
#pragma once
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <string_view>
#include "inputError.h"
#include "outputText.h"
#include "qx/exception.h"
#include "qx/systemName.h"
#include "shownName.h"
#include "unreadableReason.h"

namespace calvora {

// A text of a few lines at most, as a report shows it: a parse error names the whole failing text.
constexpr size_t kReportedChars = 1000;

// A text as a report shows it: cut after kReportedChars. The names in it go by their own bytes
// (nameToSystem): a "\" of a name is a "\" again.
inline std::string reportableText(qx::string text) {
    if (text.size() > kReportedChars) {
        text.resize(kReportedChars);
        if (text.back() >= 0xD800 && text.back() <= 0xDBFF) text.pop_back();  // no half of a pair
        text += u" ...";
    }
    return qx::nameToSystem(text);
}

// One link of a chain as a report shows it: a long file or folder name it holds is shortened in
// its middle, then the text as any other.
inline std::string reportableText(const qx::exception& link) {
    qx::string text = link.text();
    for (const char16_t* param : {u"File", u"Dir", u"Folder"})
        if (const qx::string* name = link.message().params().find(param); name && !name->empty())
            text.replace(*name, shortName(*name));
    return reportableText(std::move(text));
}

// What failed and why, each cause after a colon: "Error writing file out.stl: No space left on
// device". The first link alone would drop the system's reason.
inline std::string failureLine(const qx::exception& e) {
    std::string line;
    for (const qx::exception* link = &e; link; link = link->cause())
        line += (line.empty() ? "" : ": ") + reportableText(*link);
    if (const std::string why = unreadableReason(e); !why.empty()) line += ": " + why;
    return line;
}

// "calvora: " and the line, on standard error, as one line of text (shownLine): a line break
// inside it (a script's text, a name) is written as "\n".
inline void reportFailure(std::string_view line) {
    std::string s = "calvora: ";
    s.append(shownLine(line));
    s += '\n';
    std::fwrite(s.data(), 1, s.size(), stderr);
}

inline void reportFailure(const qx::exception& e) { reportFailure(failureLine(e)); }

// A bad input file of the host's own: "FILE:LINE: reason", or the mesh reader's own message
// (which names the file as every chain does).
inline std::string failureLine(const inputError& e) {
    if (e.isReaderMessage()) return e.reason();
    return shownName(e.file()) + ":" + std::to_string(e.line()) + ": " + e.reason();
}

// A failure of any kind: a library's chain, a bad input file, or a standard exception's text (the
// system's names in a file-system error shown short as well).
inline std::string failureLine(const std::exception& e) {
    if (const auto* qe = dynamic_cast<const qx::exception*>(&e)) return failureLine(*qe);
    if (const auto* ie = dynamic_cast<const inputError*>(&e)) return failureLine(*ie);
    std::string text = e.what();
    if (const auto* fe = dynamic_cast<const std::filesystem::filesystem_error*>(&e))
        text = withShownName(withShownName(std::move(text), fe->path1().native()), fe->path2().native());
    return text;
}

inline void reportFailure(const std::exception& e) { reportFailure(failureLine(e)); }

} // namespace calvora
