// The flat libraries' status codes are their interface; each library names its codes in an enum
// class and keeps their texts in a table of this form, for callers to print beside the number.
#pragma once

#include <cstddef>
#include <cstdint>

namespace flatStatus {

struct named {
    int32_t code;
    const char* text;
};

// A run of codes from `high` down to `low` that share one text.
struct namedRange {
    int32_t high, low;
    const char* text;
};

inline constexpr const char* kUnknown = "unknown code";

template <size_t N>
constexpr const char* textOf(const named (&table)[N], int32_t code) {
    for (const named& n : table)
        if (n.code == code) return n.text;
    return kUnknown;
}

template <size_t N>
constexpr const char* textOf(const namedRange (&table)[N], int32_t code) {
    for (const namedRange& r : table)
        if (code <= r.high && code >= r.low) return r.text;
    return kUnknown;
}

} // namespace flatStatus
