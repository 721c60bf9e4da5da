// The conversions between the scalar value types (the script types bool, short, int, long,
// ushort, uint, ulong, float, double and string, and the 64-bit unsigned count that text
// lengths come in). The rules:
// - integer to integer: when the value fits the target's range, else not convertible;
// - integer or bool to float/double: the nearest value; float <-> double likewise;
// - float/double to integer: finite values truncated toward zero, when that fits the range;
// - bool to number: 1 or 0; number to bool: true unless zero;
// - to text: integers in decimal, floating values in the shortest text that reads back
//   exactly ("nan", "inf", "-inf"), bools as "true" and "false";
// - from text (blanks and tabs around are ignored): an integer target takes a decimal
//   integer text, or a floating-point text by the float rule above; a floating target takes
//   any decimal or exponent form and "inf"/"nan"; bool takes "true"/"false" in any case, or a
//   number (true unless zero). Any other text, and the empty text, is not convertible.
#include <charconv>
#include <cmath>
#include <limits>
#include "convertInternal.h"

namespace qx::typeconvert::detail {

namespace {

struct num {
    bool isFloat = false;
    long long i = 0;
    double d = 0;
};

template <class T> struct underlying { using type = T; };
template <> struct underlying<long32> { using type = int32_t; };
template <> struct underlying<ulong32> { using type = uint32_t; };
template <class T> using under = typename underlying<T>::type;

std::string narrowTrimmed(const qx::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == u' ' || s[b] == u'\t')) ++b;
    while (e > b && (s[e - 1] == u' ' || s[e - 1] == u'\t')) --e;
    std::string out;
    out.reserve(e - b);
    for (size_t k = b; k < e; ++k) {
        if (s[k] > 0x7F) return std::string(1, '\x01'); // never a number
        out.push_back(static_cast<char>(s[k]));
    }
    if (out.size() > 1 && out[0] == '+' && out[1] != '-' && out[1] != '+') out.erase(0, 1);
    return out;
}

bool parseNum(const qx::string& s, num& n) {
    std::string t = narrowTrimmed(s);
    if (t.empty()) return false;
    const char* b = t.data();
    const char* e = b + t.size();
    long long i;
    auto r = std::from_chars(b, e, i);
    if (r.ec == std::errc() && r.ptr == e) {
        // "-0" is the negative zero for a floating target; an integer has no sign to keep.
        if (i == 0 && t[0] == '-') { n.isFloat = true; n.d = -0.0; return true; }
        n.isFloat = false;
        n.i = i;
        return true;
    }
    double d;
    auto rd = std::from_chars(b, e, d);
    if (rd.ec == std::errc() && rd.ptr == e) { n.isFloat = true; n.d = d; return true; }
    return false;
}

// A text read straight into the target's own type, a float or a 64-bit count. Through a double
// the shortest text of a float can come back as its neighbour (7.038531e-26), and a count past
// the signed range was rounded ("9223372036854775809" gave ...808) or, the largest, refused. A
// text out of the type's range is not taken here.
template <class N> bool parseDirect(const qx::string& s, N& out) {
    const std::string t = narrowTrimmed(s);
    N v;
    auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc() || r.ptr != t.data() + t.size()) return false;
    out = v;
    return true;
}

bool ciEquals(const qx::string& s, std::u16string_view w) {
    qx::string t(s);
    t.trim();
    return t.lower() == w;
}

template <class S> bool toNum(const S& s, num& n) {
    if constexpr (std::is_same_v<S, bool>) { n.i = s ? 1 : 0; return true; }
    else if constexpr (std::is_floating_point_v<S>) { n.isFloat = true; n.d = s; return true; }
    else if constexpr (std::is_same_v<S, qx::string>) return parseNum(s, n); else { n.i = static_cast<long long>(static_cast<under<S>>(s)); return true; }
}

template <class T> bool fromNum(const num& n, T& t) {
    if constexpr (std::is_same_v<T, bool>) { t = n.isFloat ? n.d != 0 : n.i != 0; return true; }
    else if constexpr (std::is_floating_point_v<T>) { t = n.isFloat ? static_cast<T>(n.d) : static_cast<T>(n.i); return true; }
    else if constexpr (std::is_same_v<T, uint64_t>) {
        if (n.isFloat) {
            if (!std::isfinite(n.d) || n.d <= -1.0 || n.d >= 18446744073709551616.0) return false;
            t = static_cast<uint64_t>(n.d);
            return true;
        }
        if (n.i < 0) return false;
        t = static_cast<uint64_t>(n.i);
        return true;
    } else {
        using U = under<T>;
        long long v;
        if (n.isFloat) {
            if (!std::isfinite(n.d)) return false;
            double tr = std::trunc(n.d);
            if (tr < static_cast<double>(std::numeric_limits<U>::min()) ||
                tr > static_cast<double>(std::numeric_limits<U>::max())) return false;
            v = static_cast<long long>(tr);
        } else {
            v = n.i;
            if (v < static_cast<long long>(std::numeric_limits<U>::min()) ||
                v > static_cast<long long>(std::numeric_limits<U>::max())) return false;
        }
        t = static_cast<T>(static_cast<U>(v));
        return true;
    }
}

template <class S> qx::string textOf(const S& s) {
    if constexpr (std::is_same_v<S, bool>) return s ? u"true" : u"false";
    else if constexpr (std::is_floating_point_v<S>) return qx::toString(s);
    else if constexpr (std::is_signed_v<under<S>>) return qx::toString(static_cast<long long>(static_cast<under<S>>(s)));
    else return qx::toString(static_cast<unsigned long long>(static_cast<under<S>>(s)));
}

template <class S, class T> bool conv(T& t, const S& s) {
    if constexpr (std::is_same_v<T, qx::string>) { t = textOf(s); return true; }
    else {
        if constexpr (std::is_same_v<S, qx::string> && std::is_same_v<T, bool>) {
            if (ciEquals(s, u"true")) { t = true; return true; }
            if (ciEquals(s, u"false")) { t = false; return true; }
        }
        if constexpr (std::is_same_v<S, qx::string> && (std::is_same_v<T, float> || std::is_same_v<T, uint64_t>))
            if (parseDirect(s, t)) return true;
        num n;
        return toNum(s, n) && fromNum(n, t);
    }
}

template <class S, class T> void addOne(typeConversionManager& m) {
    if constexpr (!std::is_same_v<S, T>) {
        static const typeConverter<S, T> c(&conv<S, T>);
        m.add(&c);
    }
}
template <class... Ts> struct typeList {};
template <class S, class... Ts> void addFrom(typeConversionManager& m, typeList<Ts...>) { (addOne<S, Ts>(m), ...); }
template <class... Ts> void addAll(typeConversionManager& m) { (addFrom<Ts>(m, typeList<Ts...>{}), ...); }

} // namespace

void addScalarConversions(typeConversionManager& m) {
    addAll<bool, int16_t, int32_t, long32, uint16_t, uint32_t, ulong32, uint64_t, float, double, qx::string>(m);
}

// Replaced by the date and time conversions when that part of the library is present.
__attribute__((weak)) void addDateTimeConversions(typeConversionManager&) {}

} // namespace qx::typeconvert::detail
