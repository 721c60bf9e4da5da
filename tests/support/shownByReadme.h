// A name as a failure line of calvora shows it, by the rule the README gives: more than 243
// characters keep their first 60 and last 180 with "..." between; a line break is shown as "\n"
// and a byte that is no UTF-8 as U+FFFD. For names that are ASCII apart from such bytes.
#pragma once
#include <string>

inline std::string shownAsReadmeSays(const std::string& name) {
    std::string kept = name;
    if (name.size() > 243) kept = name.substr(0, 60) + "..." + name.substr(name.size() - 180);
    std::string shown;
    for (const char c : kept) {
        if (c == '\n') shown += "\\n";
        else if (static_cast<unsigned char>(c) >= 0x80) shown += "\uFFFD";
        else shown += c;
    }
    return shown;
}
