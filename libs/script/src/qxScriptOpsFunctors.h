// The computations behind the operator statements: stateless function objects over plain values.
// Each names its argument and result types; the few that read the operand values themselves
// (string comparisons, host-object identity) say so with takesValues.
#pragma once
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>
#include <type_traits>
#include "qx/datetime.h"
#include "qx/genericValue.h"
#include "qx/intrface.h"
#include "qx/string.h"
#include "qx/system.h"

namespace qx {

namespace opsdetail {

// An operand with no defined result (integer division by zero and the like): the statement
// fails with this text.
struct domainError {
    const char16_t* detail;
};

// A functor that converts its operands itself found one that does not convert.
struct notConvertible {};

template <class T> struct rawOf { using type = T; };
template <> struct rawOf<qx::long32> { using type = int32_t; };
template <> struct rawOf<qx::ulong32> { using type = uint32_t; };
template <class T> using raw_t = typename rawOf<T>::type;

// The fixed-width integers of the script language, long and ulong included.
template <class T>
inline constexpr bool isInteger = std::is_integral_v<raw_t<T>> && !std::is_same_v<T, bool>;

template <class T> constexpr raw_t<T> raw(T v) { return static_cast<raw_t<T>>(v); }

// Wrap-around arithmetic is done on 32 unsigned bits, where it is defined, and cut back to
// the type's width (two's complement), so no signed overflow ever happens.
template <class T> constexpr uint32_t bits(T v) { return static_cast<uint32_t>(raw(v)); }
template <class T> constexpr T fromBits(uint32_t b) { return static_cast<T>(static_cast<raw_t<T>>(b)); }

template <class T>
inline constexpr bool isCalendar =
    std::is_same_v<T, qx::date> || std::is_same_v<T, qx::time> || std::is_same_v<T, qx::timestamp>;

// The operand as text: in place when it holds one, else converted into local.
inline const qx::string& textOf(const qx::genericValue& v, qx::string& local) {
    if (const qx::string* p = v.ptr<qx::string>()) return *p;
    if (!v.getValue(local)) throw notConvertible{};
    return local;
}

// Three-way order of UTF-16 code units; the shorter of two equal beginnings is smaller.
inline int compareText(const qx::genericValue& a, const qx::genericValue& b) {
    qx::string la, lb;
    const qx::string& sa = textOf(a, la);
    const qx::string& sb = textOf(b, lb);
    return std::u16string_view(sa).compare(std::u16string_view(sb));
}

inline bool sameText(const qx::genericValue& a, const qx::genericValue& b) {
    qx::string la, lb;
    const qx::string& sa = textOf(a, la);
    const qx::string& sb = textOf(b, lb);
    return sa == sb;
}

// The value the place routines get. A float goes in as the decimal it reads as (0.7f as 0.7,
// not 0.699999988...): their nudge is a few units of a double, far below a float's own
// rounding, so cutting 0.7f at one place would give 0.6.
inline double placeValue(double v) { return v; }
inline double placeValue(float v) {
    if (!std::isfinite(v)) return v;
    char buf[32];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    double d = v;
    std::from_chars(buf, r.ptr, d);
    return d;
}

} // namespace opsdetail

// Functors over two values of one type.
#define QX_BINARY_TYPES(A1, A2, R)   \
    using first_argument_type = A1;  \
    using second_argument_type = A2; \
    using result_type = R;

// ----- arithmetic ----------------------------------------------------------------------------

template <class A1, class A2 = A1, class R = A1>
struct addfunc {
    QX_BINARY_TYPES(A1, A2, R)
    R operator()(const A1& a, const A2& b) const {
        if constexpr (opsdetail::isInteger<R>) {
            return opsdetail::fromBits<R>(opsdetail::bits(a) + opsdetail::bits(b));
        } else if constexpr (std::is_same_v<R, qx::string>) {
            R r;
            r.reserve(a.size() + b.size());
            r.append(a).append(b);
            return r;
        } else {
            return a + b;
        }
    }
    // The same sum written into a text that holds one already, in its storage; the room is
    // taken before anything changes. False when b is that text: the caller goes the usual way.
    bool assignTo(R& target, const A1& a, const A2& b) const
        requires std::is_same_v<R, qx::string>
    {
        if (&b == &target) return false;
        target.reserve(a.size() + b.size());
        if (&a != &target) target.assign(a);
        target.append(b);
        return true;
    }
};

template <class A1, class A2 = A1, class R = A1>
struct subtractfunc {
    QX_BINARY_TYPES(A1, A2, R)
    R operator()(const A1& a, const A2& b) const {
        if constexpr (opsdetail::isInteger<R>) return opsdetail::fromBits<R>(opsdetail::bits(a) - opsdetail::bits(b));
        else return a - b;
    }
};

template <class A1, class A2 = A1, class R = A1>
struct multiplyfunc {
    QX_BINARY_TYPES(A1, A2, R)
    R operator()(const A1& a, const A2& b) const {
        // The low bits of a product do not depend on signedness.
        if constexpr (opsdetail::isInteger<R>) return opsdetail::fromBits<R>(opsdetail::bits(a) * opsdetail::bits(b));
        else return a * b;
    }
};

template <class A1, class A2 = A1, class R = A1>
struct dividefunc {
    QX_BINARY_TYPES(A1, A2, R)
    R operator()(const A1& a, const A2& b) const {
        if constexpr (opsdetail::isInteger<R>) {
            using S = opsdetail::raw_t<R>;
            // short and ushort divide on 32 bits, so -32768 / -1 cuts back to -32768.
            using W = std::conditional_t<std::is_signed_v<S>, int32_t, uint32_t>;
            const W x = static_cast<W>(opsdetail::raw(a));
            const W y = static_cast<W>(opsdetail::raw(b));
            if (y == 0) throw opsdetail::domainError{u"division by zero"};
            if constexpr (std::is_signed_v<W>)
                if (x == INT32_MIN && y == -1) throw opsdetail::domainError{u"integer overflow in division"};
            return static_cast<R>(static_cast<S>(x / y));
        } else {
            return a / b;
        }
    }
};

// ----- minimum, maximum, bits, rounding -------------------------------------------------------

template <class T>
struct maxoffunc {
    QX_BINARY_TYPES(T, T, T)
    // Equal values, a NaN or zeros of different sign keep the first operand.
    T operator()(const T& a, const T& b) const { return a < b ? b : a; }
};

template <class T>
struct minoffunc {
    QX_BINARY_TYPES(T, T, T)
    T operator()(const T& a, const T& b) const { return b < a ? b : a; }
};

template <class T>
struct bitandfunc {
    QX_BINARY_TYPES(T, T, T)
    T operator()(const T& a, const T& b) const {
        return opsdetail::fromBits<T>(opsdetail::bits(a) & opsdetail::bits(b));
    }
};

template <class T>
struct bitorfunc {
    QX_BINARY_TYPES(T, T, T)
    T operator()(const T& a, const T& b) const {
        return opsdetail::fromBits<T>(opsdetail::bits(a) | opsdetail::bits(b));
    }
};

// The place count is an int whatever the value's type; the work is done in double.
template <class T, class R = T>
struct roundfunc {
    QX_BINARY_TYPES(T, int, R)
    R operator()(const T& a, int places) const { return static_cast<R>(qx::roundImp(opsdetail::placeValue(a), places)); }
};

template <class T, class R = T>
struct cutofffunc {
    QX_BINARY_TYPES(T, int, R)
    R operator()(const T& a, int places) const {
        return static_cast<R>(qx::cutOffImp(opsdetail::placeValue(a), places));
    }
};

// ----- equality and order ---------------------------------------------------------------------

template <class A1, class A2 = A1>
struct eqfunc {
    QX_BINARY_TYPES(A1, A2, bool)
    bool operator()(const A1& a, const A2& b) const { return a == b; }
};

template <class A1, class A2 = A1>
struct neqfunc {
    QX_BINARY_TYPES(A1, A2, bool)
    bool operator()(const A1& a, const A2& b) const { return !eqfunc<A1, A2>()(a, b); }
};

// Dates, times and time stamps are ordered by their less and equal relations only.
template <class A1, class A2 = A1>
struct smfunc {
    QX_BINARY_TYPES(A1, A2, bool)
    bool operator()(const A1& a, const A2& b) const { return a < b; }
};

template <class A1, class A2 = A1>
struct smeqfunc {
    QX_BINARY_TYPES(A1, A2, bool)
    bool operator()(const A1& a, const A2& b) const {
        if constexpr (opsdetail::isCalendar<A1>) return a < b || a == b;
        else return a <= b;
    }
};

template <class A1, class A2 = A1>
struct gtfunc {
    QX_BINARY_TYPES(A1, A2, bool)
    bool operator()(const A1& a, const A2& b) const {
        if constexpr (opsdetail::isCalendar<A1>) return !(a < b) && !(a == b);
        else return a > b;
    }
};

template <class A1, class A2 = A1>
struct gteqfunc {
    QX_BINARY_TYPES(A1, A2, bool)
    bool operator()(const A1& a, const A2& b) const {
        if constexpr (opsdetail::isCalendar<A1>) return (!(a < b) && !(a == b)) || a == b;
        else return a >= b;
    }
};

// Strings compare by code units and read their operands themselves, the first one first.
#define QX_TEXT_COMPARISON(F, ...)                                                          \
    template <>                                                                              \
    struct F<qx::string, qx::string> {                                                       \
        static constexpr bool takesValues = true;                                            \
        QX_BINARY_TYPES(qx::genericValue, qx::genericValue, bool)                            \
        bool operator()(const qx::genericValue& a, const qx::genericValue& b) const __VA_ARGS__ \
    };

QX_TEXT_COMPARISON(eqfunc, { return opsdetail::sameText(a, b); })
QX_TEXT_COMPARISON(neqfunc, { return !eqfunc<qx::string, qx::string>()(a, b); })
QX_TEXT_COMPARISON(smfunc, { return opsdetail::compareText(a, b) < 0; })
QX_TEXT_COMPARISON(smeqfunc, { return opsdetail::compareText(a, b) <= 0; })
QX_TEXT_COMPARISON(gtfunc, { return opsdetail::compareText(a, b) > 0; })
QX_TEXT_COMPARISON(gteqfunc, { return opsdetail::compareText(a, b) >= 0; })

#undef QX_TEXT_COMPARISON

// ----- one operand ----------------------------------------------------------------------------

#define QX_UNARY_TYPES(A, R)  \
    using argument_type = A; \
    using result_type = R;

template <class A, class R = A>
struct minusfunc {
    QX_UNARY_TYPES(A, R)
    R operator()(const A& a) const {
        if constexpr (opsdetail::isInteger<R>) return opsdetail::fromBits<R>(0u - opsdetail::bits(a));
        else return -a;  // flips the sign bit only: 0 gives -0, a NaN stays a NaN
    }
};

template <class A, class R = A>
struct absfunc {
    QX_UNARY_TYPES(A, R)
    R operator()(const A& a) const {
        if constexpr (opsdetail::isInteger<R>)
            return opsdetail::raw(a) < 0 ? opsdetail::fromBits<R>(0u - opsdetail::bits(a)) : a;
        else return std::fabs(a);
    }
};

struct notfunc {
    QX_UNARY_TYPES(bool, bool)
    bool operator()(bool a) const { return !a; }
};

#undef QX_UNARY_TYPES

} // namespace qx

// Host-object references are equal when they refer to the same object (or both to none).
struct eqfuncIfPointer {
    static constexpr bool takesValues = true;
    QX_BINARY_TYPES(qx::genericValue, qx::genericValue, bool)
    bool operator()(const qx::genericValue& a, const qx::genericValue& b) const {
        using objectPtr = qx::intrface::interfaceptr<qx::intrface::unknown>;
        objectPtr pa, pb;
        if (!a.getValue(pa)) throw qx::opsdetail::notConvertible{};
        if (!b.getValue(pb)) throw qx::opsdetail::notConvertible{};
        return pa.get() == pb.get();
    }
};

struct neqfuncIfPointer {
    static constexpr bool takesValues = true;
    QX_BINARY_TYPES(qx::genericValue, qx::genericValue, bool)
    bool operator()(const qx::genericValue& a, const qx::genericValue& b) const {
        return !eqfuncIfPointer()(a, b);
    }
};

#undef QX_BINARY_TYPES
