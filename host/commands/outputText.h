// Text the host prints for others to read line by line.
#pragma once
#include <cstdio>
#include <string>
#include <string_view>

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

// One "key: value" line on standard output, whatever line breaks the value (a file name, a
// text of the job) holds.
inline void printFact(const char* key, const std::string& value) {
    std::printf("%s: %s\n", key, oneLine(value).c_str());
}

} // namespace calvora
