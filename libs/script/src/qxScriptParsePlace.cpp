// Where a failed parse goes wrong: the text parsed again quietly, and its error chain followed
// down through the pieces and parameters that the parser cuts, to the part it could not take.
#include "qxScriptParsePlace.h"
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
#include "qxScriptProviders.h"
#include "qxScriptSplit.h"

namespace qx::script {

namespace {
thread_local quietParse* tQuiet = nullptr;
}

quietParse::quietParse() : mpOuter(tQuiet) { tQuiet = this; }
quietParse::~quietParse() { tQuiet = mpOuter; }

void tellDiagnostic(const qx::string& text) {
    if (tQuiet) tQuiet->keep(text);
    else qx::assertText(text);
}

namespace parseplace {

namespace {

using split::trimmed;

constexpr const char16_t* kExpectStatement =
    u"expected a statement, a name with its parameters in brackets such as add<int>(\"1\", \"2\")";
constexpr const char16_t* kBlockForStatement =
    u"expected a statement, not a block: a block's braces are taken off once, and a block inside "
    u"them stands where one statement is expected";
constexpr const char16_t* kExpectOperand =
    u"expected an operand: a text in double quotes, a statement or a variable's name";
constexpr size_t none = text16::npos;
// The characters of a long text that the form a statement keeps of it depends on.
constexpr size_t kNamedChars = 128;

const char16_t* expected(bool operand) { return operand ? kExpectOperand : kExpectStatement; }

qx::string placeholder(const qx::exception& e, std::u16string_view name) {
    const qx::string* v = e.message().params().find(name);
    return v ? *v : qx::string();
}

// The text a parse error names, not copied: at a deep failure it is most of the text.
text16 failedText(const qx::exception& e) {
    const qx::string* v = e.message().params().find(u"String");
    return v ? text16(*v) : text16();
}

// The parser's error for a text nested past its limit, somewhere down the chain.
bool nestedTooDeep(const qx::exception& e) {
    static const qx::string kTooDeep = qx::string::sformat(u"statements nested deeper than %d levels", split::kMaxNesting);
    for (const qx::exception* link = &e; link; link = link->cause())
        if (dynamic_cast<const qx::unexpectedErrorException*>(link) && link->text().endsWith(kTooDeep)) return true;
    return false;
}

// A parse of text as the parser's caller makes it: whether it gave a statement (or operand),
// and the error it threw.
struct outcome {
    bool parsed = false;
    std::unique_ptr<qx::exception> failure;
};

outcome parseOf(text16 text, int flag, bool operand) {
    outcome o;
    try {
        if (operand) {
            qx::autoPtr<valueProvider> p(valueProvider::createFrom(qx::string(text), flag));
            o.parsed = p.get() != nullptr;
        } else if (statement* s = parseStatement(text, flag)) {
            s->destroy();
            o.parsed = true;
        }
    } catch (const qx::exception& e) {
        o.failure.reset(e.clone());
    } catch (...) {
    }
    return o;
}

// The split of a statement's parameter text, with what the parser does not keep: the pieces as
// views, where brackets and quoted texts open and close, and per piece a second operand written
// after its quoted text without a comma between them.
struct bracketWatch {
    text16 text;
    std::vector<text16> params;   // trimmed; an empty one where it stands
    std::vector<size_t> seconds;  // per piece, in text; none when it is one operand
    std::vector<size_t> parens, angles;  // opened and not closed yet
    size_t firstClose = none;  // the first ")" that closes no "(" of the text
    size_t strayParen = none, strayAngle = none;  // the next ones
    size_t quoteAt = none, quoteClosed = none;
    split::splitEnd end = split::splitEnd::ok;

    explicit bracketWatch(text16 t) : text(t) {
        std::ptrdiff_t depth = 0;
        end = split::splitParams(text, *this, depth);
    }
    size_t at(text16 part) const { return static_cast<size_t>(part.data() - text.data()); }
    void param(text16 piece) {
        const text16 p = trimmed(piece);
        size_t second = none;
        if (!p.empty() && quoteAt == at(p) && quoteClosed != none && quoteClosed > quoteAt &&
            quoteClosed + 1 < at(p) + p.size()) {
            const text16 after = trimmed(text.substr(quoteClosed + 1, at(p) + p.size() - quoteClosed - 1));
            if (!after.empty()) second = at(after);
        }
        params.push_back(p);
        seconds.push_back(second);
    }
    void open(size_t i) { parens.push_back(i); }
    void close(size_t i) {
        if (!parens.empty()) parens.pop_back();
        else if (firstClose == none) firstClose = i;
        else if (strayParen == none) strayParen = i;
    }
    void angleOpen(size_t i) { angles.push_back(i); }
    void angleClose(size_t i) {
        if (!angles.empty()) angles.pop_back();
        else if (strayAngle == none) strayAngle = i;
    }
    void quote(size_t i) {
        quoteAt = i;
        quoteClosed = none;
    }
    void quoteEnd(size_t i) { quoteClosed = i; }
};

// The name written before the "(" at i: back over blanks, then to the character that ends a name.
text16 nameBefore(text16 text, size_t i) {
    auto stops = [](char16_t c) {
        return c == u'(' || c == u')' || c == u',' || c == u'"' || c == u';' || c == u' ' || c == u'\t';
    };
    size_t end = i;
    while (end > 0 && (text[end - 1] == u' ' || text[end - 1] == u'\t')) --end;
    size_t from = end;
    while (from > 0 && !stops(text[from - 1])) --from;
    return text.substr(from, end - from);
}

// One search: the texts are views into whole, the text handed to the outermost parse without
// its line ends.
class walker {
public:
    // How a block's statements are told apart: by the failure that names one; by parsing each
    // where it stands; or, in a block known to have given no statement without an error, by
    // their form alone (every call before the first piece that is no statement was taken).
    enum class walk { byFailure, probing, byForm };

    walker(text16 whole, int flag) : mWhole(whole), mFlag(flag), mClosing(whole.size(), none) {
        // Where each "{" is closed, so that a block's split steps over the blocks inside it:
        // each level then reads only its own characters, and a deep text is walked in one pass.
        std::vector<size_t> open;
        for (size_t i = 0; i < whole.size(); ++i) {
            if (whole[i] == u'{') open.push_back(i);
            else if (whole[i] == u'}' && !open.empty()) {
                mClosing[open.back()] = i;
                open.pop_back();
            }
        }
    }

    spot at(text16 part, const qx::string& reason) const {
        spot s;
        s.found = true;
        s.begin = static_cast<size_t>(part.data() - mWhole.data());
        s.end = s.begin + part.size();
        s.reason = reason;
        return s;
    }
    // From part to the end of the statement text around it.
    spot from(text16 part, text16 statementText, const qx::string& reason) const {
        const size_t end = static_cast<size_t>(statementText.data() + statementText.size() - part.data());
        return at(text16(part.data(), end), reason);
    }

    // A text as a nested parse at that level is handed it (a part of the whole text, which has
    // no line ends).
    spot onText(text16 v, const qx::exception* failure, bool operand, int level) const {
        bool braceOpen = false;
        const text16 t = split::withoutBraces(trimmed(v), braceOpen);
        if (braceOpen) return braceNotClosed(t);
        return onPart(trimmed(v), t, failure, operand, level);
    }

    spot braceNotClosed(text16 t) const {
        return at(t, u"expected \"}\" at the end of the block that this \"{\" opens");
    }

    // The statement part t of the text v, parsed at that level: trimmed, without its block's
    // braces.
    spot onPart(text16 v, text16 t, const qx::exception* failure, bool operand, int level) const {
        if (t.empty()) return at(t, expected(operand));
        const std::vector<text16> pieces = blockPieces(t);
        if (!pieces.empty()) return onBlock(v, pieces, failure, level, walk::byFailure);
        return onCall(t, failure, operand, level);
    }

    // The whole text as a block of statements, not parsed as a whole: its statements are parsed
    // one by one where they stand, in the parser's order, up to the first that fails.
    spot probeBlock(text16 v, text16 t) const {
        const std::vector<text16> pieces = blockPieces(t);
        return onBlock(v, pieces, nullptr, 1, walk::probing);
    }

    std::vector<text16> blockPieces(text16 t) const;

private:
    // The pieces of the block v in the order the parser takes them, each one level deeper: the
    // first that cannot be taken is the place.
    spot onBlock(text16 v, const std::vector<text16>& pieces, const qx::exception* failure, int level,
                 walk how) const {
        return onBlock(v, pieces, failure, level, how, v.data() + v.size());
    }

    // scopeEnd: the end of the outermost block walked, up to which a later piece may stand.
    spot onBlock(text16 v, const std::vector<text16>& pieces, const qx::exception* failure, int level, walk how,
                 const char16_t* scopeEnd) const {
        if (level + 1 > split::kMaxNesting) return how == walk::byForm ? spot{} : at(v, tooDeepReason(failure));
        for (const text16 p : pieces) {
            bool braceOpen = false;
            const text16 t = split::withoutBraces(trimmed(p), braceOpen);
            if (braceOpen) return braceNotClosed(t);
            if (t.empty()) return at(t, kExpectStatement);
            if (const std::vector<text16> inner = blockPieces(t); !inner.empty()) {
                if (spot s = onBlock(trimmed(p), inner, failure, level + 1, how, scopeEnd); s.found) return s;
                continue;
            }
            if (t.find(u'(') == none) return at(t, kExpectStatement);
            if (how == walk::probing) {
                const nestingLevel where(level);
                const outcome o = parseOf(p, mFlag, false);
                if (!o.parsed) return o.failure ? onCall(t, o.failure.get(), false, level + 1) : at(t, kExpectStatement);
            } else if (how == walk::byFailure && failure && failsHere(p, *failure, level + 1, scopeEnd)) {
                return onCall(t, failure, false, level + 1);
            }
        }
        return {};
    }

    // A block handed to a statement as a parameter, whose statement named by the failure (or,
    // without one, the first that is no statement) is looked for inside it.
    spot inBlockParameter(text16 p, const qx::exception* failure, int level) const {
        bool braceOpen = false;
        const text16 t = split::withoutBraces(p, braceOpen);
        if (braceOpen || t.size() == p.size()) return {};
        const std::vector<text16> pieces = blockPieces(t);
        if (pieces.empty()) return {};
        return onBlock(p, pieces, failure, level, failure ? walk::byFailure : walk::byForm);
    }

    qx::string tooDeepReason(const qx::exception* failure) const {
        if (failure && nestedTooDeep(*failure)) return innermost(*failure).text();
        // As the parser words it.
        return qx::unexpectedErrorException(u"statements nested deeper than %d levels", split::kMaxNesting).text();
    }

    static const qx::exception& innermost(const qx::exception& e) {
        const qx::exception* link = &e;
        while (link->cause()) link = link->cause();
        return *link;
    }

    // Whether the statement p, parsed at that level, is the one the failure names. Equal texts
    // fail alike, but where the limit of levels failed the parse, an equal text higher up may
    // have been taken: that one is parsed again where it stands.
    bool failsHere(text16 p, const qx::exception& failure, int level, const char16_t* scopeEnd) const {
        if (!named(p, failedText(failure))) return false;
        if (!nestedTooDeep(failure) || !namedLater(p, scopeEnd)) return true;
        const nestingLevel where(level - 1);
        return !parseOf(p, mFlag, false).parsed;
    }

    // Whether a piece after p, up to scopeEnd, could be named as p is: only then is p parsed
    // again, which a chain of levels would otherwise pay once per level.
    static bool namedLater(text16 p, const char16_t* scopeEnd) {
        const text16 key = p.substr(0, std::min<size_t>(p.size(), kNamedChars));
        const char16_t* from = p.data() + p.size();
        return std::search(from, scopeEnd, std::boyer_moore_horspool_searcher(key.begin(), key.end())) != scopeEnd;
    }

    // The text itself, or the form a statement keeps of it (a long text cut), as an error names it.
    static bool named(text16 part, text16 failed) {
        if (part.size() == failed.size()) return part == failed;
        if (part.size() < kNamedChars || failed.size() > kNamedChars - 2) return false;
        // Only the first characters count for the form kept.
        return text16(statement::shortText(qx::string(part.substr(0, kNamedChars)))) == failed;
    }

    spot onCall(text16 t, const qx::exception* failure, bool operand, int level) const {
        const size_t open = t.find(u'(');
        if (open == none) return at(t, expected(operand));
        if (!failure) return {};
        if (t.front() == u'{') return blockForStatement(t);
        const text16 head = trimmed(t.substr(0, open));
        const text16 full = t.substr(open + 1);  // to the end, past the last ")"
        const size_t close = full.rfind(u')');
        const text16 rest = close == none ? full : full.substr(0, close);  // what the parser splits
        const bracketWatch pieces(rest);
        if (pieces.end != split::splitEnd::ok)
            if (spot s = unbalanced(t, head, full, pieces); s.found) return s;
        if (spot s = closedEarly(t, head, pieces); s.found) return s;
        std::vector<qx::string> types;
        const qx::string name = split::statementName(t.substr(0, open), types);
        return onCause(t, head, name, types, pieces, failure->cause(), level);
    }

    // A statement text that opens with a block: the braces around it were taken off once
    // already, so the block stands where one statement is expected.
    spot blockForStatement(text16 t) const {
        const size_t close = mClosing[static_cast<size_t>(t.data() - mWhole.data())];
        const size_t end = close == none ? t.size() : close + 1 - static_cast<size_t>(t.data() - mWhole.data());
        return at(t.substr(0, std::min(end, t.size())), kBlockForStatement);
    }

    // A bracket or quoted text that the split found open, or a bracket too many.
    spot unbalanced(text16 t, text16 head, text16 full, const bracketWatch& pieces) const {
        const text16 rest = pieces.text;
        switch (pieces.end) {
        case split::splitEnd::ok: return {};
        case split::splitEnd::openString:
            return from(rest.substr(pieces.quoteAt), t, u"expected a double quote that ends this text");
        case split::splitEnd::openAngle:
            if (!pieces.angles.empty())
                return from(rest.substr(pieces.angles.back()), t,
                            u"expected \">\" to close this \"<\" of type arguments (a comparison is a statement: "
                            u"issmaller<int>(a, b))");
            if (pieces.strayAngle != none)
                return at(rest.substr(pieces.strayAngle, 1),
                          u"expected a \"<\" before this \">\" (a comparison is a statement: isbigger<int>(a, b))");
            return {};
        case split::splitEnd::openParen: return parenOpen(t, head, full);
        }
        return {};
    }

    // Told over the whole text after the statement's "(", its last ")" included: the brackets
    // left open, the statement's own first, or a ")" after the one that closes it.
    spot parenOpen(text16 t, text16 head, text16 full) const {
        const bracketWatch all(full);
        // A ")" inside a text that is not closed is no bracket: the quote is what is missing.
        if (all.quoteAt != none && all.quoteClosed == none)
            return from(full.substr(all.quoteAt), t, u"expected a double quote that ends this text");
        if (all.parens.empty() && all.firstClose != none && all.strayParen != none)
            return at(full.substr(all.strayParen, 1), u"expected a \"(\" before this \")\"");
        std::vector<text16> names;  // innermost first
        for (auto it = all.parens.rbegin(); it != all.parens.rend(); ++it) names.push_back(nameBefore(full, *it));
        if (all.firstClose == none) names.push_back(head);
        if (names.empty()) return {};
        qx::string reason = qx::string::sformat(u"expected \")\" to close \"%s(\"", qx::string(names[0]).c_str());
        for (size_t i = 1; i < names.size(); ++i) {
            reason += i + 1 == names.size() ? u" and another" : u", another";
            reason += qx::string::sformat(u" to close \"%s(\"", qx::string(names[i]).c_str());
        }
        return from(names[0], t, reason);
    }

    // The statement's own ")" comes before its last one: what follows it was handed to the
    // statement as parameter text. Mostly a ";" left out between two statements.
    spot closedEarly(text16 t, text16 head, const bracketWatch& pieces) const {
        if (pieces.firstClose == none) return {};
        const text16 after = trimmed(pieces.text.substr(pieces.firstClose + 1));
        // A ";" that stands there, hidden from the block's split by braces, is not what is missing.
        if (after.empty() || after.front() == u';') return {};
        const size_t paren = after.find(u'(');
        if (paren != none && after.front() != u'"' && after.front() != u',')
            return from(after, t,
                        qx::string::sformat(u"expected \";\" before \"%s\": the statement before it ends at the \")\" "
                                            u"before it",
                                            qx::string(trimmed(after.substr(0, paren))).c_str()));
        return from(after, t,
                    qx::string::sformat(u"expected \";\" or the end of the text: the \")\" before this closes \"%s(\"",
                                        qx::string(head).c_str()));
    }

    spot onCause(text16 t, text16 head, const qx::string& name, const std::vector<qx::string>& types,
                 const bracketWatch& pieces, const qx::exception* cause, int level) const {
        if (!cause) return refusedOrUnknown(t, head, name, types, pieces, level);
        if (const auto* few = dynamic_cast<const numParamsException*>(cause)) return tooFew(head, pieces, *few);
        if (dynamic_cast<const errParsingException*>(cause)) {
            if (spot s = inParameter(pieces, *cause, level); s.found) return s;
            // A function with named parameters: its own error, whose cause says why.
            if (failedText(*cause).ends_with(u"(...)")) {
                const qx::exception* why = cause->cause();
                if (!why) return at(head, u"the statement could not be made of its parameters");
                if (const auto* few = dynamic_cast<const numParamsException*>(why)) return tooFew(head, pieces, *few);
                if (dynamic_cast<const errParsingException*>(why))
                    if (spot s = inParameter(pieces, *why, level); s.found) return s;
                return at(head, why->text());
            }
        }
        // A limit of levels met further down: the parser's own words for it.
        return at(head, nestedTooDeep(*cause) ? innermost(*cause).text() : cause->text());
    }

    spot inParameter(const bracketWatch& pieces, const qx::exception& failure, int level) const {
        const text16 failed = failedText(failure);
        for (size_t i = 0; i < pieces.params.size(); ++i) {
            const text16 p = pieces.params[i];
            if (!named(p, failed)) continue;
            if (pieces.seconds[i] != none) return missingComma(pieces, i);
            if (p.empty() || p.find(u'(') == none) return at(p, kExpectOperand);
            return onText(p, &failure, true, level + 1);
        }
        // A block's statement fails with its own error, unchanged by the block: it is named
        // inside one of the blocks given as parameters.
        for (const text16 p : pieces.params)
            if (spot s = inBlockParameter(p, &failure, level + 1); s.found) return s;
        return {};
    }

    spot missingComma(const bracketWatch& pieces, size_t i) const {
        const text16 p = pieces.params[i];
        const size_t second = pieces.seconds[i];
        return at(pieces.text.substr(second, pieces.at(p) + p.size() - second),
                  u"expected \",\" before this: parameters are separated by commas");
    }

    spot tooFew(text16 head, const bracketWatch& pieces, const numParamsException& few) const {
        for (size_t i = 0; i < pieces.params.size(); ++i)
            if (pieces.seconds[i] != none) return missingComma(pieces, i);
        return at(head, qx::string::sformat(u"expected %s parameters or more", placeholder(few, u"NReq").c_str()));
    }

    // What the parser tells of the statement t alone, parsed again. Inside a loop's body it was
    // parsed with break and continue known: where the walk's own flag makes it fail otherwise,
    // it is parsed again with them.
    std::vector<qx::string> refusal(text16 t) const {
        for (const int flag : {mFlag, mFlag | parseLoopBody}) {
            quietParse own;
            const outcome o = parseOf(t, flag, false);
            if (o.parsed) return {};
            if (!o.failure || !o.failure->cause() || flag == (mFlag | parseLoopBody)) return own.diagnostics();
        }
        return {};
    }

    // A failure without cause: a module refused the statement after its diagnostic, or no
    // module knows the name. The statement alone, parsed again, tells which.
    spot refusedOrUnknown(text16 t, text16 head, const qx::string& name, const std::vector<qx::string>& types,
                          const bracketWatch& pieces, int level) const {
        const std::vector<qx::string> told = refusal(t);
        if (!told.empty()) {
            // A diagnostic that quotes one of the parameters is about that one.
            for (const text16 p : pieces.params)
                if (!p.empty() && told.back().find(u"\"" + qx::string(p) + u"\"") != qx::string::npos) {
                    // A block that gave no statement: the piece inside it that is none.
                    if (spot s = inBlockParameter(p, nullptr, level + 1); s.found) return s;
                    return at(p, told.back());
                }
            return at(head, told.back());
        }
        if ((name == u"break" && !(mFlag & parseAllowsBreak)) || (name == u"continue" && !(mFlag & parseAllowsContinue)))
            return at(head, u"expected a statement name: break() and continue() stand only in a loop's body");
        return at(head, types.empty() ? u"expected a statement name"
                                      : u"expected a statement name with type arguments that it takes");
    }

    text16 mWhole;
    int mFlag;
    std::vector<size_t> mClosing;  // per "{" of mWhole, its "}"; none when it is not closed
};

// The parser's split of a block (split::blockPieces), stepping over each block inside.
std::vector<text16> walker::blockPieces(text16 t) const {
    std::vector<text16> pieces;
    const size_t base = static_cast<size_t>(t.data() - mWhole.data());
    std::ptrdiff_t depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char16_t c = t[i];
        if (c == u'{') {
            if (depth == 0) {
                // The split's depth stays above 0 up to that block's "}", and to the end when
                // it is not closed within t: no ";" of the level there.
                const size_t close = mClosing[base + i];
                if (close == none || close >= base + t.size()) break;
                i = close - base;
                continue;
            }
            ++depth;
        } else if (c == u'}') {
            --depth;
        } else if (c == u';' && depth == 0) {
            pieces.push_back(t.substr(start, i - start));
            start = i + 1;
        }
    }
    if (start < t.size() && !pieces.empty()) pieces.push_back(t.substr(start));
    if (pieces.size() < 2) pieces.clear();
    return pieces;
}

// The first line of a part, at most 40 characters (a pair of surrogates is not cut).
qx::string shown(text16 part) {
    constexpr size_t kShown = 40;
    size_t end = 0;
    while (end < part.size() && !split::isLineEnd(part[end])) ++end;
    part = part.substr(0, end);
    if (part.size() <= kShown) return qx::string(part);
    size_t kept = kShown;
    if (part[kept - 1] >= 0xD800 && part[kept - 1] <= 0xDBFF) --kept;
    return qx::string(part.substr(0, kept)) + u" ...";
}

} // namespace

spot inText(text16 text, int parseFlag, bool operand) {
    quietParse quiet;
    // The statement part as the parser takes it: trimmed, then without line ends; each of its
    // characters remembers where it stands in the text.
    const text16 t = trimmed(text);
    std::u16string clean;
    std::vector<size_t> origin;
    clean.reserve(t.size());
    origin.reserve(t.size() + 1);
    for (size_t i = 0; i < t.size(); ++i) {
        if (split::isLineEnd(t[i])) continue;
        clean.push_back(t[i]);
        origin.push_back(static_cast<size_t>(t.data() - text.data()) + i);
    }
    origin.push_back(static_cast<size_t>(t.data() - text.data()) + t.size());
    const walker w(clean, parseFlag);
    bool braceOpen = false;
    const text16 part = split::withoutBraces(clean, braceOpen);
    spot s;
    if (braceOpen) {
        s = w.braceNotClosed(part);
    } else if (!operand && !part.empty() && !w.blockPieces(part).empty()) {
        // A block: its statements are parsed where they stand rather than the whole again.
        s = w.probeBlock(clean, part);
    }
    if (!s.found) {
        const outcome o = parseOf(text, parseFlag, operand);
        if (o.parsed) return {};
        s = w.onPart(clean, part, o.failure.get(), operand, 1);
        if (!s.found && o.failure) {
            // A failure the search cannot follow down: the text, and the innermost reason.
            const qx::exception* innermost = o.failure.get();
            while (innermost->cause()) innermost = innermost->cause();
            s = w.at(clean, innermost->text());
        }
    }
    if (!s.found) return s;
    const size_t begin = origin[s.begin];
    s.end = s.end == s.begin ? begin : origin[s.end - 1] + 1;
    s.begin = begin;
    return s;
}

parsePlace placeIn(text16 text, size_t begin, size_t end, const qx::string& reason, unsigned firstLine) {
    parsePlace p;
    p.line = firstLine;
    p.column = 1;
    for (size_t i = 0; i < begin && i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\n' || (c == u'\r' && (i + 1 >= text.size() || text[i + 1] != u'\n'))) {
            ++p.line;
            p.column = 1;
        } else if (c != u'\r' && !(c >= 0xDC00 && c <= 0xDFFF)) {
            ++p.column;
        }
    }
    begin = std::min(begin, text.size());
    end = std::min(std::max(end, begin), text.size());
    p.text = shown(text.substr(begin, end - begin));
    p.reason = reason;
    return p;
}

} // namespace parseplace

qx::string parsePlace::describe() const {
    qx::string where = source.empty() ? qx::string::sformat(u"Line %u, column %u", line, column)
                                      : qx::string::sformat(u"%s, line %u, column %u", source.c_str(), line, column);
    if (!text.empty()) where += qx::string::sformat(u", \"%s\"", text.c_str());
    return where + u": " + reason;
}

parsePlace findParsePlace(const qx::string& text, int parseFlag) {
    const parseplace::spot s = parseplace::inText(text, parseFlag);
    if (!s.found) return {};
    return parseplace::placeIn(text, s.begin, s.end, s.reason);
}

} // namespace qx::script
