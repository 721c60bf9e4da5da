// The key to a drawing's colours, drawn inside the picture so that it travels with the file.
#pragma once
#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>
#include <string>

namespace calvora {

// One row of the key: the SVG style of its swatch and what that colour stands for. A line is
// drawn as a short stroke, an area as a small filled box.
struct legendEntry {
    enum shape { line, area };
    shape kind;
    const char* style;
    const char* text;
};

namespace detail {

inline std::string legendNumber(double v) {
    char b[32];
    return std::string(b, std::to_chars(b, b + sizeof b, v).ptr);
}

} // namespace detail

// The room the key takes beside a drawing with rows of the given height.
inline double legendWidth(std::span<const legendEntry> entries, double row) {
    size_t chars = 0;
    for (const legendEntry& e : entries) chars = std::max(chars, std::strlen(e.text));
    return row * (2.5 + 0.4 * double(chars));
}

// The key as SVG with its top left corner at (x, y); the text is 0.7 of a row high.
inline std::string svgLegend(std::span<const legendEntry> entries, double x, double y, double row) {
    using detail::legendNumber;
    std::string out = "<g font-family=\"sans-serif\" font-size=\"" + legendNumber(0.7 * row) + "\">\n";
    for (const legendEntry& e : entries) {
        const std::string mid = legendNumber(y + 0.5 * row);
        if (e.kind == legendEntry::line)
            out += "<path d=\"M" + legendNumber(x) + " " + mid + " h" + legendNumber(1.6 * row) + "\" style=\"fill:none;" +
                   e.style + "\"/>\n";
        else
            out += "<rect x=\"" + legendNumber(x) + "\" y=\"" + legendNumber(y + 0.2 * row) + "\" width=\"" +
                   legendNumber(1.6 * row) + "\" height=\"" + legendNumber(0.6 * row) + "\" style=\"" + e.style + "\"/>\n";
        out += "<text x=\"" + legendNumber(x + 2 * row) + "\" y=\"" + legendNumber(y + 0.75 * row) + "\">" + e.text +
               "</text>\n";
        y += row;
    }
    return out + "</g>\n";
}

} // namespace calvora
