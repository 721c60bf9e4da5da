// Text the host prints for others to read line by line.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>
#include "qx/string.h"

namespace calvora {

// The value on one line: a line break inside it is written as a backslash and "n" or "r";
// printed as it is, it would end the line and the rest would read as a line of its own.
inline std::string oneLine(std::string_view value) {
    std::string out;
    out.reserve(value.size());
    for (const char c : value) {
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// The text as a failure line shows it: on one line (oneLine), and each byte that is no part of
// UTF-8 text (a name from the system) as U+FFFD, so that what reads the line gets text.
inline std::string shownLine(std::string_view text) {
    return qx::string::fromMBCtoWC(oneLine(text)).toUtf8();
}

// One "key: value" line of text on standard output, whatever line breaks or stray bytes the value
// (a file name, a text of the job) holds.
inline void printFact(const char* key, const std::string& value) {
    std::printf("%s: %s\n", key, shownLine(value).c_str());
}

} // namespace calvora
