// A word the command line does not know: named, with the names it was likely meant as.
#pragma once
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>
#include "shownName.h"

namespace calvora {

namespace detail {

// Edits from one word to the other, a swap of neighbours counting as one; case does not count,
// so "-v" is nearest to "-V".
inline size_t editsBetween(std::string_view a, std::string_view b) {
    const auto same = [](char x, char y) { return std::tolower((unsigned char)x) == std::tolower((unsigned char)y); };
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            if (i > 1 && j > 1 && same(a[i - 1], b[j - 2]) && same(a[i - 2], b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

} // namespace detail

// The names nearest to `word`, when they are near enough to be a slip: one edit per three
// letters, and never every letter (leading dashes do not count as letters).
inline std::vector<std::string> closeNames(const std::string& word, const std::vector<std::string>& names) {
    const size_t letters = word.size() - std::min(word.find_first_not_of('-'), word.size());
    const size_t most = std::min(std::max<size_t>(1, letters / 3), letters ? letters - 1 : 0);
    // Started one past the most, a name that far was offered as well ("--weld": "did you mean
    // '--help'?"). A name given twice (every command has "--help") is offered once.
    std::vector<std::string> best;
    size_t nearest = most;
    for (const std::string& name : names) {
        // Never nearer than the lengths differ: a word of 100,000 letters costs nothing per name.
        if (std::max(word.size(), name.size()) - std::min(word.size(), name.size()) > nearest) continue;
        const size_t d = detail::editsBetween(word, name);
        if (d > nearest) continue;
        if (d < nearest) best.clear(), nearest = d;
        if (std::find(best.begin(), best.end(), name) == best.end()) best.push_back(name);
    }
    return best;
}

// "unknown KIND 'WORD'", and "; did you mean 'A' or 'B'?" when names are close.
inline std::string unknownName(const char* kind, const std::string& word, const std::vector<std::string>& names) {
    std::string text = std::string("unknown ") + kind + " '" + shownName(word) + "'";
    const std::vector<std::string> close = closeNames(word, names);
    for (size_t i = 0; i < close.size(); ++i)
        text += (i == 0 ? "; did you mean '" : "' or '") + close[i];
    return close.empty() ? text : text + "'?";
}

} // namespace calvora
