// printf-style formatting with the Windows wide-character meaning of %s.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <vector>
#include "qx/string.h"

namespace qx {

namespace {
void appendAscii(string& out, const char* s, int n) {
    for (int i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(s[i]));
}

// One numeric conversion through the C library; wide fields get a buffer of their own size.
template <class T>
void appendFormatted(string& out, const std::string& conversion, T v) {
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, conversion.c_str(), v);
    if (n < 0) return;
    if (n < static_cast<int>(sizeof buf)) { appendAscii(out, buf, n); return; }
    std::vector<char> big(static_cast<size_t>(n) + 1);
    n = std::snprintf(big.data(), big.size(), conversion.c_str(), v);
    if (n > 0) appendAscii(out, big.data(), std::min(n, static_cast<int>(big.size()) - 1));
}

void appendPadded(string& out, const string& text, bool left, int width, int precision) {
    string t = precision >= 0 && static_cast<size_t>(precision) < text.size() ? string(text.substr(0, precision)) : text;
    size_t pad = width > 0 && static_cast<size_t>(width) > t.size() ? width - t.size() : 0;
    if (!left) out.append(pad, u' ');
    out += t;
    if (left) out.append(pad, u' ');
}
} // namespace

namespace {
// Flags, width, precision and length of one directive; spec is the C library's form without
// its length and conversion.
struct directive {
    std::string spec = "%", len;
    bool left = false;
    int width = -1, precision = -1;
};

// Reads a directive's parts from p (just after the '%') up to its conversion character;
// '*' widths and precisions are taken from the arguments.
directive readDirective(const char16_t*& p, va_list* args) {
    directive d;
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
        if (*p == u'-') d.left = true;
        d.spec.push_back(static_cast<char>(*p++));
    }
    if (*p == u'*') {
        // Same bound as a written width; INT_MIN has no positive counterpart.
        int w = va_arg(*args, int);
        if (w < 0) { d.left = true; w = w == INT_MIN ? 4096 : -w; }
        d.width = std::min(w, 4096);
        ++p;
    }
    else if (*p >= u'0' && *p <= u'9') { d.width = 0; while (*p >= u'0' && *p <= u'9') d.width = std::min(d.width * 10 + (*p++ - u'0'), 4096); }
    if (*p == u'.') {
        ++p;
        d.precision = 0;
        if (*p == u'*') { d.precision = std::min(va_arg(*args, int), 4096); ++p; }
        else while (*p >= u'0' && *p <= u'9') d.precision = std::min(d.precision * 10 + (*p++ - u'0'), 4096);
    }
    if (d.left && d.spec.find('-') == std::string::npos) d.spec.push_back('-'); // from a negative * width
    if (d.width >= 0) d.spec += std::to_string(d.width);
    if (d.precision >= 0) {
        d.spec += '.';
        d.spec += std::to_string(d.precision);
    }
    while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'I' || *p == u'q') {
        if (*p == u'I') { // Windows I64 / I32
            if (p[1] == u'6' && p[2] == u'4') { d.len.assign(2, 'l'); p += 3; continue; }
            if (p[1] == u'3' && p[2] == u'2') { p += 3; continue; }
            d.len.assign(1, 'z'); ++p; continue;
        }
        d.len.push_back(static_cast<char>(*p++));
    }
    return d;
}

void appendInteger(string& self, const directive& d, char conv, va_list* args) {
    if (d.len == "ll" || d.len == "q" || d.len == "j") {
        long long v = va_arg(*args, long long);
        appendFormatted(self, d.spec + "ll" + conv, v);
    } else if (d.len == "l" || d.len == "z" || d.len == "t") {
        long v = va_arg(*args, long);
        appendFormatted(self, d.spec + "l" + conv, v);
    } else {
        int v = va_arg(*args, int);
        if (d.len == "h") v = (conv == 'd' || conv == 'i') ? static_cast<short>(v) : static_cast<unsigned short>(v);
        appendFormatted(self, d.spec + conv, v);
    }
}

// Wide %s is UTF-16; %hs and %S are narrow (UTF-8) as in the Windows wide printf.
void appendText(string& self, const directive& d, char conv, va_list* args) {
    bool narrow = (conv == 'S' && d.len != "l" && d.len != "w") || d.len == "h";
    if (narrow) {
        const char* s = va_arg(*args, const char*);
        string t(u"(null)");
        if (s) {
            // UTF-8 first; bytes that are not UTF-8 are read as single-byte text
            try { t = string::fromUtf8(s); } catch (...) { t = string::fromCp1252(s); }
        }
        appendPadded(self, t, d.left, d.width, d.precision);
    } else {
        const char16_t* s = va_arg(*args, const char16_t*);
        appendPadded(self, s ? string(s) : string(u"(null)"), d.left, d.width, d.precision);
    }
}

void formatInto(string& self, const char16_t* fmt, va_list* args) {
    if (!fmt) return;
    for (const char16_t* p = fmt; *p; ++p) {
        if (*p != u'%') { self.push_back(*p); continue; }
        const char16_t* start = p++;
        if (*p == u'%') { self.push_back(u'%'); continue; }
        const directive d = readDirective(p, args);
        char conv = static_cast<char>(*p);
        char buf[512];
        int n = 0;
        switch (conv) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o':
            appendInteger(self, d, conv, args);
            break;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
            double v = d.len == "L" ? static_cast<double>(va_arg(*args, long double)) : va_arg(*args, double);
            appendFormatted(self, d.spec + conv, v);
            break;
        }
        case 'c': case 'C': {
            char16_t c = static_cast<char16_t>(va_arg(*args, int));
            appendPadded(self, string(1, c), d.left, d.width, -1);
            break;
        }
        case 's': case 'S':
            appendText(self, d, conv, args);
            break;
        case 'p': {
            void* v = va_arg(*args, void*);
            n = std::snprintf(buf, sizeof buf, "%p", v);
            appendAscii(self, buf, n);
            break;
        }
        case 'n': (void)va_arg(*args, int*); break; // never written: a format must not write memory
        default:
            // Unknown conversion: keep the text as it stands.
            self.append(start, p + (*p ? 1 : 0));
            if (!*p) return;
            break;
        }
    }
}

// The directives' helpers take the argument list by pointer, so each sees what the one
// before it took.
void formatInto(string& self, const char16_t* fmt, va_list args) {
    va_list ap;
    va_copy(ap, args);
    formatInto(self, fmt, &ap);
    va_end(ap);
}
} // namespace

string& string::formatV(const char16_t* fmt, va_list args) {
    // Built aside: the format or an argument may be this very text.
    string out;
    formatInto(out, fmt, args);
    swap(out);
    return *this;
}

string string::sformatV(const char16_t* fmt, va_list args) { string s; s.formatV(fmt, args); return s; }
string string::formatArgs(const char16_t* fmt, ...) {
    va_list a;
    va_start(a, fmt);
    string s;
    formatInto(s, fmt, a);
    va_end(a);
    return s;
}

} // namespace qx
