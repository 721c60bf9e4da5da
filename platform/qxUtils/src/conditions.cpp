// The condition language: tokens, a recursive-descent parser into a small tree, and the test.
#include "qx/conditions.h"
#include "qx/file.h"
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

namespace qx::conditions {

namespace {

// Texts come from users and files: nesting beyond this is refused rather than risking the stack.
constexpr int kMaxDepth = 200;

// A literal of the condition text. The text is kept for numbers as well, because a value that
// gives no number is compared with it as text.
struct literal {
    qx::string text;
    bool numeric = false;
    double number = 0.0;
    // The number as a float value is compared with: the text rounded once to float, as a
    // float variable set from this text holds it; the number itself beyond the float range.
    double asFloat = 0.0;
};

// Reads the whole word as a finite number or refuses it, in which case the literal stays text. So
// "1e3" is 1000, while "12abc" and "0x10" are text because characters are left over.
bool readNumber(const qx::string& word, double& out, double& asFloat) {
    if (word.empty() || word.size() > 64) return false;
    std::string narrow;
    narrow.reserve(word.size());
    for (char16_t c : word) {
        if (c > 0x7f) return false;
        narrow.push_back(static_cast<char>(c));
    }
    const char* first = narrow.data();
    const char* last = first + narrow.size();
    // from_chars accepts a minus sign but no plus sign.
    if (*first == '+') ++first;
    if (first == last) return false;
    double d = 0.0;
    auto [end, ec] = std::from_chars(first, last, d);
    // from_chars also reads "inf" and "nan"; the finite test keeps such words as text.
    if (ec != std::errc() || end != last || !std::isfinite(d)) return false;
    out = d;
    float f = 0.0f;
    const auto r = std::from_chars(first, last, f);
    if (r.ec == std::errc() && r.ptr == last) asFloat = f;
    else asFloat = std::fabs(d) < 1.0 ? static_cast<float>(d) : d;  // below the float range: 0 or tiny
    return true;
}

literal makeLiteral(const qx::string& text, bool quoted) {
    literal l;
    l.text = text;
    // Quotes force a text comparison: a text value "9" is greater than "10" in quotes, since '9'
    // sorts after '1'.
    if (!quoted) l.numeric = readNumber(text, l.number, l.asFloat);
    return l;
}

// -1, 0, 1 like a three-way comparison; false when the value has neither form needed.
bool compareTo(const qx::genericValue& value, const literal& lit, int& order) {
    // An empty value has no order against any literal, so each comparison with it fails, <>
    // included.
    if (value.isEmpty()) return false;
    if (lit.numeric) {
        double d = 0.0;
        if (value.getValue(d)) {
            // NaN would pass both tests below as neither less nor greater and so count as equal.
            if (std::isnan(d)) return false;
            // A float holds 0.1 as 0.100000001...: against the literal's double it would be
            // greater than the 0.1 it was set to.
            const double n = value.is<float>() ? lit.asFloat : lit.number;
            order = d < n ? -1 : (d > n ? 1 : 0);
            return true;
        }
    }
    // Reached for text literals and for values that give no number. The order is then that of the
    // strings.
    qx::string s;
    if (!value.getValue(s)) return false;
    const int c = s.compare(lit.text);
    order = c < 0 ? -1 : (c > 0 ? 1 : 0);
    return true;
}

enum class op { lt, le, gt, ge, eq, ne };

} // namespace

// One node of the parsed tree. test() is const and changes nothing in the node, so one condition
// can be tested against many values.
struct condition::node {
    virtual ~node() = default;
    virtual bool test(const qx::genericValue& value) const = 0;
};

namespace {

using nodePtr = std::unique_ptr<condition::node>;

// Parts are tested from left to right, and the first that holds ends the test.
struct anyOf : condition::node {
    std::vector<nodePtr> parts;
    bool test(const qx::genericValue& v) const override {
        for (const nodePtr& p : parts)
            if (p->test(v)) return true;
        return false;
    }
};

struct allOf : condition::node {
    std::vector<nodePtr> parts;
    bool test(const qx::genericValue& v) const override {
        for (const nodePtr& p : parts)
            if (!p->test(v)) return false;
        return true;
    }
};

// Inverts the result, also where the inner test failed for lack of a comparable value: on an empty
// value "not < 5" holds although ">= 5" does not.
struct negation : condition::node {
    nodePtr inner;
    bool test(const qx::genericValue& v) const override { return !inner->test(v); }
};

struct comparison : condition::node {
    op how = op::eq;
    literal lit;
    bool test(const qx::genericValue& v) const override {
        int order = 0;
        if (!compareTo(v, lit, order)) return false;
        switch (how) {
        case op::lt: return order < 0;
        case op::le: return order <= 0;
        case op::gt: return order > 0;
        case op::ge: return order >= 0;
        case op::eq: return order == 0;
        case op::ne: return order != 0;
        }
        return false;
    }
};

// Each literal is compared in its own form, so one list can mix numbers and texts. A literal the
// value cannot be compared with is passed over.
struct oneOf : condition::node {
    std::vector<literal> lits;
    bool test(const qx::genericValue& v) const override {
        for (const literal& l : lits) {
            int order = 0;
            if (compareTo(v, l, order) && order == 0) return true;
        }
        return false;
    }
};

struct likeness : condition::node {
    qx::string pattern;
    bool test(const qx::genericValue& v) const override {
        qx::string s;
        // The pattern needs a text, so an empty value matches no pattern, not even "*".
        if (v.isEmpty() || !v.getValue(s)) return false;
        return qx::matchWildcard(pattern, s);
    }
};

struct emptiness : condition::node {
    bool wantEmpty = true;
    bool test(const qx::genericValue& v) const override {
        bool isEmpty = v.isEmpty();
        if (!isEmpty) {
            qx::string s;
            // A value that holds an empty text counts as empty too. One that cannot be given as
            // text counts as not empty.
            isEmpty = v.getValue(s) && s.empty();
        }
        return isEmpty == wantEmpty;
    }
};

// ---------------------------------------------------------------------------------------------
// Tokens

enum class tok { end, lparen, rparen, comma, oper, andOp, orOp, notOp, word, quoted, bad };

struct token {
    tok kind = tok::end;
    qx::string text;
    op how = op::eq;
};

// Signs, dots, * and ? are not listed, so -5, 0.25 and *.txt are single words without quotes. A
// single & or | ends a word, although only the doubled forms are operators.
bool isWordChar(char16_t c) {
    switch (c) {
    case u' ': case u'\t': case u'\r': case u'\n':
    case u'(': case u')': case u',': case u'<': case u'>': case u'=': case u'!':
    case u'"': case u'&': case u'|':
        return false;
    default:
        return true;
    }
}

// Cuts the text into tokens on demand. It holds a reference, so the text must outlive the lexer;
// condition::parse ensures this by keeping its parser local.
class lexer {
public:
    explicit lexer(const qx::string& text) : mText(text) {}

    token next() {
        while (mPos < mText.size() && (mText[mPos] == u' ' || mText[mPos] == u'\t' ||
                                       mText[mPos] == u'\r' || mText[mPos] == u'\n'))
            ++mPos;
        token t;
        if (mPos >= mText.size()) return t;
        const char16_t c = mText[mPos];
        // The unit after c decides between one-unit and two-unit operators; at the end of the text
        // a zero stands in, which matches none.
        const char16_t d = mPos + 1 < mText.size() ? mText[mPos + 1] : u'\0';
        auto oper = [&](op how, size_t len) {
            t.kind = tok::oper;
            t.how = how;
            mPos += len;
            return t;
        };
        switch (c) {
        case u'(': ++mPos; t.kind = tok::lparen; return t;
        case u')': ++mPos; t.kind = tok::rparen; return t;
        case u',': ++mPos; t.kind = tok::comma; return t;
        case u'<':
            // The longer operators come first, otherwise "<=" would be read as "<" followed by
            // "=".
            if (d == u'=') return oper(op::le, 2);
            if (d == u'>') return oper(op::ne, 2);
            return oper(op::lt, 1);
        case u'>':
            if (d == u'=') return oper(op::ge, 2);
            return oper(op::gt, 1);
        case u'=':
            if (d == u'=') return oper(op::eq, 2);
            return oper(op::eq, 1);
        case u'!':
            // "!=" is a comparison; a "!" before anything else is the same as "not".
            if (d == u'=') return oper(op::ne, 2);
            ++mPos;
            t.kind = tok::notOp;
            return t;
        case u'&':
            if (d != u'&') break;
            mPos += 2;
            t.kind = tok::andOp;
            return t;
        case u'|':
            if (d != u'|') break;
            mPos += 2;
            t.kind = tok::orOp;
            return t;
        case u'"': return quoted();
        default:
            if (!isWordChar(c)) break;
            return word();
        }
        t.kind = tok::bad;
        return t;
    }

private:
    token quoted() {
        token t;
        ++mPos;
        while (mPos < mText.size()) {
            const char16_t c = mText[mPos++];
            if (c == u'"') {
                t.kind = tok::quoted;
                return t;
            }
            // A backslash escapes only a quote or another backslash. Before other characters it
            // stays, so "C:\dir" can be written as it is.
            if (c == u'\\' && mPos < mText.size() && (mText[mPos] == u'"' || mText[mPos] == u'\\')) {
                t.text.push_back(mText[mPos++]);
                continue;
            }
            t.text.push_back(c);
        }
        t.kind = tok::bad;  // no closing quote
        return t;
    }

    token word() {
        token t;
        const size_t start = mPos;
        while (mPos < mText.size() && isWordChar(mText[mPos])) ++mPos;
        t.text = mText.substr(start, mPos - start);
        const qx::string lower = t.text.lower();
        // Only and, or and not become tokens of their own, in any case. Words such as in and like
        // are recognised by their position in test(), so "= in" compares with the text in, whereas
        // "= and" needs quotes around and.
        if (lower == u"and") t.kind = tok::andOp;
        else if (lower == u"or") t.kind = tok::orOp;
        else if (lower == u"not") t.kind = tok::notOp;
        else t.kind = tok::word;
        return t;
    }

    const qx::string& mText;
    size_t mPos = 0;
};

// ---------------------------------------------------------------------------------------------
// Parser: every failure returns null and the whole parse gives no condition.

class parser {
public:
    // Loads the first token. From here on mCur is the next token not yet used, and each method
    // leaves it behind the part it has read.
    explicit parser(const qx::string& text) : mLex(text) { advance(); }

    nodePtr parseAll() {
        nodePtr root = orTerm(0);
        // The text must be used up: "< 5 6" is refused because of the 6.
        if (!root || mCur.kind != tok::end) return nullptr;
        return root;
    }

private:
    void advance() { mCur = mLex.next(); }

    bool keyword(const char16_t* kw) const { return mCur.kind == tok::word && mCur.text.lower() == kw; }

    // The lowest level, so "and" binds tighter: "< 1 or > 5 and < 9" becomes < 1, or both > 5 and
    // < 9. A lone term is returned without a node around it.
    nodePtr orTerm(int depth) {
        nodePtr first = andTerm(depth);
        if (!first || mCur.kind != tok::orOp) return first;
        auto n = std::make_unique<anyOf>();
        n->parts.push_back(std::move(first));
        while (mCur.kind == tok::orOp) {
            advance();
            // The depth stays the same for terms side by side, so a long list of them is not
            // limited by kMaxDepth.
            nodePtr p = andTerm(depth);
            if (!p) return nullptr;
            n->parts.push_back(std::move(p));
        }
        return n;
    }

    nodePtr andTerm(int depth) {
        nodePtr first = unary(depth);
        if (!first || mCur.kind != tok::andOp) return first;
        auto n = std::make_unique<allOf>();
        n->parts.push_back(std::move(first));
        while (mCur.kind == tok::andOp) {
            advance();
            nodePtr p = unary(depth);
            if (!p) return nullptr;
            n->parts.push_back(std::move(p));
        }
        return n;
    }

    // The only place where nesting grows, by "not" or by a parenthesis, and therefore where the
    // depth is checked. "not" applies to the next test or group only: "not < 1 and < 5" negates
    // just the first comparison.
    nodePtr unary(int depth) {
        if (depth > kMaxDepth) return nullptr;
        if (mCur.kind == tok::notOp) {
            advance();
            nodePtr inner = unary(depth + 1);
            if (!inner) return nullptr;
            auto n = std::make_unique<negation>();
            n->inner = std::move(inner);
            return n;
        }
        if (mCur.kind == tok::lparen) {
            advance();
            nodePtr inner = orTerm(depth + 1);
            if (!inner || mCur.kind != tok::rparen) return nullptr;
            advance();
            // The group needs no node of its own, as the shape of the tree already holds the
            // grouping.
            return inner;
        }
        return test();
    }

    bool readLiteral(literal& out) {
        if (mCur.kind != tok::word && mCur.kind != tok::quoted) return false;
        out = makeLiteral(mCur.text, mCur.kind == tok::quoted);
        advance();
        return true;
    }

    // A test begins with an operator or a keyword. The value tested is not named in the text, so a
    // literal alone, such as "5", is refused.
    nodePtr test() {
        if (mCur.kind == tok::oper) {
            auto n = std::make_unique<comparison>();
            n->how = mCur.how;
            advance();
            if (!readLiteral(n->lit)) return nullptr;
            return n;
        }
        if (keyword(u"in")) {
            advance();
            if (mCur.kind != tok::lparen) return nullptr;
            advance();
            auto n = std::make_unique<oneOf>();
            // A literal must follow the parenthesis and each comma, so "in ()" and "in (1,)" are
            // refused.
            for (;;) {
                literal l;
                if (!readLiteral(l)) return nullptr;
                n->lits.push_back(std::move(l));
                if (mCur.kind == tok::rparen) break;
                if (mCur.kind != tok::comma) return nullptr;
                advance();
            }
            advance();
            return n;
        }
        if (keyword(u"like")) {
            advance();
            literal l;
            if (!readLiteral(l)) return nullptr;
            auto n = std::make_unique<likeness>();
            // Only the text is used, so a pattern such as 10* works with or without quotes.
            n->pattern = std::move(l.text);
            return n;
        }
        if (keyword(u"empty") || keyword(u"notempty")) {
            auto n = std::make_unique<emptiness>();
            // Must be read before advance(), which replaces the keyword in mCur.
            n->wantEmpty = keyword(u"empty");
            advance();
            return n;
        }
        return nullptr;
    }

    lexer mLex;
    token mCur;
};

} // namespace

condition::condition(const qx::string& text, std::unique_ptr<node> root) : mText(text), mRoot(std::move(root)) {}

// Defined here because destroying mRoot needs the complete node type, which only this file has.
condition::~condition() = default;

bool condition::test(const qx::genericValue& value) const { return mRoot && mRoot->test(value); }

// Returns null when the text does not parse; an empty text does not, since no test begins. The
// caller owns the returned condition.
condition* condition::parse(const qx::string& text) {
    parser p(text);
    nodePtr root = p.parseAll();
    if (!root) return nullptr;
    return new condition(text, std::move(root));
}

} // namespace qx::conditions
