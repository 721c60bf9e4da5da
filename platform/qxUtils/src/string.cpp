/*
 * Converts text between UTF-16 strings and UTF-8, Windows-1252, wide characters and system file
 * names, and changes, splits, searches and formats it. Decoding of UTF-8 rests on decodeUtf8:
 * fromUtf8 takes its verdict for the whole text, while decodeEach feeds it one character at a time
 * to replace bad bytes singly. Encoding reads code points with codePointAt and writes them with
 * appendUtf8. nameFromSystem and nameToSystem are a pair: bytes the first hides in lone low
 * surrogates, the second turns back into themselves.
 */
#include "qx/string.h"
#include <type_traits>
#include <algorithm>
#include <charconv>
#include <cmath>
#include "qx/exception.h"
#include "qx/systemName.h"

namespace qx {

namespace {
// UTF-8 decode with full validation: overlongs, surrogates and values past U+10FFFF are errors.
bool decodeUtf8(std::string_view in, std::u16string& out, size_t& badAt) {
    out.clear();
    // Enough for the whole result: no sequence gives more units than it has bytes (four bytes give
    // two units).
    out.reserve(in.size());
    size_t i = 0;
    const size_t n = in.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(in[i]);
        if (c < 0x80) { out.push_back(c); ++i; continue; }
        int len;
        char32_t cp, min;
        // min is the smallest value that needs this length. C0 80 would decode to 0, below 0x80,
        // and is refused further down as overlong.
        if ((c & 0xE0) == 0xC0) { len = 2; cp = c & 0x1F; min = 0x80; }
        else if ((c & 0xF0) == 0xE0) { len = 3; cp = c & 0x0F; min = 0x800; }
        else if ((c & 0xF8) == 0xF0) { len = 4; cp = c & 0x07; min = 0x10000; }
        else { badAt = i; return false; }
        // badAt names the lead byte of the broken sequence, here and below, not the byte at which
        // the check failed.
        if (i + len > n) { badAt = i; return false; }
        for (int k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(in[i + k]);
            if ((cc & 0xC0) != 0x80) { badAt = i; return false; }
            // E2 82 AC: cp starts as 0x02, becomes 0x82, then 0x20AC.
            cp = (cp << 6) | (cc & 0x3F);
        }
        if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) { badAt = i; return false; }
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600: the upper ten bits (0x3D) give 0xD83D, the lower ten (0x200)
            // give 0xDE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return true;
}

// Does not check cp: a surrogate would be written as three bytes that decodeUtf8 refuses. The
// callers pass what codePointAt answers, which is never a surrogate nor past U+10FFFF.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) out.push_back(static_cast<char>(cp));
    else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Latin-1 letters fold like ASCII; other scripts are left as they are.
char16_t lowerOf(char16_t c) {
    if (c >= u'A' && c <= u'Z') return c + 32;
    // 0xD7 is the multiplication sign amid the capitals; adding 32 would make it the division
    // sign, 0xF7.
    if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 32;
    return c;
}
char16_t upperOf(char16_t c) {
    if (c >= u'a' && c <= u'z') return c - 32;
    // 0xDF and 0xFF stay out of the range: neither has its capital 32 below, so both are left
    // unchanged.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 32;
    return c;
}

// Indexed by byte minus 0x80: byte 0x80 gives 0x20AC, the euro sign. Entries such as 0x0081 repeat
// their own byte, so each byte has a unit and toCp1252 can find the way back.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace

string string::fromUtf8(std::string_view utf8) {
    string out;
    size_t bad = 0;
    if (!decodeUtf8(utf8, out, bad))
        throw unexpectedErrorException(u"invalid UTF-8 text at byte %d", static_cast<int>(bad));
    return out;
}

namespace {
// UTF-8 decoded character by character; each byte that starts no valid character becomes
// forBad(byte).
template <class ForBad>
string decodeEach(std::string_view utf8, ForBad forBad) {
    string out;
    out.reserve(utf8.size());
    std::u16string one;
    for (size_t i = 0; i < utf8.size();) {
        const unsigned char c = static_cast<unsigned char>(utf8[i]);
        const size_t len = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 0;
        size_t bad = 0;
        // substr stops at the end of the text, so a sequence cut off there fails to decode.
        if (len && decodeUtf8(utf8.substr(i, len), one, bad) && i + len <= utf8.size()) {
            out += one;
            i += len;
        } else {
            // Only the one byte is passed over, so what follows a broken lead byte survives: E2 41
            // gives forBad(0xE2), then A.
            out.push_back(forBad(c));
            ++i;
        }
    }
    return out;
}
} // namespace

// Bad input does not throw, unlike in fromUtf8. A cut-off E2 82 gives two U+FFFD, one for each
// byte.
string string::fromMBCtoWC(std::string_view utf8) {
    return decodeEach(utf8, [](unsigned char) { return u'\uFFFD'; });
}

namespace {
// 0xDC5C, below the 0xDC80 to 0xDCFF that stand for bad bytes, so the two uses never meet. Valid
// UTF-8 cannot yield it alone either.
constexpr char16_t kBackslashInName = 0xDC00 + u'\\';
} // namespace

// Bytes 61 FF become a and 0xDCFF.
string nameFromSystem(std::string_view bytes) {
    string out;
    size_t bad = 0;
    // Only bytes from 0x80 on can be out of place in UTF-8.
    if (!decodeUtf8(bytes, out, bad))
        out = decodeEach(bytes, [](unsigned char c) { return static_cast<char16_t>(0xDC00 + c); });
    // Looking at the raw bytes is enough: in UTF-8 a byte 0x5C is never part of a longer
    // character.
    if (bytes.find('\\') != std::string_view::npos) std::replace(out.begin(), out.end(), u'\\', kBackslashInName);
    return out;
}

string string::fromCp1252(std::string_view bytes) {
    string out;
    out.reserve(bytes.size());
    for (char ch : bytes) {
        unsigned char c = static_cast<unsigned char>(ch);
        out.push_back(c >= 0x80 && c < 0xA0 ? kCp1252High[c - 0x80] : static_cast<char16_t>(c));
    }
    return out;
}

std::string string::toCp1252(char replacement) const {
    std::string out;
    out.reserve(size());
    for (char16_t c : *this) {
        if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) { out.push_back(static_cast<char>(c)); continue; }
        // Works unit by unit, so a character past U+FFFF gives replacement twice. U+0080 is not in
        // the table and is replaced too.
        const char16_t* hit = std::find(std::begin(kCp1252High), std::end(kCp1252High), c);
        out.push_back(hit != std::end(kCp1252High) ? static_cast<char>(0x80 + (hit - kCp1252High)) : replacement);
    }
    return out;
}

namespace {
// The code point at i (a joined surrogate pair advances i once more); a lone surrogate is U+FFFD.
char32_t codePointAt(std::u16string_view s, size_t& i) {
    char32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
        // 0xD83D 0xDE00: 0x10000 + 0xF400 + 0x200 is U+1F600. The extra step of i makes the
        // caller's own ++i land behind the pair.
        c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
        ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
        c = 0xFFFD;
    }
    return c;
}
} // namespace

std::string string::toUtf8() const {
    std::string out;
    appendUtf8To(out);
    return out;
}

void string::appendUtf8To(std::string& out) const {
    // One byte for each unit is the least that can be needed; it is exact for ASCII, and other
    // text may grow further.
    out.reserve(out.size() + size());
    for (size_t i = 0; i < size(); ++i) appendUtf8(out, codePointAt(*this, i));
}

// Differs from toUtf8 in the lone surrogates of nameFromSystem: 0xDCFF goes out as the byte FF,
// where toUtf8 writes U+FFFD.
std::string nameToSystem(std::u16string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        const char16_t c = name[i];
        // Reached only when lone: a high surrogate before it has taken it into its pair.
        if ((c >= 0xDC80 && c <= 0xDCFF) || c == kBackslashInName)
            out.push_back(static_cast<char>(c - 0xDC00));
        else
            appendUtf8(out, codePointAt(name, i));
    }
    return out;
}

std::wstring string::toWide() const {
    std::wstring out;
    out.reserve(size());
    for (size_t i = 0; i < size(); ++i) out.push_back(static_cast<wchar_t>(codePointAt(*this, i)));
    return out;
}

string string::fromWide(std::wstring_view wide) {
    string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        // Through the unsigned type, so that a negative wchar_t becomes a large value and ends as
        // U+FFFD.
        auto c = static_cast<char32_t>(static_cast<std::make_unsigned_t<wchar_t>>(w));
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

string string::lower() const { string s(*this); return s.toLower(); }
string& string::toLower() { for (auto& c : *this) c = lowerOf(c); return *this; }
bool string::sameIgnoringCase(std::u16string_view other) const {
    // Folding maps one unit to one unit, so texts of different length can never match.
    if (size() != other.size()) return false;
    for (size_t i = 0; i < size(); ++i)
        if (lowerOf((*this)[i]) != lowerOf(other[i])) return false;
    return true;
}
string string::upper() const { string s(*this); return s.toUpper(); }
string& string::toUpper() { for (auto& c : *this) c = upperOf(c); return *this; }

string& string::deleteAll(char16_t c) {
    erase(std::remove(begin(), end(), c), end());
    return *this;
}
string& string::deleteAll(std::u16string_view chars) {
    erase(std::remove_if(begin(), end(), [&](char16_t c) { return chars.find(c) != chars.npos; }), end());
    return *this;
}
string& string::deleteLeading(std::u16string_view chars) {
    // Passed with its length, since a view need not end in a zero. npos means that the text holds
    // nothing but chars, and all of it goes.
    size_t p = find_first_not_of(chars.data(), 0, chars.size());
    erase(0, p == npos ? size() : p);
    return *this;
}
string& string::deleteTrailing(std::u16string_view chars) {
    size_t p = find_last_not_of(chars.data(), npos, chars.size());
    erase(p == npos ? 0 : p + 1);
    return *this;
}
string& string::trim(std::u16string_view chars) { return deleteLeading(chars).deleteTrailing(chars); }

// "a,,b" gives a, an empty piece and b, or just a and b without keepEmpty. False means an empty
// text; "," without keepEmpty answers true with no pieces. The string must not be an element of
// pieces, which is cleared first.
bool string::splitAt(char16_t separator, std::vector<string>& pieces, bool keepEmpty) const {
    pieces.clear();
    if (empty()) return false;
    size_t start = 0;
    for (;;) {
        size_t p = find(separator, start);
        string piece(substr(start, p == npos ? npos : p - start));
        if (keepEmpty || !piece.empty()) pieces.push_back(std::move(piece));
        if (p == npos) break;
        start = p + 1;
    }
    return true;
}

size_t search(std::u16string_view text, std::u16string_view what, size_t from) {
    const size_t m = what.size();
    // Short texts are compared directly, without a table: at most a few units per position.
    constexpr size_t kTabledFrom = 16;
    // A start past the end must leave here: the subtraction below would wrap around.
    if (m < kTabledFrom || from > text.size()) return text.find(what, from);
    if (text.size() - from < m) return string::npos;
    // border[i]: the length of the longest proper prefix of what[0..i] that also ends it, so a
    // mismatch goes on from there instead of starting again one unit further (Knuth-Morris-Pratt).
    std::vector<size_t> border(m, 0);
    // For "abab" the borders are 0, 0, 1, 2. k only grows by one per step, so all the falling back
    // together stays linear.
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && what[i] != what[k]) k = border[k - 1];
        if (what[i] == what[k]) ++k;
        border[i] = k;
    }
    // k counts the units of what that match the text ending at i. i never moves back.
    for (size_t i = from, k = 0; i < text.size(); ++i) {
        while (k > 0 && text[i] != what[k]) k = border[k - 1];
        if (text[i] == what[k]) ++k;
        if (k == m) return i + 1 - m;
    }
    return string::npos;
}

size_t string::replace(std::u16string_view what, std::u16string_view with) {
    // An empty what would be found without from ever moving on, and the loop would not end.
    if (what.empty()) return 0;
    size_t p = search(what);
    if (p == npos) return 0;
    // Built anew in one pass: replacing in place moves the whole tail at every hit, which
    // made many hits in a long text quadratic.
    std::u16string out;
    out.reserve(size());
    size_t from = 0, count = 0;
    // Goes on behind the hit, so hits do not overlap and inserted text is not searched: "aaa" with
    // "aa" to "b" gives "ba", count 1. A long what has its table rebuilt on each call, but each
    // hit uses up as many units, so the whole stays linear.
    for (; p != npos; p = search(what, from)) {
        out.append(*this, from, p - from);
        out.append(with);
        from = p + what.size();
        ++count;
    }
    out.append(*this, from, npos);
    // Assigned only now, so what and with may be views into this very string.
    static_cast<std::u16string&>(*this) = std::move(out);
    return count;
}

string toString(long long v) {
    char buf[32];
    // A 64-bit number takes at most 20 characters with its sign, so the buffer suffices and r.ec
    // needs no look.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return string(buf, r.ptr);
}
string toString(unsigned long long v) {
    char buf[32];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return string(buf, r.ptr);
}
template <class F>
static string floatText(F v) {
    if (std::isnan(v)) return u"nan";
    if (std::isinf(v)) return v < 0 ? u"-inf" : u"inf";
    char buf[64];
    // Without a format, to_chars writes the shortest text that reads back as the same value,
    // whatever the locale.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    return string(buf, r.ptr);
}
string toString(double v) { return floatText(v); }
// Kept as float: 0.1f gives 0.1, but widened to double it would give 0.10000000149011612.
string toString(float v) { return floatText(v); }

} // namespace qx
