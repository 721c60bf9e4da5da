/*
 * Reads polygons from text line by line, either as named blocks or as one polygon of loose points,
 * never a mix of both. readPolygons trims each line, treats it as a block tag or passes it to
 * parsePoint, and adds the point to the newest polygon. The first fault ends the reading with an
 * inputError that names a line.
 */
#include "polygonFile.h"
#include "inputError.h"
#include "inputText.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace calvora {

namespace {

[[noreturn]] void fail(const std::string& path, size_t line, const std::string& reason) {
    throw inputError(path, static_cast<long>(line), reason);
}

// Stripping "\r" lets files with Windows line ends read the same. Blanks inside the line stay.
std::string trimmed(const std::string& s) {
    const size_t a = s.find_first_not_of(" \t\r");
    if (a == std::string::npos) return {};
    const size_t b = s.find_last_not_of(" \t\r");
    return s.substr(a, b - a + 1);
}

// Two or three finite numbers and nothing else.
bool parsePoint(const std::string& text, polyPoint& p) {
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    double v[4];
    int n = 0;
    std::string word;
    while (in >> word) {
        // A fourth word is refused before it is stored.
        if (n == 3) return false;
        char* end = nullptr;
        v[n] = std::strtod(word.c_str(), &end);
        // The whole word: a zero byte inside it must not end the number early.
        if (end != word.c_str() + word.size() || word.empty() || !std::isfinite(v[n])) return false;
        ++n;
    }
    if (n < 2) return false;
    // n is 2 or 3 here, so z falls back to 0 when only two numbers were given.
    p = {v[0], v[1], n == 3 ? v[2] : 0.0};
    return true;
}

} // namespace

std::vector<std::vector<polyPoint>> readPolygons(std::istream& in, const std::string& path) {
    std::vector<std::vector<polyPoint>> polygons;
    std::string open;  // the block being read, empty outside blocks
    bool anyBlock = false, loosePoints = false;
    std::string raw;
    size_t line = 0, firstLoose = 0;
    while (std::getline(in, raw)) {
        ++line;
        // A byte-order mark from an editor is no part of the first line.
        if (line == 1) raw = std::string(withoutByteOrderMark(raw));
        const std::string t = trimmed(raw);
        if (t.empty() || t[0] == '#') continue;
        if (t.size() > 2 && t[0] == '<' && t.back() == '>') {
            const bool closing = t[1] == '/';
            // Cuts "<" or "</" from the front and ">" from the back: "</a>" has 4 characters, so 4
            // - 3 = 1 is taken from position 2, giving "a".
            const std::string name = t.substr(closing ? 2 : 1, t.size() - (closing ? 3 : 2));
            if (name.empty()) fail(path, line, "empty block name");
            if (closing) {
                // Outside a block open is empty while name is not, so a stray closing tag fails
                // here too.
                if (name != open) fail(path, line, "\"" + t + "\" closes no open block");
                open.clear();
            } else {
                if (!open.empty()) fail(path, line, "block \"" + name + "\" inside \"" + open + "\"");
                // The points are what is out of place, not the block after them.
                if (loosePoints) fail(path, firstLoose, "points outside any block");
                open = name;
                anyBlock = true;
                // Added at the opening tag, so a block without points still yields an empty
                // polygon.
                polygons.emplace_back();
            }
            continue;
        }
        polyPoint p;
        if (!parsePoint(t, p)) fail(path, line, "expected \"x y [z]\" with finite numbers");
        if (open.empty()) {
            if (anyBlock) fail(path, line, "points outside any block");
            // Only the first loose point starts a polygon; its line is kept for the error raised
            // if a block follows.
            if (!loosePoints) {
                polygons.emplace_back();
                firstLoose = line;
            }
            loosePoints = true;
        }
        polygons.back().push_back(p);
    }
    // getline stops on a read error as it does at the end, so this is tested first; otherwise a
    // broken read could be reported as an unclosed block.
    if (in.bad()) fail(path, line, "read error");
    if (!open.empty()) fail(path, line, "block \"" + open + "\" is not closed");
    if (polygons.empty()) fail(path, line, "no polygon");
    return polygons;
}

} // namespace calvora
