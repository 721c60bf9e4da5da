// Where in the parser's text a failure lies: the levels' texts and copies, and the notes of
// failures that leave no exception behind.
#include "qxScriptParsePlace.h"
#include <algorithm>

namespace qx::script::parseplace {

namespace {

// Parsing nests at most 200 levels; one more is entered before that bound is told.
constexpr size_t kLevels = 203;

bool isLineEnd(char16_t c) { return c == u'\r' || c == u'\n'; }

bool holds(text16 buffer, const char16_t* p) { return p >= buffer.data() && p <= buffer.data() + buffer.size(); }

// A parameter copy leaves out the backslash of each \" it unescaped, and nothing else: walk
// both until the copy's index is reached.
const char16_t* inOrigin(text16 copy, text16 origin, const char16_t* p) {
    const size_t wanted = static_cast<size_t>(p - copy.data());
    size_t i = 0, j = 0;
    while (i < wanted && j < origin.size()) {
        if (copy[i] == origin[j]) ++i;
        ++j;
    }
    return origin.data() + j;
}

// The copy without line ends: the same characters less every carriage return and line feed.
const char16_t* inSpareSource(text16 spare, text16 from, const char16_t* p) {
    size_t left = static_cast<size_t>(p - spare.data()), j = 0;
    for (; j < from.size(); ++j) {
        if (isLineEnd(from[j])) continue;
        if (left == 0) break;
        --left;
    }
    return from.data() + j;
}

struct notes {
    uint64_t count = 0, settled = 0;
    uint64_t noStatementAt = 0, diagnosticAt = 0;
    span noStatement;
    const char16_t* noStatementReason = nullptr;
    qx::string diagnostic;
};

notes& ownNotes() {
    thread_local notes n;
    return n;
}

// The first line of a part, at most 40 characters (a pair of surrogates is not cut).
qx::string shownText(text16 part) {
    constexpr size_t kShown = 40;
    const size_t lineEnd = std::find_if(part.begin(), part.end(), isLineEnd) - part.begin();
    part = part.substr(0, lineEnd);
    if (part.size() <= kShown) return qx::string(part);
    size_t kept = kShown;
    if (part[kept - 1] >= 0xD800 && part[kept - 1] <= 0xDBFF) --kept;
    return qx::string(part.substr(0, kept)) + u" ...";
}

} // namespace

level& levelAt(int nesting) {
    thread_local std::vector<level> levels(kLevels);
    return levels[std::min(static_cast<size_t>(std::max(nesting, 0)), kLevels - 1)];
}

span toRoot(int nesting, const char16_t* p, size_t n) {
    const char16_t* b = p;
    const char16_t* e = p + n;
    if (nesting < 1) return {text16(p, n), 0, n};
    for (int l = nesting; l >= 1; --l) {
        const level& lv = levelAt(l);
        for (size_t i = 0; i < lv.params.size() && i < lv.origins.size(); ++i) {
            const text16 copy = lv.params[i];
            if (holds(copy, b) && holds(copy, e)) {
                b = inOrigin(copy, lv.origins[i], b);
                e = inOrigin(copy, lv.origins[i], e);
                break;
            }
        }
        if (lv.spare && holds(*lv.spare, b) && holds(*lv.spare, e)) {
            b = inSpareSource(*lv.spare, lv.spareFrom, b);
            e = inSpareSource(*lv.spare, lv.spareFrom, e);
        }
        if (!holds(lv.text, b) || !holds(lv.text, e)) {
            b = lv.text.data();
            e = b + lv.text.size();
        }
    }
    const text16 root = levelAt(1).text;
    return {root, static_cast<size_t>(b - root.data()), static_cast<size_t>(e - root.data())};
}

parseLocationException located(const span& where, const qx::string& reason) {
    unsigned line = 1, column = 1;
    const text16 before = where.root.substr(0, where.begin);
    for (size_t i = 0; i < before.size(); ++i) {
        const char16_t c = before[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 == before.size() || before[i + 1] != u'\n'))) {
            ++line;
            column = 1;
        } else if (c != u'\r' && !(c >= 0xDC00 && c <= 0xDFFF)) {
            ++column;
        }
    }
    const text16 part = where.root.substr(where.begin, where.end - where.begin);
    return parseLocationException(line, column, shownText(part), reason);
}

uint64_t noteCount() { return ownNotes().count; }

void noteNoStatement(const span& where, const char16_t* reason) {
    notes& n = ownNotes();
    n.noStatementAt = ++n.count;
    n.noStatement = where;
    n.noStatementReason = reason;
}

void noteDiagnostic(const qx::string& text) {
    notes& n = ownNotes();
    n.diagnosticAt = ++n.count;
    n.diagnostic = text;
}

void settle() {
    notes& n = ownNotes();
    n.settled = n.count;
}

const span* noStatementSince(uint64_t since, const char16_t*& reason) {
    const notes& n = ownNotes();
    if (n.noStatementAt <= std::max(since, n.settled)) return nullptr;
    reason = n.noStatementReason;
    return &n.noStatement;
}

const qx::string* diagnosticSince(uint64_t since) {
    const notes& n = ownNotes();
    return n.diagnosticAt > std::max(since, n.settled) ? &n.diagnostic : nullptr;
}

} // namespace qx::script::parseplace
