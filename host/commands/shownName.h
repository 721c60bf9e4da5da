// A file or folder name as a failure line shows it. A long one keeps its start and its end, the
// middle cut out: its last parts say most, and the reason after it is never cut.
#pragma once
#include <string>
#include <string_view>
#include "qx/string.h"
#include "qx/systemName.h"

namespace calvora {

// Characters kept of a longer name: the first and the last, with "..." between.
constexpr size_t kShownNameHead = 60, kShownNameTail = 180;

namespace detail {
inline bool highHalf(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
inline bool lowHalf(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }
// Whether name[at] is the second half of a pair: counted with the first as one character.
inline bool pairEnd(const qx::string& name, size_t at) { return at > 0 && lowHalf(name[at]) && highHalf(name[at - 1]); }
} // namespace detail

// A name as the utility layer holds it (a byte of the system's name that is no UTF-8 is one
// character), counted in characters.
inline qx::string shortName(const qx::string& name) {
    size_t characters = 0;
    for (size_t i = 0; i < name.size(); ++i) characters += !detail::pairEnd(name, i);
    if (characters <= kShownNameHead + 3 + kShownNameTail) return name;
    size_t head = 0, tail = name.size();
    for (size_t k = 0; k < kShownNameHead; ++k) head += detail::pairEnd(name, head + 1) ? 2 : 1;
    for (size_t k = 0; k < kShownNameTail; ++k) tail -= detail::pairEnd(name, tail - 1) ? 2 : 1;
    return qx::string(name, 0, head) + u"..." + qx::string(name, tail);
}

// A name as the system holds it (bytes, as given on the command line or read from a file): the
// bytes of its short form, the same bytes where it is short enough.
inline std::string shownName(std::string_view name) {
    return qx::nameToSystem(shortName(qx::nameFromSystem(name)));
}

// Every place in `text` where `name` stands, given as its short form.
inline std::string withShownName(std::string text, std::string_view name) {
    const std::string shown = shownName(name);
    if (name.empty() || shown == name) return text;
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + shown.size()))
        text.replace(at, name.size(), shown);
    return text;
}

} // namespace calvora
