// How the parser cuts a statement text: blanks and line ends, block braces and pieces, the
// statement name, and the split of the parameter text. The parser and the search for a failed
// parse's place both cut texts through these, so both see the same pieces.
#pragma once
#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>
#include "qxScript/qxScript.h"

namespace qx::script::split {

using text16 = std::u16string_view;

inline constexpr text16 kBlanks = u" \t";

// Parsing and running recurse once per nesting level; a bound keeps deeply nested text from
// overflowing the stack. The search for a failed parse's place goes no deeper than the parse.
inline constexpr int kMaxNesting = 200;

inline bool isLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

// Without leading and trailing blanks and tabs; a text of blanks gives the empty view at its end,
// so an empty piece still tells where it stands.
inline text16 trimmed(text16 s) {
    const size_t from = s.find_first_not_of(kBlanks);
    if (from == text16::npos) return s.substr(s.size());
    return s.substr(from, s.find_last_not_of(kBlanks) - from + 1);
}

// The inside of a block's braces, trimmed; the text itself when it opens no block. braceOpen
// tells a "{" whose text does not end with "}".
inline text16 withoutBraces(text16 t, bool& braceOpen) {
    braceOpen = false;
    if (t.empty() || t.front() != u'{') return t;
    if (t.size() < 2 || t.back() != u'}') {
        braceOpen = true;
        return t;
    }
    return trimmed(t.substr(1, t.size() - 2));
}

// The statement part of a text: trimmed, without line ends (copied to spare only when it has
// some) and without the braces of a block.
inline text16 statementPart(text16 text, qx::string& spare, bool& braceOpen) {
    text16 t = trimmed(text);
    // Line ends are rare inside a statement: the scan alone is cheaper than the removal.
    if (std::any_of(t.begin(), t.end(), isLineEnd)) {
        spare.assign(t);
        spare.deleteAll(u"\r\n");
        t = spare;
    }
    return withoutBraces(t, braceOpen);
}

// The statements of a block: ";" at brace depth 0 ends one. Empty for a single statement
// (also one with a ";" at its end), so most texts allocate nothing here.
inline std::vector<text16> blockPieces(text16 t) {
    std::vector<text16> pieces;
    std::ptrdiff_t depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (c == u'{') ++depth;
        else if (c == u'}') --depth;
        else if (c == u';' && depth == 0) {
            pieces.push_back(t.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < t.size() && !pieces.empty()) pieces.push_back(t.substr(start));
    if (pieces.size() < 2) pieces.clear();
    return pieces;
}

// The statement name before "(": lower case, without blanks or line ends; type arguments
// ("add<int,double>") go to types.
inline qx::string statementName(text16 head, std::vector<qx::string>& types) {
    qx::string name(head);
    if (std::any_of(name.begin(), name.end(), [](char16_t c) { return isLineEnd(c) || c == u' ' || c == u'\t'; }))
        name.deleteAll(u"\r\n \t");
    name.toLower();
    // The comparison operators "<" and "<=" are names that begin with the bracket; their
    // type arguments open at the next "<".
    const size_t skip = name.startsWith(u"<=<") ? 2 : name.startsWith(u"<<") ? 1 : 0;
    const size_t lt = name.find(u'<', skip);
    const size_t gt = name.rfind(u'>');
    if (lt != qx::string::npos && gt != qx::string::npos && gt > lt) {
        qx::string(name.substr(lt + 1, gt - lt - 1)).splitAt(u',', types, false);
        name.resize(lt);
    }
    return name;
}

enum class splitEnd { ok, openParen, openAngle, openString };

// At the start of a nested statement: the end of a comparison operator's symbol ("<", "<=",
// ">", ">=") when type arguments and "(" follow it, as in "<<int>(a, b)"; else i. That
// symbol is the statement's name, not an angle bracket of the text around it.
inline size_t operatorSymbolEnd(text16 text, size_t i) {
    const size_t n = text.size();
    auto pastBlanks = [&](size_t k) {
        while (k < n && (text[k] == u' ' || text[k] == u'\t')) ++k;
        return k;
    };
    if (text[i] != u'<' && text[i] != u'>') return i;
    size_t symbolEnd = i + 1;
    size_t k = pastBlanks(symbolEnd);
    if (k < n && text[k] == u'=') {
        symbolEnd = k + 1;
        k = pastBlanks(symbolEnd);
    }
    if (k >= n || text[k] != u'<') return i;
    for (++k; k < n && text[k] != u'>'; ++k)
        if (text[k] == u'<' || text[k] == u'(' || text[k] == u')' || text[k] == u'"') return i;
    if (k >= n) return i;
    k = pastBlanks(k + 1);
    return k < n && text[k] == u'(' ? symbolEnd : i;
}

// What a split tells besides its pieces: where brackets open and close and where texts in
// quotes begin and end (positions in the split text). The parser needs none of it.
struct noBrackets {
    void open(size_t) {}
    void close(size_t) {}
    void angleOpen(size_t) {}
    void angleClose(size_t) {}
    void quote(size_t) {}
    void quoteEnd(size_t) {}
};

// The parameter split: sink.param(piece) for each piece between commas at depth 0 (as written,
// untrimmed) and for the rest after the last comma when it is not blank (trimmed). maxParen: the
// deepest parenthesis nesting met outside strings; every level of it is one more nested parse,
// so it tells a too deep text before any of those parses runs.
template <class Sink>
splitEnd splitParams(text16 text, Sink& sink, std::ptrdiff_t& maxParen) {
    bool inString = false, escaped = false, atStart = true;
    std::ptrdiff_t paren = 0, angle = 0;
    maxParen = 0;
    size_t start = 0, symbolEnd = 0;
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        const char16_t c = text[i];
        if (!inString && atStart) symbolEnd = std::max(symbolEnd, operatorSymbolEnd(text, i));
        if (i < symbolEnd) {
            // Part of an operand's operator symbol: an ordinary character here.
            escaped = false;
            atStart = false;
            continue;
        }
        if (inString) {
            if (c == u'"') {
                if (escaped) {
                    escaped = false;
                } else {
                    inString = false;
                    sink.quoteEnd(i);
                }
            } else if (c == u'\\') {
                escaped = true;
            } else {
                escaped = false;
            }
            continue;
        }
        switch (c) {
        case u',':
            if (paren == 0 && angle == 0) {
                sink.param(text.substr(start, i - start));
                start = i + 1;
            }
            atStart = true;
            escaped = false;
            break;
        case u'(':
            if (++paren > maxParen) maxParen = paren;
            sink.open(i);
            atStart = true;
            escaped = false;
            break;
        case u')': --paren; sink.close(i); atStart = false; escaped = false; break;
        case u'<': ++angle; sink.angleOpen(i); atStart = false; escaped = false; break;
        case u'>': --angle; sink.angleClose(i); atStart = false; escaped = false; break;
        case u'"':
            if (atStart) {
                inString = true;
                sink.quote(i);
            }
            atStart = false;
            break;
        case u'\\': atStart = false; break;
        case u' ':
        case u'\t': escaped = false; break;
        default: escaped = false; atStart = false; break;
        }
    }
    const text16 last = trimmed(text.substr(start));
    if (!last.empty()) sink.param(last);
    if (paren != 0) return splitEnd::openParen;
    if (angle != 0) return splitEnd::openAngle;
    if (inString) return splitEnd::openString;
    return splitEnd::ok;
}

} // namespace qx::script::split
