// Numbers as C's "%lf" and "%d" print them in the C locale, whatever locale the process runs in.
#pragma once
#include <charconv>
#include <cstdint>
#include <string>

namespace qxdental {

inline void appendFixed(std::string& out, double v)
{
    char buf[400];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, 6);
    out.append(buf, r.ptr);
}

inline void appendInt(std::string& out, int32_t v)
{
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

// Writes text to a UTF-8 path; false when the file cannot be opened or written.
bool writeTextFile(const std::string& path, const std::string& text);

} // namespace qxdental
