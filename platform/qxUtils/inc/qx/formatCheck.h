// Compile-time check of printf-style formats against the arguments that go with them.
// qx::formatString<A...> is built from a string literal only; the build fails when a directive
// and its argument cannot match (a qx::string for "%s", a pointer for "%d", an int for "%ld",
// a class type anywhere) or when directives and arguments differ in number. The formatting
// itself stays the va_list core of qx::string.
#pragma once
#include <cstddef>
#include <type_traits>

namespace qx {

namespace fmtcheck {

// What an argument can stand for once it has gone through pass().
enum class argClass : unsigned char {
    other,       // class types, wchar_t text, member pointers: never a format argument
    intSized,    // integers and enums up to the size of int (promoted to int)
    wide64,      // 64-bit integers: "l", "ll", "z", "t", "j", "I64"
    floating,    // float and double
    longDouble,  // "L"
    wideText,    // const char16_t*
    narrowText,  // const char* (UTF-8)
    intPointer,  // int*
    pointer,     // any other object or function pointer
    null,        // nullptr
};

template <class T>
consteval argClass classOf() {
    using D = std::remove_cv_t<std::decay_t<T>>;
    if constexpr (std::is_same_v<D, std::nullptr_t>) return argClass::null;
    else if constexpr (std::is_enum_v<D>) return classOf<std::underlying_type_t<D>>();
    else if constexpr (std::is_integral_v<D>) return sizeof(D) <= sizeof(int) ? argClass::intSized : argClass::wide64;
    else if constexpr (std::is_same_v<D, float> || std::is_same_v<D, double>) return argClass::floating;
    else if constexpr (std::is_same_v<D, long double>) return argClass::longDouble;
    else if constexpr (std::is_pointer_v<D>) {
        using P = std::remove_cv_t<std::remove_pointer_t<D>>;
        if constexpr (std::is_same_v<P, char16_t>) return argClass::wideText;
        else if constexpr (std::is_same_v<P, char>) return argClass::narrowText;
        else if constexpr (std::is_same_v<P, int>) return argClass::intPointer;
        else return argClass::pointer;
    }
    else return argClass::other;
}

// The value as the va_list core reads it: arrays decay, enums become their integer, nullptr a void*.
template <class T>
constexpr auto pass(const T& v) {
    if constexpr (std::is_array_v<T>) return static_cast<const std::remove_extent_t<T>*>(v);
    else if constexpr (std::is_enum_v<T>) return static_cast<std::underlying_type_t<T>>(v);
    else if constexpr (std::is_same_v<T, std::nullptr_t>) return static_cast<const void*>(nullptr);
    else return v;
}

// Reaching one of these during the check stops the build; the name says what is wrong.
inline void formatHasMoreDirectivesThanArguments() {}
inline void formatHasFewerDirectivesThanArguments() {}
inline void percentSWantsConstChar16Pointer() {}
inline void percentHsOrSWantsConstCharPointer() {}
inline void integerDirectiveWantsIntSizedInteger() {}
inline void longIntegerDirectiveWants64BitInteger() {}
inline void floatingDirectiveWantsDouble() {}
inline void percentLfWantsLongDouble() {}
inline void percentCWantsCharacter() {}
inline void starWidthWantsInt() {}
inline void percentPWantsPointer() {}
inline void percentNWantsIntPointer() {}

// The length modifiers as the core collects them (at most a few characters count).
struct lengthText {
    char c[4] = {};
    int n = 0;
    bool tooLong = false;
    constexpr void push(char ch) {
        if (n < 3) c[n++] = ch;
        else tooLong = true;
    }
    constexpr void assign(int count, char ch) {
        n = 0;
        tooLong = false;
        for (int i = 0; i < count; ++i) push(ch);
    }
    constexpr bool is(const char* s) const {
        if (tooLong) return false;
        int i = 0;
        for (; s[i]; ++i)
            if (i >= n || c[i] != s[i]) return false;
        return i == n;
    }
};

// The arguments in the order the directives read them.
struct argCursor {
    const argClass* args;
    std::size_t count;
    std::size_t next = 0;

    // Reads the next argument; reject() is reached when it is none of accepted.
    template <class... C>
    consteval void take(void (*reject)(), C... accepted) {
        if (next >= count) {
            formatHasMoreDirectivesThanArguments();
            return;
        }
        const argClass a = args[next++];
        if (((a == accepted) || ...)) return;
        reject();
    }
};

// A width or a precision: digits, or "*" which reads an int.
consteval const char16_t* skipCount(const char16_t* p, argCursor& args) {
    if (*p == u'*') {
        args.take(starWidthWantsInt, argClass::intSized);
        return p + 1;
    }
    while (*p >= u'0' && *p <= u'9') ++p;
    return p;
}

// Flags, width and precision of a directive.
consteval const char16_t* skipWidthAndPrecision(const char16_t* p, argCursor& args) {
    while (*p == u'-' || *p == u'+' || *p == u' ' || *p == u'#' || *p == u'0') ++p;
    p = skipCount(p, args);
    if (*p == u'.') p = skipCount(p + 1, args);
    return p;
}

// The length modifiers; "I64" counts as "ll", "I32" as none, a lone "I" as "z".
consteval const char16_t* readLength(const char16_t* p, lengthText& len) {
    while (*p == u'h' || *p == u'l' || *p == u'L' || *p == u'z' || *p == u'j' || *p == u't' || *p == u'I' ||
           *p == u'q') {
        if (*p == u'I') {
            if (p[1] == u'6' && p[2] == u'4') { len.assign(2, 'l'); p += 3; continue; }
            if (p[1] == u'3' && p[2] == u'2') { p += 3; continue; }
            len.assign(1, 'z');
            ++p;
            continue;
        }
        len.push(static_cast<char>(*p++));
    }
    return p;
}

// Checks the argument that conversion c with length len reads; an unknown
// conversion is copied as text by the core and reads nothing.
consteval void checkConversion(char16_t c, const lengthText& len, argCursor& args) {
    switch (c) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o':
        if (len.is("ll") || len.is("q") || len.is("j") || len.is("l") || len.is("z") || len.is("t"))
            args.take(longIntegerDirectiveWants64BitInteger, argClass::wide64);
        else
            args.take(integerDirectiveWantsIntSizedInteger, argClass::intSized);
        break;
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G': case u'a': case u'A':
        if (len.is("L")) args.take(percentLfWantsLongDouble, argClass::longDouble);
        else args.take(floatingDirectiveWantsDouble, argClass::floating);
        break;
    case u'c': case u'C':
        args.take(percentCWantsCharacter, argClass::intSized);
        break;
    case u's': case u'S':
        if ((c == u'S' && !len.is("l") && !len.is("w")) || len.is("h"))
            args.take(percentHsOrSWantsConstCharPointer, argClass::narrowText, argClass::null);
        else
            args.take(percentSWantsConstChar16Pointer, argClass::wideText, argClass::null);
        break;
    case u'p':
        args.take(percentPWantsPointer, argClass::pointer, argClass::wideText, argClass::narrowText,
                  argClass::intPointer, argClass::null);
        break;
    case u'n':
        args.take(percentNWantsIntPointer, argClass::intPointer, argClass::null);
        break;
    default:
        break;
    }
}

// Walks the format the way the core does and checks each argument it would read.
consteval void check(const char16_t* p, const argClass* args, std::size_t count) {
    if (!p) {
        if (count) formatHasFewerDirectivesThanArguments();
        return;
    }
    argCursor cursor{args, count};
    for (; *p; ++p) {
        if (*p != u'%') continue;
        ++p;
        if (*p == u'%') continue;
        p = skipWidthAndPrecision(p, cursor);
        lengthText len;
        p = readLength(p, len);
        checkConversion(*p, len, cursor);
        // A directive cut off by the end of the format ends the walk.
        if (!*p) --p;
    }
    if (cursor.next < count) formatHasFewerDirectivesThanArguments();
}

template <class... A>
class basicFormatString {
public:
    template <std::size_t N>
    consteval basicFormatString(const char16_t (&text)[N]) : mText(text) {
        check(text, kClasses, sizeof...(A));
    }
    constexpr const char16_t* get() const { return mText; }

private:
    static constexpr argClass kClasses[sizeof...(A) + 1] = {classOf<A>()..., argClass::other};
    const char16_t* mText;
};

} // namespace fmtcheck

// The format parameter of every formatting entry point: formatString<A...> with the
// arguments' types A, deduced from the arguments alone.
template <class... A>
using formatString = fmtcheck::basicFormatString<std::type_identity_t<A>...>;

} // namespace qx
