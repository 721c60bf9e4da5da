// qx::string: the UTF-16 text of every interface, over char16_t.
#pragma once
#include "qx/qxUtilsApi.h"
#include <cstdarg>
#include <string>
#include <string_view>
#include <vector>
#include "qx/formatCheck.h"

namespace qx {

// Where what first occurs in text at or after from (npos when it does not), as find answers, but
// in time linear in both texts: find compares what at every position, so a long what that
// nearly matches everywhere made it quadratic.
QXUTILS_API size_t search(std::u16string_view text, std::u16string_view what, size_t from = 0);

class QXUTILS_API string : public std::u16string {
public:
    using std::u16string::u16string;
    string() = default;
    string(const std::u16string& s) : std::u16string(s) {}
    string(std::u16string&& s) noexcept : std::u16string(std::move(s)) {}
    explicit string(std::u16string_view s) : std::u16string(s) {}

    // UTF-8 at the operating-system boundary; invalid UTF-8 throws qx::unexpectedErrorException.
    static string fromUtf8(std::string_view utf8);
    // Bytes read as Windows-1252 (script files without a UTF-8 form).
    static string fromCp1252(std::string_view bytes);
    // UTF-8 from outside libraries that may not keep to it: each invalid byte becomes U+FFFD.
    static string fromMBCtoWC(std::string_view utf8);
    // Windows-1252 bytes; a character that code page lacks becomes replacement.
    std::string toCp1252(char replacement = '?') const;
    std::string toUtf8() const;
    // The UTF-8 form appended to out (writers that collect many texts in one buffer).
    void appendUtf8To(std::string& out) const;
    // wchar_t text holds code points here (32-bit): pairs of surrogates join into one, and a
    // code point without a UTF-16 form (a lone surrogate, beyond U+10FFFF) becomes U+FFFD.
    static string fromWide(std::wstring_view wide);
    std::wstring toWide() const;

    // Lower-cased copy / in place (ASCII and Latin-1 letters).
    string lower() const;
    string& toLower();
    string upper() const;
    string& toUpper();
    // Equal after lower-casing both, without making copies.
    bool sameIgnoringCase(std::u16string_view other) const;

    string& deleteAll(char16_t c);
    string& deleteAll(std::u16string_view chars);       // every character that is in chars
    string& deleteLeading(std::u16string_view chars);
    string& deleteTrailing(std::u16string_view chars);
    string& trim(std::u16string_view chars = u" \t");

    // Splits at every separator; keepEmpty=false drops empty pieces. False when the text is empty.
    bool splitAt(char16_t separator, std::vector<string>& pieces, bool keepEmpty) const;
    // qx::search in this text.
    size_t search(std::u16string_view what, size_t from = 0) const { return qx::search(*this, what, from); }
    // Replaces every occurrence of what by with; returns the count.
    size_t replace(std::u16string_view what, std::u16string_view with);
    using std::u16string::replace;

    bool startsWith(std::u16string_view s) const { return std::u16string_view(*this).substr(0, s.size()) == s; }
    bool endsWith(std::u16string_view s) const {
        return size() >= s.size() && std::u16string_view(*this).substr(size() - s.size()) == s;
    }

    // printf-style with the Windows wide meaning: %s and %ls take a const char16_t*,
    // %hs and %S a UTF-8 const char*, %c a char16_t. Numbers as in printf. The format is a
    // literal checked against the arguments at compile time (qx/formatCheck.h).
    template <class... A>
    string& format(formatString<A...> fmt, const A&... args) {
        string out = formatArgs(fmt.get(), fmtcheck::pass(args)...);
        swap(out);
        return *this;
    }
    template <class... A>
    static string sformat(formatString<A...> fmt, const A&... args) {
        return formatArgs(fmt.get(), fmtcheck::pass(args)...);
    }
    // The unchecked core, for formats that are not literals (the caller vouches for them).
    string& formatV(const char16_t* fmt, va_list args);
    static string sformatV(const char16_t* fmt, va_list args);

private:
    static string formatArgs(const char16_t* fmt, ...);
};

// Number to text in the C locale; doubles in the shortest form that reads back exactly.
QXUTILS_API string toString(long long v);
QXUTILS_API string toString(unsigned long long v);
QXUTILS_API string toString(double v);
QXUTILS_API string toString(float v);

// Byte text with its ASCII capitals lowered, whatever the process locale (a host under a
// Turkish locale keeps 'I' as it is): for names of encodings, levels and file extensions.
inline std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

} // namespace qx

template <>
struct std::hash<qx::string> {
    size_t operator()(const qx::string& s) const noexcept { return std::hash<std::u16string>()(s); }
};
