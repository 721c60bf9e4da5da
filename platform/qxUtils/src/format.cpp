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
void formatInto(string& self, const char16_t* fmt, va_list args) {
    if (!fmt) return;
    for (const char16_t* p = fmt; *p; ++p) {
        if (*p != u'%') { self.push_back(*p); continue; }
        const char16_t* start = p++;
        if (*p == u'%') { self.push_back(u'%'); continue; }
        // A directive: flags, width, precision, length, conversion.
        std::string spec = "%";
        bool left = false;
        while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') {
            if (*p == u'-') left = true;
            spec.push_back(static_cast<char>(*p++));
        }
        int width = -1, precision = -1;
        if (*p == u'*') {
            // Same bound as a written width; INT_MIN has no positive counterpart.
            int w = va_arg(args, int);
            if (w < 0) { left = true; w = w == INT_MIN ? 4096 : -w; }
            width = std::min(w, 4096);
            ++p;
        }
        else if (*p >= u'0' && *p <= u'9') { width = 0; while (*p >= u'0' && *p <= u'9') width = std::min(width * 10 + (*p++ - u'0'), 4096); }
        if (*p == u'.') {
            ++p;
            precision = 0;
            if (*p == u'*') { precision = std::min(va_arg(args, int), 4096); ++p; }
            else while (*p >= u'0' && *p <= u'9') precision = std::min(precision * 10 + (*p++ - u'0'), 4096);
        }
        if (left && spec.find('-') == std::string::npos) spec.push_back('-'); // from a negative * width
        if (width >= 0) spec += std::to_string(width);
        if (precision >= 0) {
            spec += '.';
            spec += std::to_string(precision);
        }
        std::string len;
        while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'I' || *p == u'q') {
            if (*p == u'I') { // Windows I64 / I32
                if (p[1] == u'6' && p[2] == u'4') { len.assign(2, 'l'); p += 3; continue; }
                if (p[1] == u'3' && p[2] == u'2') { p += 3; continue; }
                len.assign(1, 'z'); ++p; continue;
            }
            len.push_back(static_cast<char>(*p++));
        }
        char conv = static_cast<char>(*p);
        char buf[512];
        int n = 0;
        switch (conv) {
        case 'd': case 'i': case 'u': case 'x': case 'X': case 'o': {
            if (len == "ll" || len == "q" || len == "j") {
                long long v = va_arg(args, long long);
                appendFormatted(self, spec + "ll" + conv, v);
            } else if (len == "l" || len == "z" || len == "t") {
                long v = va_arg(args, long);
                appendFormatted(self, spec + "l" + conv, v);
            } else {
                int v = va_arg(args, int);
                if (len == "h") v = (conv == 'd' || conv == 'i') ? static_cast<short>(v) : static_cast<unsigned short>(v);
                appendFormatted(self, spec + conv, v);
            }
            break;
        }
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A': {
            double v = len == "L" ? static_cast<double>(va_arg(args, long double)) : va_arg(args, double);
            appendFormatted(self, spec + conv, v);
            break;
        }
        case 'c': case 'C': {
            char16_t c = static_cast<char16_t>(va_arg(args, int));
            appendPadded(self, string(1, c), left, width, -1);
            break;
        }
        case 's': case 'S': {
            // Wide %s is UTF-16; %hs and %S are narrow (UTF-8) as in the Windows wide printf.
            bool narrow = (conv == 'S' && len != "l" && len != "w") || len == "h";
            if (narrow) {
                const char* s = va_arg(args, const char*);
                string t(u"(null)");
                if (s) {
                    // UTF-8 first; bytes that are not UTF-8 are read as single-byte text
                    try { t = string::fromUtf8(s); } catch (...) { t = string::fromCp1252(s); }
                }
                appendPadded(self, t, left, width, precision);
            } else {
                const char16_t* s = va_arg(args, const char16_t*);
                appendPadded(self, s ? string(s) : string(u"(null)"), left, width, precision);
            }
            break;
        }
        case 'p': {
            void* v = va_arg(args, void*);
            n = std::snprintf(buf, sizeof buf, "%p", v);
            appendAscii(self, buf, n);
            break;
        }
        case 'n': (void)va_arg(args, int*); break; // never written: a format must not write memory
        default:
            // Unknown conversion: keep the text as it stands.
            self.append(start, p + (*p ? 1 : 0));
            if (!*p) return;
            break;
        }
    }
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
